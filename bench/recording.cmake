qvn_add_benchmark(bench_recording ${CMAKE_CURRENT_SOURCE_DIR}/recording.cpp LIBS gui_record gui_exporter didarad_standards)
