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
endfunction()

# kd_add_test(<target> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable per module; every test runs headless, on a 1920 x 1080 offscreen screen,
# with its own HOME and XDG folders so that settings and caches of the developer are never touched.
function(kd_add_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kd_testsupport GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/offscreen_screen.json;KD_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;KD_TEST_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# kd_add_bench(<target> SOURCES <files...> [LIBS <targets...>])
function(kd_add_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()
