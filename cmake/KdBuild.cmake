# Shared build settings: compiler cache, linker, warnings and the helpers every folder uses.

find_program(KD_CCACHE ccache)
if(KD_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${KD_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${KD_CCACHE}")
endif()

find_program(KD_MOLD mold)
if(KD_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

set(KD_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# GCC 12 reports -Wrestrict inside std::string concatenation when inlining at -O3 (a known false
# positive of that compiler); it is no warning about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KD_WARNING_FLAGS -Wno-restrict)
endif()
if(KD_WARNINGS_AS_ERRORS)
  # A dropped result of a document edit is reported but does not fail the build: in widgets an edit
  # that changed nothing is a normal outcome, and the callers are being brought to say so one by one.
  list(APPEND KD_WARNING_FLAGS -Werror -Wno-error=unused-result)
endif()

# Unity builds: each library and test compiles its sources in batches, so the Qt and project headers
# are parsed once per batch instead of once per file. A file whose file-local names clash with a
# neighbour's is marked SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt. The batch stays small
# so that touching one file recompiles only a few of its neighbours.
option(KD_UNITY_BUILD "Compile the sources of each library and test in batches" ON)
set(KD_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

function(kd_unity_build target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${KD_UNITY_BUILD}
    UNITY_BUILD_BATCH_SIZE ${KD_UNITY_BATCH_SIZE}
    UNITY_BUILD_MODE BATCH)
endfunction()

# kd_unity_exclude(<folder> <files...>): the files (relative to the folder whose CMakeLists.txt defines
# their target) compile on their own. The list lives in cmake/KdUnityExclusions.cmake.
function(kd_unity_exclude folder)
  set(directory "${PROJECT_SOURCE_DIR}/${folder}")
  list(TRANSFORM ARGN PREPEND "${directory}/" OUTPUT_VARIABLE files)
  set_source_files_properties(${files} DIRECTORY "${directory}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# kd_add_library(<target> SOURCES <files...> [LIBS <targets...>] [PCH <headers...>])
# One static library per source folder; its folder's parent is the include root,
# so code includes "model/clip.h", "render/effect_catalogue.h" and so on.
function(kd_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PCH" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS})
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  if(ARG_LIBS)
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  endif()
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
  kd_unity_build(${target})
endfunction()

# kd_add_test(<target> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable per module; every test runs headless, on a 1920 x 1080 offscreen screen,
# with its own HOME and XDG folders so that settings and caches of the developer are never touched.
# Every test reuses the one precompiled header of kd_test_pch (tests/CMakeLists.txt): GoogleTest,
# GoogleMock and the Qt modules are parsed once for the whole suite. A precompiled header only serves
# compilations with the same flags, so the tests take the same definitions and options as that target.
function(kd_add_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kd_testsupport GTest::gtest GTest::gmock)
  if(TARGET kd_test_pch)
    target_link_libraries(${target} PRIVATE kd_test_pch_flags)
    target_precompile_headers(${target} REUSE_FROM kd_test_pch)
  endif()
  kd_unity_build(${target})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/offscreen_screen.json;KD_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;KD_TEST_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# kd_add_bench(<target> SOURCES <files...> [LIBS <targets...>])
# Every benchmark links kd_bench_support (bench/support): the timing loop and the figure lines.
function(kd_add_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kd_bench_support)
endfunction()
