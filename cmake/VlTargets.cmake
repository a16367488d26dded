# Helpers that give every deliverable the same shape:
#   <folder>/include   public headers (the library's name as first path part)
#   <folder>/src       sources, picked up recursively
#   <folder>/tests     GoogleTest sources of <name>_tests
include(GenerateExportHeader)

# vl_library(<name> [STATIC] [DEPS <public deps>] [PRIVATE_DEPS <deps>])
# Builds a shared library with hidden visibility and an export header
# <name>/<name>Export.h that defines <NAME>_EXPORT.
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
  generate_export_header(${name}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${name}/${name}Export.h)
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_DEPS})
  endif()
endfunction()

# vl_tests(<library> [LABEL unit|e2e|ui] [DEPS <extra deps>])
# Builds <library>_tests from tests/*.cpp and registers every case with ctest.
function(vl_tests lib)
  if(NOT VL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL" "DEPS" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${lib}_tests ${srcs})
  target_include_directories(${lib}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                  ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${lib}_tests PRIVATE ${lib} vltesting GTest::gmock GTest::gtest_main
                                             ${A_DEPS})
  gtest_discover_tests(${lib}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${A_LABEL} TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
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
  if(VL_BUILD_TESTS)
    add_executable(${name}_fuzz_regress ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_fuzz_regress PRIVATE ${A_DEPS})
    add_test(NAME fuzz_corpus.${name}
             COMMAND ${name}_fuzz_regress ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_corpus.${name} PROPERTIES LABELS unit TIMEOUT 300)
  endif()
endfunction()
