qvn_add_benchmark(bench_valuesources ${CMAKE_CURRENT_SOURCE_DIR}/valuesources.cpp LIBS gui_storage)
