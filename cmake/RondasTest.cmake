# rondas_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>]
#                 [LABELS <labels...>] [TIMEOUT <seconds>])
# Builds one test program, registers it with CTest and runs it offscreen.
# Tests labelled "pg" need the PostgreSQL server that scripts/test starts.
# rondas_test_environment(<var>): the environment every test runs in (also the
# scripts under tests/dist, which start the programs themselves).
function(rondas_test_environment out)
  set(env "QT_QPA_PLATFORM=offscreen;RONDAS_SOURCE_DIR=${CMAKE_SOURCE_DIR};RONDAS_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(RONDAS_SANITIZE)
    # Leaks of the system libraries are suppressed one by one in the file, never ours.
    list(APPEND env
      "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=0"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/ubsan.supp")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# rondas_test_cache(<test>): the programs' caches (the digest's typical times) of a test
# that makes digests stay in the build tree, never the user's folder. Only those tests:
# with it set for every program, LeakSanitizer's tracer crashed at the exit of
# tst_firstrun (signal 11 in the tracer, no leak).
function(rondas_test_cache test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
               "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/tests/cache")
endfunction()

function(rondas_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  rondas_test_environment(env)
  if(RONDAS_SANITIZE)
    # Instrumented code runs a few times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  if(NOT T_LIBS)
    set(T_LIBS rondas_ui)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} rondas_testsupport Qt6::Test)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "${env}")
endfunction()
