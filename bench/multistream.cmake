qvn_add_benchmark(bench_multistream ${CMAKE_CURRENT_SOURCE_DIR}/multistream.cpp LIBS gui_com_multistream)
