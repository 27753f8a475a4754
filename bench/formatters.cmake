qvn_add_benchmark(bench_formatters ${CMAKE_CURRENT_SOURCE_DIR}/formatters.cpp LIBS format)
