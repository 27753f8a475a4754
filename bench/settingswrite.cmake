qvn_add_benchmark(bench_settingswrite ${CMAKE_CURRENT_SOURCE_DIR}/settingswrite.cpp LIBS gui_controller)
