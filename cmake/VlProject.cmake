# Project-wide compiler settings: language level, visibility, warnings,
# sanitizers and the compiler cache.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Every shared library and program lands in one folder, so programs find
# their libraries and plug-ins next to them.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_RPATH "$ORIGIN")

option(VL_BUILD_TESTS "Build the GoogleTest programs" ON)
option(VL_BUILD_BENCH "Build the Google Benchmark programs" OFF)
option(VL_BUILD_DEMO "Build the demo broker server with a configuration without tests (make run)" OFF)
option(VL_BUILD_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(VL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VL_TSAN "Build with ThreadSanitizer; only the thread-starting libraries' tests" OFF)
option(VL_WERROR "Treat warnings as errors" OFF)
option(VL_TEST_PCH "Test programs share one precompiled header" ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

find_program(VL_CCACHE ccache)
if(VL_CCACHE)
  # Files compiled with the test programs' precompiled header are cached only
  # when ccache leaves the header's macros and time stamps to the compiler,
  # which checks them itself.
  set(vl_launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${VL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${vl_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vl_launcher})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# GCC 12's overlap check misreads std::string concatenations of short
# literals once the optimiser inlines them (a known false positive, in
# libstdc++'s own char_traits): it would fail every optimised build that
# writes `"a" + s`.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(VL_WERROR)
  add_compile_options(-Werror)
endif()
# Builds that carry tests, benchmarks or fuzz targets export a few internal
# classes and functions (<NAME>_TEST_EXPORT) so those programs can reach
# them; what ships keeps them hidden.
if(VL_BUILD_TESTS OR VL_BUILD_BENCH OR VL_BUILD_FUZZ)
  add_compile_definitions(VL_EXPORT_FOR_TESTING)
endif()

# Fuzzing instruments every library for coverage and the sanitizers, not
# only the fuzz programs, so the fuzzer sees and checks inside them.
if(VL_BUILD_FUZZ)
  set(VL_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VL_TSAN)
  if(VL_SANITIZE)
    message(FATAL_ERROR "VL_TSAN and VL_SANITIZE (or VL_BUILD_FUZZ) exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The test programs of the libraries that start threads, the ones the
# thread-checker configuration builds and runs. A library that starts a
# thread (or takes calls from several) adds its test program here.
set(VL_TSAN_TEST_PROGRAMS
    vlplatform_tests Logbook_tests Common_tests Bedrock_tests Eventide_tests
    Crossway_tests Tallyhouse_tests AppPreReceiver_tests vlqv_tests vlqv_e2e_tests
    vltesting_tests Protoforge_tests Switchyard_tests Tabrelay_tests Formulacore_tests
    Ledgerbank_tests Ledgerbank_e2e_tests Linkhouse_tests Linkhouse_e2e_tests vltesting_https_tests
    Ledgerbank_stocklist_e2e_tests Conductor_tests Conductor_e2e_tests AppStation_e2e_tests vltesting_demo_tests
    vltesting_demo_e2e_tests)
# Lock-order reports show where both locks were taken. Races inside system
# libraries, if any ever need it, go to the suppression file, never ours.
if(VL_TSAN)
  set(VL_TSAN_OPTIONS "second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
endif()

# clang links its sanitizer runtimes statically into programs only, which
# leaves every instrumented shared library with undefined runtime symbols.
# The shared runtime gives each library a real dependency to resolve against
# (gcc does this by default), found through the run path.
if((VL_SANITIZE OR VL_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_link_options(-shared-libsan)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE vl_sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND CMAKE_BUILD_RPATH ${vl_sanitizer_runtime_dir})
endif()

# Shared libraries must resolve all their symbols at link time, as a DLL does,
# in every configuration: a missing link dependency fails the build.
add_link_options(LINKER:--no-undefined)
