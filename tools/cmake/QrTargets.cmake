# Helpers that turn a source folder into a target. Folders are globbed (re-checked at every build),
# so adding a source file needs no CMake edit.

# qr_library(NAME DIR [EXCLUDE regex...] [DEPS targets...] [INCLUDE dirs...])
# A static library of every .cpp/.c/.S under DIR; an interface library while DIR has no sources yet.
function(qr_library name dir)
  cmake_parse_arguments(A "" "" "EXCLUDE;DEPS;INCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.S)
  foreach(rx IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${A_INCLUDE})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${A_INCLUDE})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# qr_tests(NAME DIR LABEL label [COST n] [EXCLUDE regex...] [DEPS targets...])
# One GoogleTest executable of every *_test.cpp under DIR; each test case becomes a ctest test.
# COST: each test's ctest cost, for a run without ctest's own timings (a fresh build): a parallel
# ctest starts the costlier tests first.
function(qr_tests name dir)
  cmake_parse_arguments(A "" "LABEL;COST" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(rx IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} qr_fixtures GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE QR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  qr_use_test_pch(${name})
  set(cost)
  if(A_COST)
    set(cost COST ${A_COST})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${A_LABEL} TIMEOUT ${QR_TEST_TIMEOUT} ${cost})
endfunction()

# qr_use_test_pch(<program>...): the test programs' C++ sources start from the tests' one precompiled
# GoogleTest header (the target qr_test_pch, tests/CMakeLists.txt): parsing gtest.h takes about
# 2 s of the 2.5-4 s a typical test source costs to compile. A build configured with ccache as
# the launcher tells it to accept the header (its sloppiness for precompiled headers), so these
# sources stay cached too.
function(qr_use_test_pch)
  if(NOT TARGET qr_test_pch)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    qr_use_test_build(${target})
    target_precompile_headers(${target} REUSE_FROM qr_test_pch)
    # SDL's flags define it for the programs that link SDL: the header is made with it for all.
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    # gcc 12 reports libstdc++'s own string copies, inlined into a test, as out of bounds or
    # overflowing when the standard headers come from a precompiled header, which drops their
    # system-header exemption for these four warnings; the sanitizer build (make test-asan)
    # checks the tests' bounds at run time.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                             -Wno-stringop-overread -Wno-restrict)
    endif()
    get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
    if(launcher MATCHES "ccache")
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
                   CCACHE_SLOPPINESS=pch_defines,time_macros ${launcher})
    endif()
  endforeach()
endfunction()

# qr_use_test_build(<program>): how a test program's own sources are compiled. Tests are built far
# more often than they are profiled, so a release build compiles them unoptimised, at -O0 (a
# fifth to a third less compile time than -O1, which was itself a quarter less than -O3; the code
# under test keeps its own flags in its libraries), and in unity batches of eight sources (about
# half the compile time again: the GoogleTest and standard headers are parsed once per batch). A test source whose file-local helpers clash with a neighbour's in one
# batch is listed in QR_OWN_UNIT_TESTS (tests/CMakeLists.txt) and compiled on its own. A test source
# whose own loops run for seconds unoptimised is listed in QR_OPTIMISED_TESTS and compiled on its
# own at -O1 (without the precompiled header, made at -O0).
function(qr_use_test_build target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O0>)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    if(NOT IS_ABSOLUTE "${src}")
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST QR_OWN_UNIT_TESTS)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES
                                  SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(rel IN_LIST QR_OPTIMISED_TESTS)
      qr_optimised_test_source(${target} ${src})
    endif()
  endforeach()
endfunction()

# qr_optimised_test_source(<program> <source>): the source compiled on its own at -O1, the level
# test sources had before -O0 (QR_OPTIMISED_TESTS, qr_use_test_build).
function(qr_optimised_test_source target src)
  set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES
                              SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
                              COMPILE_OPTIONS $<$<CONFIG:Release>:-O1>)
endfunction()
