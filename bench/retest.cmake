qvn_add_benchmark(bench_retest ${CMAKE_CURRENT_SOURCE_DIR}/retest.cpp LIBS didarad_app Qt6::Test)
qvn_add_data_dir(dialogs FOR bench_retest)
