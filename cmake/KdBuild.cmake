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

# GCC collects its garbage from a heap of a few tens of MB on: our batches and the tests' precompiled
# header hold hundreds of MB, and with the default thresholds a tenth of each compilation is spent
# collecting. A larger first heap costs some tenth more memory and saves most of those collections.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-expand=100 --param=ggc-min-heapsize=1048576)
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
# are parsed once per batch instead of once per file. Sources whose file-local names would clash are
# batched in separate lanes (cmake/KdUnityLanes.cmake). The batch stays small so that touching one
# file recompiles only a few of its neighbours.
#
# The batch files are written here rather than by CMake's UNITY_BUILD, because CMake's name their
# sources by absolute path: a clone in another folder (every CI run) would then miss the compiler cache
# for every batch. Ours include their sources by a path relative to the batch file, which is the same
# in every clone as long as the build folder sits at the same place inside the checkout.
option(KD_UNITY_BUILD "Compile the sources of each library and test in batches" ON)
set(KD_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")
# Test sources are seldom edited one at a time while their code is, and each batch pays some 2 s of
# processor time just to load the tests' precompiled header: their batches are larger.
set(KD_TEST_UNITY_BATCH_SIZE 24 CACHE STRING "Sources per batch of a test's unity build")

# Targets are collected here and batched by kd_unity_generate() at the end of the root CMakeLists.txt,
# after cmake/KdUnityExclusions.cmake has marked the sources that compile on their own and
# cmake/KdUnityLanes.cmake has put the sources whose file-local names clash in lanes apart.
function(kd_unity_build target)
  if(KD_UNITY_BUILD)
    set_property(GLOBAL APPEND PROPERTY KD_UNITY_TARGETS ${target})
  endif()
endfunction()

function(kd_unity_generate)
  get_property(targets GLOBAL PROPERTY KD_UNITY_TARGETS)
  # A source listed by two targets of one folder compiles on its own: hiding it inside one target's
  # batch (HEADER_FILE_ONLY belongs to the file in that folder, not to the target) would take it from
  # the other. Source properties are per folder, so each folder is counted apart.
  set(folders "")
  foreach(target IN LISTS targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    list(APPEND folders "${source_dir}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(shared "")
  foreach(folder IN LISTS folders)
    get_property(folder_targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    set(seen "")
    foreach(folder_target IN LISTS folder_targets)
      get_target_property(type ${folder_target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      get_target_property(sources ${folder_target} SOURCES)
      foreach(source IN LISTS sources)
        get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${folder}")
        if(absolute IN_LIST seen)
          list(APPEND shared "${absolute}")
        else()
          list(APPEND seen "${absolute}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  foreach(target IN LISTS targets)
    _kd_unity_generate_target(${target})
  endforeach()
endfunction()

function(_kd_unity_generate_target target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir "${binary_dir}/kd_unity")
  set(batch_sources "")
  set(batch_text "")
  set(batch_count 0)
  set(batch_index 0)
  set(unity_files "")
  get_target_property(batch_size ${target} KD_UNITY_BATCH_SIZE)
  if(NOT batch_size)
    set(batch_size ${KD_UNITY_BATCH_SIZE})
  endif()
  set(lanes "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    # Source properties are keyed by absolute path; a relative one would be read against this folder.
    get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    get_source_file_property(skip "${absolute}" DIRECTORY "${source_dir}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated "${absolute}" DIRECTORY "${source_dir}" GENERATED)
    if(skip OR generated OR absolute IN_LIST shared)
      continue()
    endif()
    string(MD5 key "${absolute}")
    get_property(lane GLOBAL PROPERTY KD_UNITY_LANE_${target}_${key})
    if(lane)
      list(APPEND lane_${lane} "${absolute}")
      list(APPEND lanes ${lane})
      continue()
    endif()
    _kd_unity_add()
  endforeach()
  _kd_unity_flush()
  # Each further lane's sources in batches of their own (cmake/KdUnityLanes.cmake).
  list(REMOVE_DUPLICATES lanes)
  list(SORT lanes COMPARE NATURAL)
  foreach(lane IN LISTS lanes)
    foreach(absolute IN LISTS lane_${lane})
      _kd_unity_add()
    endforeach()
    _kd_unity_flush()
  endforeach()
  if(unity_files)
    target_sources(${target} PRIVATE ${unity_files})
  endif()
endfunction()

# Puts ${absolute} in the pending batch of _kd_unity_generate_target, writing the batch once it is full.
macro(_kd_unity_add)
  file(RELATIVE_PATH relative "${unity_dir}" "${absolute}")
  list(APPEND batch_sources "${absolute}")
  string(APPEND batch_text "#include \"${relative}\"\n")
  math(EXPR batch_count "${batch_count} + 1")
  if(batch_count EQUAL batch_size)
    _kd_unity_flush()
  endif()
endmacro()

# Writes the pending batch of _kd_unity_generate_target (a macro: it works on the caller's
# variables). A batch of one source stays a plain compilation of that source. file(CONFIGURE) rewrites
# a batch file only when its text changed, so configuring again recompiles nothing.
macro(_kd_unity_flush)
  if(batch_count GREATER 1)
    set(unity_file "${unity_dir}/${target}_${batch_index}.cpp")
    file(CONFIGURE OUTPUT "${unity_file}" CONTENT "${batch_text}")
    set_source_files_properties(${batch_sources} DIRECTORY "${source_dir}" PROPERTIES HEADER_FILE_ONLY ON)
    list(APPEND unity_files "${unity_file}")
    math(EXPR batch_index "${batch_index} + 1")
  endif()
  set(batch_sources "")
  set(batch_text "")
  set(batch_count 0)
endmacro()

# kd_unity_exclude(<folder> <files...>): the files (relative to the folder whose CMakeLists.txt defines
# their target) compile on their own. The list lives in cmake/KdUnityExclusions.cmake.
function(kd_unity_exclude folder)
  set(directory "${PROJECT_SOURCE_DIR}/${folder}")
  list(TRANSFORM ARGN PREPEND "${directory}/" OUTPUT_VARIABLE files)
  set_source_files_properties(${files} DIRECTORY "${directory}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  foreach(file IN LISTS files)
    get_filename_component(file "${file}" ABSOLUTE)
    string(MD5 key "${file}")
    get_property(program_dir GLOBAL PROPERTY KD_TEST_PROGRAM_DIR_${key})
    if(program_dir)
      set_source_files_properties("${file}" DIRECTORY "${program_dir}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# kd_unity_lane(<target> <lane> <files...>): the files (relative to the repository) are batched with
# the other sources of that lane of the target, apart from the rest. The lanes live in
# cmake/KdUnityLanes.cmake, written by scripts/unity_clashes.py.
function(kd_unity_lane target lane)
  foreach(file IN LISTS ARGN)
    get_filename_component(absolute "${PROJECT_SOURCE_DIR}/${file}" ABSOLUTE)
    string(MD5 key "${absolute}")
    set_property(GLOBAL PROPERTY KD_UNITY_LANE_${target}_${key} ${lane})
  endforeach()
endfunction()

# The moc collection file of a target is usually empty (no moc output, or the sources include their
# own): loading a precompiled header of some 300 MB for it costs about 2 s of processor time each, in
# over 250 targets. The moc output it does hold includes the headers it needs.
function(_kd_moc_without_pch target)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# _kd_add_shared_pch(<name> [COMPUTE] LIBS <Qt targets...> HEADERS <headers...>): a precompiled header
# built once in a host library of its own and reused by every library whose options and Qt modules
# match, instead of each library parsing the same Qt and standard headers into every batch (half of a
# batch's compile time). Its flags are the libraries' own (warnings, definitions, the glue options
# unless COMPUTE); GCC accepts it in a library that has the host's Qt definitions and maybe more.
function(_kd_add_shared_pch name)
  cmake_parse_arguments(ARG "COMPUTE" "" "LIBS;HEADERS" ${ARGN})
  set(host "${PROJECT_BINARY_DIR}/generated/${name}_host.cpp")
  file(CONFIGURE OUTPUT "${host}" CONTENT "// Hosts a shared precompiled header.\n")
  add_library(${name} STATIC "${host}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_compile_options(${name} PRIVATE ${KD_WARNING_FLAGS})
  if(NOT ARG_COMPUTE)
    target_compile_options(${name} PRIVATE ${KD_GLUE_COMPILE_OPTIONS})
  endif()
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# kd_add_shared_pchs(): the three shared headers.
#   kd_widgets_pch  <QtWidgets>, for the widget libraries (all outside KD_COMPUTE_LIBRARIES)
#   kd_compute_pch  Qt Core, Gui and Concurrent, for the libraries of KD_COMPUTE_LIBRARIES that use them
#   kd_core_pch     Qt Core, for the other libraries outside KD_COMPUTE_LIBRARIES
set(KD_PCH_STD_HEADERS <algorithm> <array> <cmath> <cstring> <functional> <map> <memory> <optional> <string>
  <utility> <vector>)
function(kd_add_shared_pchs)
  _kd_add_shared_pch(kd_widgets_pch LIBS Qt6::Widgets HEADERS <QtWidgets>)
  _kd_add_shared_pch(kd_compute_pch COMPUTE LIBS Qt6::Gui Qt6::Concurrent
    HEADERS <QtCore> <QtGui> <QtConcurrent> ${KD_PCH_STD_HEADERS})
  _kd_add_shared_pch(kd_core_pch LIBS Qt6::Core HEADERS <QtCore> ${KD_PCH_STD_HEADERS})
endfunction()

# _kd_qt_modules(<out> <targets...>): the Qt modules (Core, Gui, ...) whose definitions linking the
# targets brings, followed through the targets' public links and Qt's own. Links only for the linker
# ($<LINK_ONLY:...>) bring none and are passed over.
function(_kd_qt_modules out)
  set(queue ${ARGN})
  set(seen "")
  set(found "")
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen OR NOT TARGET "${item}")
      continue()
    endif()
    list(APPEND seen "${item}")
    if(item MATCHES "^Qt6::([A-Za-z]+)$")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
    get_target_property(links "${item}" INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# _kd_reuse_shared_pch(<target> <links...>): the shared header that fits a library that names none of
# its own, if one does.
function(_kd_reuse_shared_pch target)
  _kd_qt_modules(modules ${ARGN})
  set(pch "")
  if(target IN_LIST KD_COMPUTE_LIBRARIES)
    if("Gui" IN_LIST modules AND "Concurrent" IN_LIST modules)
      set(pch kd_compute_pch)
    endif()
  elseif("Widgets" IN_LIST modules)
    set(pch kd_widgets_pch)
  elseif("Core" IN_LIST modules)
    set(pch kd_core_pch)
  endif()
  if(pch)
    target_precompile_headers(${target} REUSE_FROM ${pch})
    _kd_moc_without_pch(${target})
  endif()
endfunction()

# Options of the libraries whose work is not counted in pixels or samples (the model and its edits,
# the widgets, the AI connection and chat, publishing, updates, plugins, the start-up): the ci preset
# compiles them at -O1, about a quarter less compile time than -O2 for the half of the build they are.
# The libraries that draw, decode, encode, mix, track and run models keep the build type's options,
# so the tests of that work run on the code users run.
set(KD_GLUE_COMPILE_OPTIONS "" CACHE STRING "Extra compile options of the libraries outside KD_COMPUTE_LIBRARIES (the ci preset: -O1)")
set(KD_COMPUTE_LIBRARIES
  kd_render kd_row_bands kd_text_font kd_word_animation_scale kd_effects kd_effect_presets
  kd_plugin_transitions kd_audio kd_media kd_playback kd_export kd_smart kd_multicam kd_captions
  kd_ml kd_cutout kd_speech kd_voice kd_record)

# kd_add_library(<target> SOURCES <files...> [LIBS <targets...>] [PCH <headers...>])
# One static library per source folder; its folder's parent is the include root,
# so code includes "model/clip.h", "render/effect_catalogue.h" and so on. Without a PCH list of its
# own the library reuses the shared precompiled header that fits it.
function(kd_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PCH" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS})
  if(NOT target IN_LIST KD_COMPUTE_LIBRARIES)
    target_compile_options(${target} PRIVATE ${KD_GLUE_COMPILE_OPTIONS})
  endif()
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  if(ARG_LIBS)
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  endif()
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
    _kd_moc_without_pch(${target})
  else()
    _kd_reuse_shared_pch(${target} ${ARG_LIBS})
  endif()
  kd_unity_build(${target})
endfunction()

# Rough seconds of the suite's longer tests on two processors. ctest starts tests in descending order
# of cost, and on a fresh clone, with no timings of its own yet, this is all it knows: without it the
# long tests declared late (the benchmarks' form checks, the window's scenario runs) start last and
# hold up the end of the run while the other processors wait. The scenario runs of tests/app carry
# their own, larger costs.
set(KD_TEST_COSTS
  test_effects 130 test_app_first_video_smoke 72 test_ui_wiring 65 test_record_screen_run 65 test_smart_surface 62 test_export_run 60
  test_ui_motion 57 test_first_video 49 test_ui_short_xvfb 42 bench_form_bench_export_smart 41
  test_record_capture 40 test_record_ui 39 test_ui_commands 37 test_ui_follow 36 test_smart_motion 35
  test_ui_library_sounds 33 test_ui_record 33 bench_form_bench_export_run 30 test_ui_pin 29
  bench_form_bench_media 28 bench_form_bench_media_caches 28 test_render_transitions 27 test_media 27
  test_smart_follow 27 test_captions 26 test_ui_cutout 24 test_render_elements 24
  test_bridge_mcp_editor 23 test_ui 23 test_audio 21)

# The tests that spend most of their time waiting on real time: playing and recording sound and
# pictures, the minute until an autosave, a person's pauses while the editor is driven from outside.
# A processor they leave idle is wasted, and their timing checks are the ones a busy machine upsets.
# scripts/run_tests.sh runs them beside as many computing tests as there are processors: each takes
# one of the "realtime" slots of its resource file (half as many as processors), every other test one
# of the "processors" slots, and the computing tests run at a lower priority (KD_TEST_NICE, which the
# waiting ones set back to 0). Without that file (a plain ctest) ctest ignores the slots.
set(KD_WAITING_TESTS
  test_app_recording_to_short_smoke test_app_first_video_smoke test_app_playback_smoke test_first_video_sound
  test_record_screen_run test_record_capture test_record_ui test_record_sound test_ui_record
  bench_form_bench_export_run bench_form_bench_media_caches bench_form_bench_export_gif)

# _kd_tests_take_processors(): called at the end of a folder that schedules tests, once every test of
# it has its properties. Each test without a slot of its own takes a "processors" slot, which counts in
# the plain add_test ones too; each test with a realtime slot runs at the normal priority.
function(_kd_tests_take_processors)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} RESOURCE_GROUPS groups)
    if(NOT groups)
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "processors:1")
    elseif(groups STREQUAL "realtime:1")
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "KD_TEST_NICE=0")
    endif()
  endforeach()
endfunction()

# kd_test_schedule(<name>): the test's COST from KD_TEST_COSTS, where it has one, and its slot: a
# realtime one for the tests of KD_WAITING_TESTS, a processors one for the others (at the end of the
# folder).
function(kd_test_schedule name)
  list(FIND KD_TEST_COSTS ${name} at)
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET KD_TEST_COSTS ${at} cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
  if(name IN_LIST KD_WAITING_TESTS)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "realtime:1")
  endif()
  get_property(deferred DIRECTORY PROPERTY KD_TESTS_TAKE_PROCESSORS)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY KD_TESTS_TAKE_PROCESSORS ON)
    cmake_language(DEFER CALL _kd_tests_take_processors)
  endif()
endfunction()

# kd_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <seconds>] [PROGRAM <program>]
#             [EXCLUDING <test name patterns...>])
# One GoogleTest executable per module; every test runs headless, on a 1920 x 1080 offscreen screen,
# with its own HOME, XDG and temporary folders so that settings and caches of the developer are never
# touched. Every test reuses the one precompiled header of kd_test_pch (tests/CMakeLists.txt): GoogleTest,
# GoogleMock and the Qt modules are parsed once for the whole suite. A precompiled header only serves
# compilations with the same flags, so the tests take the same definitions and options as that target.
#
# With PROGRAM the sources join that executable, shared by the small tests of an area, instead of
# making one of their own: each executable costs a link and, in every batch, a load of the 300 MB
# precompiled header. ctest still runs <name> as a process of its own, with a filter of the suites
# its sources define, so each keeps its fresh HOME. Definitions and link-time stand-ins then apply
# to the whole program: a test that needs its own keeps its own executable.
#
# EXCLUDING leaves the tests whose full names match those GoogleTest patterns out of <name>'s entry,
# for a second entry that runs them elsewhere (kd_test_command's MATCHING).
function(kd_add_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT;PROGRAM" "SOURCES;LIBS;EXCLUDING" ${ARGN})
  list(JOIN ARG_EXCLUDING ":" excluded)
  if(ARG_PROGRAM)
    set(program ${ARG_PROGRAM})
    if(NOT TARGET ${program})
      _kd_add_test_executable(${program})
    endif()
    set(sources "")
    get_target_property(program_dir ${program} SOURCE_DIR)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(absolute "${source}" ABSOLUTE)
      list(APPEND sources "${absolute}")
      # A source listed in another folder than the program's: kd_unity_exclude names it by the folder
      # that lists it, and the program's folder must hear of it too.
      if(NOT program_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
        string(MD5 key "${absolute}")
        set_property(GLOBAL PROPERTY KD_TEST_PROGRAM_DIR_${key} "${program_dir}")
      endif()
    endforeach()
    target_sources(${program} PRIVATE ${sources})
    target_link_libraries(${program} PRIVATE ${ARG_LIBS})
    _kd_test_suites(suites ${sources})
    if(NOT suites)
      message(FATAL_ERROR "${target}: its sources define no test suite")
    endif()
    get_property(taken GLOBAL PROPERTY KD_TEST_SUITES_OF_${program})
    foreach(suite IN LISTS suites)
      if(suite IN_LIST taken)
        message(FATAL_ERROR "${target}: the suite ${suite} is already in ${program}; give it a name of its own")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KD_TEST_SUITES_OF_${program} ${suites})
    set(filter "")
    foreach(suite IN LISTS suites)
      list(APPEND filter "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN filter ":" filter)
    set_property(GLOBAL PROPERTY KD_TEST_SUITES_OF_TEST_${target} ${suites})
    if(excluded)
      string(APPEND filter "-${excluded}")
    endif()
    set_property(GLOBAL PROPERTY KD_TEST_PROGRAM_OF_${target} ${program})
    set_property(GLOBAL PROPERTY KD_TEST_FILTER_OF_${target} "--gtest_filter=${filter}")
    add_test(NAME ${target} COMMAND ${program} "--gtest_filter=${filter}")
  else()
    _kd_add_test_executable(${target})
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    if(excluded)
      add_test(NAME ${target} COMMAND ${target} "--gtest_filter=-${excluded}")
    else()
      add_test(NAME ${target} COMMAND ${target})
    endif()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${target} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/offscreen_screen.json;KD_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;KD_TEST_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}")
  kd_test_schedule(${target})
endfunction()

# kd_test_command(<name> <variable> [MATCHING <test name patterns...>] [SUITES <suites...>]): the
# program and arguments that run the test <name> of kd_add_test, for a second ctest entry of the same
# tests (under an X server, say). MATCHING runs only those of its tests whose full names ("Suite.Test")
# match one of the patterns, each a GoogleTest pattern: a word between stars (*Dialog*) is found in the
# suite's name or the test's; any other pattern is matched against the test's name alone. SUITES runs
# only those of its suites.
function(kd_test_command target variable)
  cmake_parse_arguments(ARG "" "" "MATCHING;SUITES" ${ARGN})
  get_property(program GLOBAL PROPERTY KD_TEST_PROGRAM_OF_${target})
  if(ARG_SUITES)
    get_property(own GLOBAL PROPERTY KD_TEST_SUITES_OF_TEST_${target})
    set(filter "")
    foreach(suite IN LISTS ARG_SUITES)
      if(program AND NOT suite IN_LIST own)
        message(FATAL_ERROR "${target} has no suite ${suite}")
      endif()
      list(APPEND filter "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN filter ":" filter)
    if(program)
      set(${variable} "$<TARGET_FILE:${program}>" "--gtest_filter=${filter}" PARENT_SCOPE)
    else()
      set(${variable} "$<TARGET_FILE:${target}>" "--gtest_filter=${filter}" PARENT_SCOPE)
    endif()
  elseif(program AND ARG_MATCHING)
    # Only <name>'s own suites: a pattern alone would also pick tests of the program's other sources.
    get_property(suites GLOBAL PROPERTY KD_TEST_SUITES_OF_TEST_${target})
    set(filter "")
    foreach(suite IN LISTS suites)
      foreach(pattern IN LISTS ARG_MATCHING)
        set(tests "${pattern}")
        if(pattern MATCHES "^\\*([^*?:]+)\\*$")
          string(FIND "${suite}" "${CMAKE_MATCH_1}" at)
          if(at GREATER -1)
            set(tests "*")
          endif()
        endif()
        list(APPEND filter "${suite}.${tests}" "*/${suite}.${tests}")
      endforeach()
    endforeach()
    list(JOIN filter ":" filter)
    set(${variable} "$<TARGET_FILE:${program}>" "--gtest_filter=${filter}" PARENT_SCOPE)
  elseif(program)
    get_property(filter GLOBAL PROPERTY KD_TEST_FILTER_OF_${target})
    set(${variable} "$<TARGET_FILE:${program}>" "${filter}" PARENT_SCOPE)
  elseif(ARG_MATCHING)
    list(JOIN ARG_MATCHING ":" filter)
    set(${variable} "$<TARGET_FILE:${target}>" "--gtest_filter=${filter}" PARENT_SCOPE)
  else()
    set(${variable} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  endif()
endfunction()

function(_kd_add_test_executable target)
  add_executable(${target})
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS})
  target_link_libraries(${target} PRIVATE kd_testsupport GTest::gtest GTest::gmock)
  if(TARGET kd_test_pch)
    target_link_libraries(${target} PRIVATE kd_test_pch_flags)
    target_precompile_headers(${target} REUSE_FROM kd_test_pch)
    _kd_moc_without_pch(${target})
  endif()
  set_target_properties(${target} PROPERTIES KD_UNITY_BATCH_SIZE ${KD_TEST_UNITY_BATCH_SIZE})
  kd_unity_build(${target})
endfunction()

# _kd_test_suites(<variable> <sources...>): the names of the test suites the sources define.
function(_kd_test_suites variable)
  set(suites "")
  foreach(source IN LISTS ARGN)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    file(STRINGS "${source}" lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([A-Za-z0-9_]+,")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${variable} ${suites} PARENT_SCOPE)
endfunction()

# kd_add_test_fixture(<target> SOURCES <files...> [LIBS <targets...>])
# A test helper that several test programs use (media made by the ffmpeg tool, stand-in models, local
# servers), compiled once into a library of its own instead of once in every program that lists it.
# It is compiled with the tests' options; it has no moc output and no precompiled header (the tests'
# header is an executable's, which a library cannot reuse).
function(kd_add_test_fixture target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} kd_testsupport GTest::gtest PRIVATE kd_test_pch_flags)
endfunction()

# kd_add_bench(<target> SOURCES <files...> [LIBS <targets...>])
# Every benchmark links kd_bench_support (bench/support): the timing loop and the figure lines.
# Without KD_BUILD_ALL_BENCH it is left out of the default build; the form check
# (bench/CMakeLists.txt) puts the goal programs back in.
function(kd_add_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if(NOT KD_BUILD_ALL_BENCH)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_compile_options(${target} PRIVATE ${KD_WARNING_FLAGS} ${KD_BENCH_COMPILE_OPTIONS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kd_bench_support)
endfunction()
