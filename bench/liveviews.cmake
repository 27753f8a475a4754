qvn_add_benchmark(bench_liveviews ${CMAKE_CURRENT_SOURCE_DIR}/liveviews.cpp
  LIBS didarad_standards didarad_view gui_view_model gui_view_widget)
