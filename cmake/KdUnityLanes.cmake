# The unity lanes: a target batches its sources of each lane apart, lane 0 (every source not listed
# here) first. No two sources of one lane define the same file-local name (in an anonymous namespace,
# static, or a namespace-scope constant), which in one batch would be a redefinition or, worse, a
# quietly different overload, and at most one using-directive reaches through a lane's batches.
# Written by `python3 scripts/unity_clashes.py build/ci --write` after adding sources.
kd_unity_lane(kd_ai_tools 1
  ai/tools/picture_tools.cpp
  ai/tools/speed_tools.cpp
)
kd_unity_lane(kd_audio_tests 1
  tests/audio/pitch_and_voice_test.cpp
  tests/audio/tempo_match_features_test.cpp
)
kd_unity_lane(kd_audio_tests 2
  tests/audio/time_stretcher_test.cpp
)
kd_unity_lane(kd_captions_tests 1
  tests/captions/caption_drawing_test.cpp
  tests/captions/ui/dialogs/auto_captions_job_test.cpp
)
kd_unity_lane(kd_captions_tests 2
  tests/captions/caption_word_timing_test.cpp
)
kd_unity_lane(kd_captions_tests 3
  tests/captions/subtitle_file_ffmpeg_test.cpp
)
kd_unity_lane(kd_captions_tests 4
  tests/captions/subtitle_file_test.cpp
)
kd_unity_lane(kd_captions_tests 5
  tests/captions/subtitle_text_edit_test.cpp
)
kd_unity_lane(kd_captions_tests 6
  tests/captions/unsure_words_test.cpp
)
kd_unity_lane(kd_effects 1
  render/effects/core_effects.cpp
  render/effects/packs/cracked_screen.cpp
  render/effects/packs/pack1_light.cpp
  render/effects/packs/pack2_looks.cpp
  render/effects/packs/security_lens.cpp
)
kd_unity_lane(kd_effects 2
  render/effects/packs/effect_pack4.cpp
  render/effects/packs/pack1_looks.cpp
  render/effects/packs/underwater_dirt.cpp
  render/effects/weather_effects.cpp
)
kd_unity_lane(kd_effects 3
  render/effects/packs/pack1_weather.cpp
  render/effects/packs/pack2_xray.cpp
  render/effects/stylize_effects.cpp
)
kd_unity_lane(kd_export 1
  export/encoder_picture.cpp
  export/export_pass.cpp
  export/smart/h264_parameter_sets.cpp
)
kd_unity_lane(kd_export 2
  export/export_placement.cpp
  export/smart/smart_splice.cpp
)
kd_unity_lane(kd_export 3
  export/export_preflight.cpp
)
kd_unity_lane(kd_export 4
  export/gif_export.cpp
)
kd_unity_lane(kd_export_files 1
  export/ui/files/project_collection_plan.cpp
)
kd_unity_lane(kd_export_ui 1
  export/ui/export_run_dialog.cpp
)
kd_unity_lane(kd_media_tests 1
  tests/media/waveform_cache_test.cpp
)
kd_unity_lane(kd_ml_ui 1
  ml/ui/transcript_panel_commands.cpp
)
kd_unity_lane(kd_model_io 1
  model/io/clip_parts_json.cpp
)
kd_unity_lane(kd_model_io 2
  model/io/project_json.cpp
)
kd_unity_lane(kd_model_io 3
  model/io/sequence_json.cpp
)
kd_unity_lane(kd_model_io 4
  model/io/style_json.cpp
)
kd_unity_lane(kd_model_ops 1
  model/ops/follow_retimed_clip.cpp
  model/ops/paste_clips.cpp
)
kd_unity_lane(kd_model_ops 2
  model/ops/freeze_frame.cpp
)
kd_unity_lane(kd_model_ops 3
  model/ops/transitions.cpp
)
kd_unity_lane(kd_model_ops_tests 1
  tests/model/ops/freeze_frame_test.cpp
  tests/model/ops/template_placeholders_test.cpp
  tests/model/ops/trim_to_playhead_test.cpp
)
kd_unity_lane(kd_model_ops_tests 2
  tests/model/ops/roll_slide_test.cpp
)
kd_unity_lane(kd_model_tests 1
  tests/model/document/project_document_test.cpp
  tests/model/io/project_opening_test.cpp
  tests/model/subtitle_track_test.cpp
  tests/model/time_base_test.cpp
)
kd_unity_lane(kd_model_tests 2
  tests/model/track_test.cpp
)
kd_unity_lane(kd_playback 1
  playback/timeline_audio.cpp
)
kd_unity_lane(kd_playback_tests 1
  tests/playback/viewer/scopes_panel_test.cpp
)
kd_unity_lane(kd_render 1
  render/layer_drawing.cpp
  render/titles/elements/highlight_frame_painters.cpp
  render/titles/elements/highlight_reaction_painters.cpp
  render/titles/elements/highlight_shape_painters.cpp
  render/titles/letter_poses.cpp
  render/titles/title_catalogue.cpp
  render/titles/title_rendering.cpp
  render/transitions/classic_kernels.cpp
)
kd_unity_lane(kd_render 2
  render/titles/title_catalogue_rows.cpp
  render/titles/title_catalogue_styled_rows.cpp
  render/titles/title_layout.cpp
  render/transitions/classic_shapes.cpp
)
kd_unity_lane(kd_render 3
  render/transitions/classic_turns.cpp
)
kd_unity_lane(kd_render 4
  render/transitions/glow_transitions.cpp
)
kd_unity_lane(kd_render 5
  render/transitions/impact_cartoon.cpp
)
kd_unity_lane(kd_render 6
  render/transitions/impact_pieces.cpp
)
kd_unity_lane(kd_render 7
  render/transitions/impact_transitions.cpp
)
kd_unity_lane(kd_render 8
  render/transitions/kernel_transitions.cpp
)
kd_unity_lane(kd_render 9
  render/transitions/painter_transitions.cpp
)
kd_unity_lane(kd_render 10
  render/transitions/pattern_transitions.cpp
)
kd_unity_lane(kd_render 11
  render/transitions/warp_shapes.cpp
)
kd_unity_lane(kd_render 12
  render/transitions/warp_transitions.cpp
)
kd_unity_lane(kd_render_tests 1
  tests/render/frame_compositor_test.cpp
  tests/render/titles/highlight_elements_test.cpp
)
kd_unity_lane(kd_smart 1
  smart/speaker_turns.cpp
)
kd_unity_lane(kd_smart_tests 1
  tests/smart/motion/stabilize_effect_test.cpp
  tests/smart/suggestions_test.cpp
)
kd_unity_lane(kd_sound_catalogue 1
  ui/library/sounds/synth_sweeps.cpp
)
kd_unity_lane(kd_speech 1
  ml/speech/word_cleanup.cpp
)
kd_unity_lane(kd_ui 1
  ui/main_window_attributes.cpp
)
kd_unity_lane(kd_ui_editors 1
  ui/editors/transition_inspector.cpp
)
kd_unity_lane(kd_ui_kit 1
  ui/kit/prompt_seam.cpp
)
kd_unity_lane(kd_ui_library 1
  ui/library/effects_browser.cpp
  ui/library/media_card_delegate.cpp
)
kd_unity_lane(kd_ui_library 2
  ui/library/preview_library.cpp
)
kd_unity_lane(kd_ui_parts_tests 1
  tests/ui/timeline/timeline_items_test.cpp
)
kd_unity_lane(kd_ui_parts_tests 2
  tests/ui/timeline/timeline_preview_test.cpp
)
kd_unity_lane(kd_ui_timeline 1
  ui/timeline/timeline_view_headers.cpp
  ui/timeline/timeline_view_menus.cpp
)
kd_unity_lane(kd_ui_timeline 2
  ui/timeline/timeline_view_mouse.cpp
  ui/timeline/timeline_view_paint.cpp
)
kd_unity_lane(test_ai_tools 1
  tests/ai/tools/clip_tools_test.cpp
)
kd_unity_lane(test_ai_tools 2
  tests/ai/tools/effect_undo_tools_test.cpp
)
kd_unity_lane(test_ai_tools 3
  tests/ai/tools/picture_title_tools_test.cpp
)
kd_unity_lane(test_ai_tools 4
  tests/ai/tools/range_tools_test.cpp
)
kd_unity_lane(test_ai_tools 5
  tests/ai/tools/transition_tools_test.cpp
)
kd_unity_lane(test_effects 1
  tests/render/effects/looks_test.cpp
  tests/render/effects/stylize_ffmpeg_test.cpp
)
kd_unity_lane(test_effects 2
  tests/render/effects/packs/pack1_test.cpp
  tests/render/effects/packs/pack4_test.cpp
)
kd_unity_lane(test_effects 3
  tests/render/effects/packs/pack2_pack3_test.cpp
)
kd_unity_lane(test_effects 4
  tests/render/effects/stylize_effects_test.cpp
)
kd_unity_lane(test_model_io 1
  tests/model/io/recovery_test.cpp
  tests/model/io/sequence_json_test.cpp
)
kd_unity_lane(test_render_transitions 1
  tests/render/transitions/kernel_transitions_test.cpp
)
kd_unity_lane(test_render_transitions 2
  tests/render/transitions/painter_transitions_test.cpp
)
kd_unity_lane(test_render_transitions 3
  tests/render/transitions/transition_renderer_test.cpp
)
kd_unity_lane(test_ui_inspector 1
  tests/ui/inspector/video_sections_test.cpp
)
kd_unity_lane(test_ui_library 1
  tests/ui/library/media_bin_panel_test.cpp
)
