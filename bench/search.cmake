qvn_add_benchmark(bench_search ${CMAKE_CURRENT_SOURCE_DIR}/search.cpp LIBS gui_searchcom)
if(TARGET tarvosim)
  add_dependencies(bench_search tarvosim)
endif()
