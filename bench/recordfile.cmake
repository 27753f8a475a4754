qvn_add_benchmark(bench_recordfile ${CMAKE_CURRENT_SOURCE_DIR}/recordfile.cpp LIBS gui_file)
