qvn_add_benchmark(bench_stability ${CMAKE_CURRENT_SOURCE_DIR}/stability.cpp LIBS didarad_standards)
