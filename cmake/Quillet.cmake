# Helpers shared by every folder of the tree.

# Under AddressSanitizer the tests' leak reports leave out what system libraries
# keep until exit (tests/support/lsan_system.supp).
set(QUILLET_TEST_SANITIZER_ENV)
if(QUILLET_SANITIZE MATCHES "address")
  set(QUILLET_TEST_SANITIZER_ENV
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan_system.supp")
endif()

# quillet_add_test(NAME name SOURCES ... LIBS ... [ENV VAR=VALUE ...])
# One GoogleTest executable per library; every test case becomes a CTest test. The
# runner (tests/support/test_main.cpp) gives the run private XDG_* folders and HOME;
# an executable with a main of its own among its sources uses that one instead.
function(quillet_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock quillet_test_main
      Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE QUILLET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Parameterised cases are named by their name generators alone: the pretty values
  # would append the parameter's raw bytes, which change from run to run.
  set(env ${T_ENV} ${QUILLET_TEST_SANITIZER_ENV})
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES NO_PRETTY_TYPES
                       PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()

# quillet_add_bench(NAME name SOURCES ... LIBS ...)
function(quillet_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${B_NAME} PRIVATE QUILLET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# quillet_add_fuzzer(NAME name SOURCES ... LIBS ... )
# A libFuzzer target; its seed corpus lives in fuzz/corpus/<name>/ (committed).
# scripts/fuzz-smoke.sh gives every target a few seconds over its corpus.
function(quillet_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY QUILLET_FUZZERS ${F_NAME})
endfunction()
