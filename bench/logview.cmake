qvn_add_benchmark(bench_logview ${CMAKE_CURRENT_SOURCE_DIR}/logview.cpp LIBS gui_view_widget)
