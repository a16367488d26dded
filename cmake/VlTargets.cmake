# Helpers that give every deliverable the same shape:
#   <folder>/include   public headers (the library's name as first path part)
#   <folder>/src       sources, picked up recursively
#   <folder>/tests     GoogleTest sources of <name>_tests
include(GenerateExportHeader)

# vl_library(<name> [STATIC] [DEPS <public deps>] [PRIVATE_DEPS <deps>])
# Builds a shared library with hidden visibility and an export header
# <name>/<name>Export.h that defines <NAME>_EXPORT, <NAME>_TEST_EXPORT for
# internals that only test, benchmark and fuzz builds export, and
# <NAME>_TEST_ONLY for test hooks that are members of exported classes: empty
# where tests are built, hidden otherwise, so what ships does not carry them
# (a member may be hidden in a class that is not).
function(vl_library name)
  cmake_parse_arguments(A "STATIC" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(A_STATIC)
    add_library(${name} STATIC ${srcs} ${A_SOURCES})
  else()
    add_library(${name} SHARED ${srcs} ${A_SOURCES})
  endif()
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_BINARY_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  string(TOUPPER ${name} upper)
  string(CONCAT test_export "#if defined(VL_EXPORT_FOR_TESTING)\n"
                     "#define ${upper}_TEST_EXPORT ${upper}_EXPORT\n"
                     "#define ${upper}_TEST_ONLY\n"
                     "#else\n"
                     "#define ${upper}_TEST_EXPORT\n"
                     "#define ${upper}_TEST_ONLY ${upper}_NO_EXPORT\n"
                     "#endif\n")
  generate_export_header(${name}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${name}/${name}Export.h
    CUSTOM_CONTENT_FROM_VARIABLE test_export)
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_DEPS})
  endif()
endfunction()

# vl_tests(<library> [LABEL unit|e2e|ui] [DEPS <extra deps>] [SHARDS <n>])
# Builds <library>_tests from tests/*.cpp and registers it with ctest
# (vl_register_tests).
function(vl_tests lib)
  if(NOT VL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL;SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${lib}_tests ${srcs})
  target_include_directories(${lib}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                  ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${lib}_tests PRIVATE ${lib} vltesting GTest::gmock GTest::gtest_main
                                             ${A_DEPS})
  set(shards)
  if(A_SHARDS)
    set(shards SHARDS ${A_SHARDS})
  endif()
  vl_register_tests(${lib}_tests LABEL ${A_LABEL} ${shards})
endfunction()

# vl_register_tests(<program> [LABEL unit|e2e|ui] [SHARDS <n>])
# Registers a GoogleTest program with ctest and gives it the shared
# precompiled header.
#   - unit: the program runs whole, as one ctest test named after it (or as
#     <n> shards, <program>/<i>, through GoogleTest's own sharding). Starting
#     one process per case costs far more than the cases; the output of a
#     failed run names the failed cases (and the running one on a crash or
#     time-out).
#   - e2e, ui: one ctest test per case, discovered when the tests run, so
#     slow cases run in parallel and each gets its own timeout.
# In the thread-checker configuration only the programs listed in
# VL_TSAN_TEST_PROGRAMS are built and registered; the others stay defined
# (a folder may still add to them) but out of the build.
function(vl_register_tests program)
  cmake_parse_arguments(A "" "LABEL;SHARDS" "" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  if(VL_TSAN AND NOT program IN_LIST VL_TSAN_TEST_PROGRAMS)
    set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(TARGET vl_test_pch)
    target_precompile_headers(${program} REUSE_FROM vl_test_pch)
    # Some libraries' compile flags bring -pthread (and so _REENTRANT): every
    # program and the header are built with it, so the header always fits.
    target_compile_options(${program} PRIVATE -pthread)
  endif()
  if(A_LABEL STREQUAL "unit")
    if(A_SHARDS EQUAL 1)
      add_test(NAME ${program} COMMAND ${program})
      set(names ${program})
    else()
      set(names)
      math(EXPR last "${A_SHARDS} - 1")
      foreach(i RANGE ${last})
        add_test(NAME ${program}/${i} COMMAND ${program})
        set_tests_properties(${program}/${i} PROPERTIES
          ENVIRONMENT "GTEST_SHARD_INDEX=${i};GTEST_TOTAL_SHARDS=${A_SHARDS}")
        list(APPEND names ${program}/${i})
      endforeach()
    endif()
    set_tests_properties(${names} PROPERTIES
      LABELS ${A_LABEL} TIMEOUT 600
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(VL_TSAN_OPTIONS)
      set_property(TEST ${names} APPEND PROPERTY ENVIRONMENT TSAN_OPTIONS=${VL_TSAN_OPTIONS})
    endif()
  else()
    set(env)
    if(VL_TSAN_OPTIONS)
      set(env ENVIRONMENT TSAN_OPTIONS=${VL_TSAN_OPTIONS})
    endif()
    gtest_discover_tests(${program}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${A_LABEL} TIMEOUT 120 ${env}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()

# vl_test_pch(): the precompiled header every test program reuses:
# GoogleTest, GoogleMock and the standard headers the tests use. Built once
# from a target with the test programs' flags, so the compiler accepts it
# (-Winvalid-pch shows a header it refuses).
function(vl_test_pch)
  # A program, not an object library: programs compile position-independent
  # executable code, and the header must be built the same way to be used.
  set(src ${CMAKE_BINARY_DIR}/vl_test_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
  add_executable(vl_test_pch EXCLUDE_FROM_ALL ${src})
  set_target_properties(vl_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  target_link_libraries(vl_test_pch PRIVATE GTest::gmock GTest::gtest)
  target_compile_options(vl_test_pch PRIVATE -pthread)
  target_precompile_headers(vl_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <chrono> <climits> <condition_variable> <cstdint> <cstdlib>
    <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <set>
    <sstream> <string> <string_view> <thread> <utility> <vector>)
endfunction()

# vl_bench(<name> SOURCES <files> DEPS <libs>): a Google Benchmark program
# <name>_bench (release configuration, `make bench`).
function(vl_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_bench ${A_SOURCES})
  target_link_libraries(${name}_bench PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# vl_fuzz(<name> SOURCES <files> DEPS <libs>): a libFuzzer target defining
# LLVMFuzzerTestOneInput. With VL_BUILD_FUZZ it builds <name>_fuzz for
# `make fuzz`; in test builds it builds <name>_fuzz_regress, which replays the
# seed corpus fuzz/corpus/<name>/ as an ordinary test.
function(vl_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(VL_BUILD_FUZZ)
    add_executable(${name}_fuzz ${A_SOURCES})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name}_fuzz PRIVATE ${A_DEPS})
    # The driver puts libFuzzer's C++ library ahead of the shared sanitizer
    # runtime, which must load first; name the C++ library last instead.
    target_link_options(${name}_fuzz PRIVATE -nostdlib++)
    target_link_libraries(${name}_fuzz PRIVATE stdc++)
  endif()
  # The corpus replay checks memory, not threads: no thread-checker build.
  if(VL_BUILD_TESTS AND NOT VL_TSAN)
    add_executable(${name}_fuzz_regress ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_fuzz_regress PRIVATE ${A_DEPS})
    add_test(NAME fuzz_corpus.${name}
             COMMAND ${name}_fuzz_regress ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_corpus.${name} PROPERTIES LABELS unit TIMEOUT 300)
  endif()
endfunction()
