# Helpers shared by every module.
#
# qvn_add_module(<target> [DEPS <targets>...] [EXCLUDE <file names>...])
#   A static library of the sources in ./src but the excluded ones (e.g. an executable's
#   main.cpp); headers are included from the source root, e.g.
#   #include "gui/common/src/errormessage.h".
# qvn_add_qtest(<name> <source> [LIBS <targets>...] [TIMEOUT <s>])
#   A Qt Test executable registered with CTest, run with its own temporary home and data folders,
#   an empty list of serial ports and a GPIB driver that does not exist, so that no test reaches
#   the machine's own ports or boards unless it names them itself. Time limit as
#   qvn_set_test_timeout, 120 s by default; Qt Test's limit for one test function is nine tenths of
#   it (QTEST_FUNCTION_TIMEOUT).
# qvn_set_test_timeout(<test> <s>)
#   The test's time limit, multiplied when ctest runs by the environment variable
#   QVN_TEST_TIMEOUT_FACTOR (a whole number; tools/stress-check.sh sets it on a busy machine)
#   through the folder cmake/timeouts, which joins the build after every test.
# qvn_depend_on_simulator(<targets>...)
#   The targets are built after the instrument simulator tarvosim, whose folder joins the build
#   after the modules that test against it.
# qvn_add_benchmark(<name> <source> [LIBS <targets>...])
#   A Google Benchmark executable; not a test, run by hand in the release preset.
# qvn_add_data_dir(<folder> [FOR <targets>...])
#   Copies the repository folder <folder> (e.g. dialogs) to bin/<folder> in every build and
#   refreshes it when a file in it changes, appears or goes. Any module may call it for the same
#   folder; FOR makes the given targets depend on the copy, so building one of them alone brings
#   the files along.

function(qvn_add_module target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/src/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core Boost::headers Threads::Threads ${ARG_DEPS})
endfunction()

# How every test runs under the sanitizers: Qt's own process-lifetime allocations are no leaks,
# and undefined behaviour ends the test.
set(QVN_SANITIZER_ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")

function(qvn_add_qtest name source)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache ${home}/runtime)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  qvn_set_test_timeout(${name} ${ARG_TIMEOUT})
  # Qt Test's watchdog, starved on a busy machine, can miss the moments between test functions and
  # then counts its 5 minutes over several of them: it must not end a program within its own limit.
  math(EXPR function_ms "${ARG_TIMEOUT} * 900")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QTEST_FUNCTION_TIMEOUT=${function_ms};QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/runtime;QVN_SERIAL_PORTS=;QVN_GPIB_LIBRARY=${CMAKE_BINARY_DIR}/no-gpib-driver/libgpib.so;${QVN_SANITIZER_ENVIRONMENT}")
endfunction()

function(qvn_set_test_timeout name seconds)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${seconds})
  set_property(GLOBAL APPEND PROPERTY QVN_TEST_TIMEOUTS "${name}:${seconds}")
endfunction()

function(qvn_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()

function(qvn_add_data_dir folder)
  cmake_parse_arguments(ARG "" "" "FOR" ${ARGN})
  string(MAKE_C_IDENTIFIER "qvn_data_${folder}" target)
  if(NOT TARGET ${target})
    set(source ${PROJECT_SOURCE_DIR}/${folder})
    set(destination ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder})
    set(stamp ${CMAKE_BINARY_DIR}/data-stamps/${target}.stamp)
    # CONFIGURE_DEPENDS re-runs the glob at build time, so an added or removed file counts too.
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
    # Emptied first, so a file deleted from the repository does not linger beside the program.
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${destination}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} ${destination}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${files} ${source}
      COMMENT "Copying ${folder} beside the executables"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${stamp})
  endif()
  foreach(dependent IN LISTS ARG_FOR)
    add_dependencies(${dependent} ${target})
  endforeach()
endfunction()

function(qvn_depend_on_simulator)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL qvn_add_simulator_dependencies ${ARGN})")
endfunction()

function(qvn_add_simulator_dependencies)
  if(TARGET tarvosim)
    foreach(target IN LISTS ARGN)
      add_dependencies(${target} tarvosim)
    endforeach()
  endif()
endfunction()
