qvn_add_benchmark(bench_acquisition ${CMAKE_CURRENT_SOURCE_DIR}/acquisition.cpp LIBS gui_controller Qt6::Xml)
if(TARGET tarvosim)
  add_dependencies(bench_acquisition tarvosim)
endif()
