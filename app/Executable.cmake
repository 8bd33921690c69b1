# The editor program. Its start-up steps that need the feature libraries live in kd_startup, so that
# the tests can link them; main.cpp itself is only the sequence.
kd_add_library(kd_startup
  SOURCES
    app/built_in_parts.cpp app/built_in_parts.h
    app/startup_checks.cpp app/startup_checks.h
    app/startup_steps.cpp
    app/startup_steps.h
    app/test_model_table.cpp app/test_model_table.h
  LIBS kd_app kd_render kd_effects kd_audio kd_smart kd_cutout kd_speech kd_voice kd_playback kd_update kd_update_ui kd_plugins kd_ui
)

qt_add_executable(kadrelino app/main.cpp)
target_compile_options(kadrelino PRIVATE ${KD_WARNING_FLAGS} ${KD_GLUE_COMPILE_OPTIONS})
target_link_libraries(kadrelino PRIVATE kd_startup)
# The recordings and music of the sound library, made at build time.
target_link_libraries(kadrelino PRIVATE kd_sound_assets)
