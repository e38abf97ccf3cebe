# velmor_test(NAME SOURCES file... [LIBS lib...] [ENV VAR=VALUE...] [TIMEOUT SECONDS]
#             [COST SECONDS])
# One GoogleTest program; each test case becomes a CTest test, run with the headless host.
# TIMEOUT (default 300) is each case's limit in a plain build; sanitized builds multiply it.
# COST is about how long the program's longest case takes in a plain build, given for programs
# whose cases are long: a parallel CTest run starts the costliest tests first, so that a run
# without the costs of an earlier one (a clean build) does not end waiting on a long test that
# started last.
function(velmor_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT;COST" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VELMOR_TEST_TIME_FACTOR=${VELMOR_TEST_TIME_FACTOR})
  # Each test process runs through cmake/run-test, in a temporary folder of its own and with
  # its environment on the command line (test properties given to gtest_discover_tests cannot
  # carry a list).
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
               ${PROJECT_SOURCE_DIR}/cmake/run-test VELMOR_HOST=headless ${T_ENV})
  math(EXPR timeout "${T_TIMEOUT} * ${VELMOR_TEST_TIME_FACTOR}")
  set(properties TIMEOUT ${timeout})
  if(T_COST)
    list(APPEND properties COST ${T_COST})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES ${properties})
endfunction()

# velmor_fuzzer(NAME SOURCES file... [LIBS lib...] [SEEDER target] [WORLD_FILES item...])
# A libFuzzer target fuzz-NAME, built only with -DVELMOR_FUZZ=ON (clang). SEEDER names a program
# of the build that writes a seed corpus into the folder given as its one argument; scripts/fuzz
# runs it as seed-NAME before fuzzing. WORLD_FILES names the generated world's files of the
# target's kind ("Folder/pattern", matched without case, a "*" also across folders): scripts/fuzz
# lets inputs grow as large as the largest of them (fuzz-NAME.world lists them), and without a
# SEEDER they are the seeds (tools/fuzz/seed_world.cpp). A target whose reader opens files by
# name gets its input through FuzzInputPath (fuzz_input.h), which keeps every input in memory.
function(velmor_fuzzer name)
  if(NOT VELMOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDER" "SOURCES;LIBS;WORLD_FILES" ${ARGN})
  if(F_WORLD_FILES)
    list(JOIN F_WORLD_FILES "\n" lines)
    file(WRITE ${CMAKE_BINARY_DIR}/bin/fuzz-${name}.world "${lines}\n")
    if(NOT F_SEEDER)
      set(F_SEEDER seed_world_${name})
      list(JOIN F_WORLD_FILES " " items)
      add_executable(${F_SEEDER} ${PROJECT_SOURCE_DIR}/tools/fuzz/seed_world.cpp)
      target_compile_definitions(${F_SEEDER} PRIVATE WORLD_FILES="${items}"
                                                     VELMOR_WORLD_DIR="${VELMOR_WORLD_DIR}")
      add_dependencies(${F_SEEDER} world)
    endif()
  endif()
  add_executable(fuzz-${name} ${F_SOURCES})
  target_link_libraries(fuzz-${name} PRIVATE ${F_LIBS})
  # tools/fuzz/fuzz_input.h: the inputs in memory, for readers that open files by name.
  target_include_directories(fuzz-${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/fuzz)
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers fuzz-${name})
  if(F_WORLD_FILES)
    add_dependencies(fuzzers world)  # its files' sizes are the inputs' limit
  endif()
  if(F_SEEDER)
    set_target_properties(${F_SEEDER} PROPERTIES OUTPUT_NAME seed-${name})
    add_dependencies(fuzzers ${F_SEEDER})
  endif()
endfunction()
