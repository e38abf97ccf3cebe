# velmor_test(NAME SOURCES file... [LIBS lib...] [ENV VAR=VALUE...])
# One GoogleTest program; each test case becomes a CTest test, run with the headless host.
function(velmor_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELMOR_HOST=headless;${T_ENV}" TIMEOUT 300)
endfunction()
