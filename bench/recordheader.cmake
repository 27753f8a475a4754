qvn_add_benchmark(bench_recordheader ${CMAKE_CURRENT_SOURCE_DIR}/recordheader.cpp LIBS gui_record)
