// The import interface between the game module and the host, in one list: every host function the
// host defines an import entry for, by family, with its crossing rule and its parameter and result
// types as they cross (u32 for every 32-bit integer, bool, enum and guest address; f32; u64 for the
// one 64-bit result). The module declares its imports from this list (game/platform/imports.h); the
// host defines one entry per line (hle/imports/). Keep import names lower case.
//
// X(use, crossing, result, name, parameter types...)
//   use:      M  the module imports it (declared by game/platform/imports.h)
//             O  the module imports it, declared by another game/platform header (listed there)
//             H  host only: the module does not import it
//   crossing: C  the entry adds 1 to qr_seam_epoch; N  it does not (culling, clipping, placed
//   models)
#pragma once

// Holds the host interface as data: a family macro applies a caller-supplied macro X to its rows,
// so the module's declarations and the host's entries are generated from the same text and a
// changed row changes both. QR_IMPORT_FAMILIES sits one level above and hands F the family name
// with the list macro still unexpanded, for F to apply to an X of its own. The helpers at the end
// turn a row's types into a parameter list and a matching argument list by counting them and
// pasting the count onto a macro name. X has to accept rows that end at the name, with no types
// after it.
#define QR_IMPORTS_GRAPHICS(X)                                                     \
  X(H, C, void, orve_graphics_reset_devices)                                       \
  X(H, C, void, orve_graphics_reset_path)                                          \
  X(M, C, void, orve_graphics_wait_v_sync)                                         \
  X(M, C, u32, orve_graphics_is_pal_display)                                       \
  X(M, C, void, orve_graphics_wait_idle)                                           \
  X(M, C, void, orve_graphics_start_renderer, u32, u32)                            \
  X(M, C, void, orve_graphics_finish_renderer_start)                               \
  X(M, C, void, orve_graphics_move_display, u32)                                   \
  X(M, C, u32, orve_graphics_display_setting_count)                                \
  X(M, C, void, orve_graphics_display_setting_label, u32, u32, u32)                \
  X(M, C, u32, orve_graphics_display_setting_choices, u32)                         \
  X(M, C, void, orve_graphics_display_setting_choice_label, u32, u32, u32, u32)    \
  X(M, C, u32, orve_graphics_display_setting_value, u32)                           \
  X(M, C, void, orve_graphics_set_display_setting, u32, u32)                       \
  X(M, C, f32, orve_graphics_widescreen_aspect)                                    \
  X(M, C, void, orve_graphics_set_up_render_target, u32)                           \
  X(M, C, void, orve_graphics_present, u32)                                        \
  X(M, C, void, orve_graphics_present_from_interrupt, u32)                         \
  X(M, C, void, orve_graphics_wait_sent)                                           \
  X(M, C, void, orve_graphics_finish_frame)                                        \
  X(M, C, void, orve_graphics_finish_scene, u32)                                   \
  X(M, C, void, orve_graphics_start_frame, u32)                                    \
  X(M, C, void, orve_graphics_use_helper_programs, u32, u32)                       \
  X(M, C, void, orve_graphics_chain_particle_blocks, u32, u32)                     \
  X(M, C, void, orve_graphics_end_particle_block, u32)                             \
  X(M, C, void, orve_graphics_init_particle_block, u32, u32)                       \
  X(M, C, void, orve_graphics_init_particle_render_table, u32)                     \
  X(M, C, void, orve_graphics_init_particle_graphics)                              \
  X(M, C, void, orve_graphics_write_particle_render_table, u32, u32)               \
  X(M, C, void, orve_graphics_draw_particle_block, u32, u32, u32, u32, f32)        \
  X(M, C, void, orve_graphics_draw_distortion_block, u32, u32, u32, u32, f32, f32, f32) \
  X(M, C, void, orve_graphics_load_decal_view, u32, u32)                           \
  X(M, C, void, orve_graphics_load_decal_type, u32)                                \
  X(M, C, void, orve_graphics_draw_decals, u32)                                    \
  X(M, C, void, orve_graphics_init_decal_block, u32)                               \
  X(M, C, void, orve_graphics_init_decal_uv_packet, u32)                           \
  X(M, C, void, orve_graphics_age_decal, u32, u32, u32, u32)                       \
  X(M, N, void, orve_graphics_load_chunk_planes, u32)                              \
  X(M, N, void, orve_graphics_load_portal_planes, u32, u32)                        \
  X(M, N, void, orve_graphics_load_culling_view, u32, u32, u32)                    \
  X(M, N, void, orve_graphics_cull_load_link, u32, u32)                            \
  X(M, N, void, orve_graphics_cull_load_model, u32)                                \
  X(M, N, void, orve_graphics_cull_test_box, u32)                                  \
  X(M, N, void, orve_graphics_cull_test_box_at, u32, u32)                          \
  X(M, N, void, orve_graphics_cull_result, u32)                                    \
  X(M, N, void, orve_graphics_cull_matrices, u32, u32)                             \
  X(M, N, void, orve_graphics_clip_box, u32, u32, u32)                             \
  X(M, N, void, orve_graphics_clip_box_at, u32, u32, u32, u32)                     \
  X(M, N, void, orve_graphics_draw_placed_model, u32, u32, u32)                    \
  X(M, C, u32, orve_graphics_load_particle_view, u32, u32)                         \
  X(M, C, void, orve_graphics_draw_sprite, u32, u32, u32, u32)                     \
  X(M, C, void, orve_graphics_draw_turned_sprite, u32, u32, u32, u32)              \
  X(M, C, void, orve_graphics_draw_strip, u32, u32, u32, u32)                      \
  X(M, C, void, orve_graphics_draw_rigid_model, u32, u32, u32, u32)                \
  X(M, C, void, orve_graphics_draw_skin, u32, u32, u32, u32, u32, u32)             \
  X(M, C, void, orve_graphics_draw_blend_skin, u32, u32, u32, u32, u32, u32, u32, u32, u32) \
  X(M, C, void, orve_graphics_set_up_shadow_pass)                                  \
  X(M, C, void, orve_graphics_begin_shadows)                                       \
  X(M, C, void, orve_graphics_end_shadows)                                         \
  X(M, C, void, orve_graphics_draw_shadow_mesh, u32, u32, u32, u32)                \
  X(M, C, void, orve_graphics_begin_screen_model)                                  \
  X(M, C, void, orve_graphics_set_screen_model_material, u32)                      \
  X(M, C, void, orve_graphics_set_screen_model_colour, u32)                        \
  X(M, C, void, orve_graphics_add_screen_model_vertex, u32)                        \
  X(M, C, u32, orve_graphics_end_screen_model)                                     \
  X(M, C, void, orve_graphics_delete_screen_model, u32)                            \
  X(M, C, void, orve_graphics_draw_screen_model, u32, u32, u32, u32)

// The N rows are all in the graphics family, so a call through any row here moves qr_seam_epoch.
// Results are void or u32, and no row type can carry a string: the label, title and text rows
// return void, so their text can come back only through guest memory that the caller names in the
// u32 arguments. Keep // comments out of the rows: lines are spliced at the backslash before
// comments are removed, so one such comment would swallow the rows after it.
#define QR_IMPORTS_SYSTEM(X)                                                       \
  X(M, C, void, orve_system_initialise)                                            \
  X(M, C, void, orve_system_start_services)                                        \
  X(M, C, void, orve_system_exit, u32)                                             \
  X(M, C, u32, orve_system_language)                                               \
  X(M, C, u32, orve_system_text_language_count)                                    \
  X(M, C, u32, orve_system_text_language_selected)                                 \
  X(M, C, void, orve_system_text_language_label, u32, u32, u32)                    \
  X(M, C, void, orve_system_set_text_language, u32)                                \
  X(M, C, u32, orve_system_speech_language_count)                                  \
  X(M, C, u32, orve_system_speech_language_selected)                               \
  X(M, C, void, orve_system_speech_language_label, u32, u32, u32)                  \
  X(M, C, void, orve_system_set_speech_language, u32)                              \
  X(M, C, void, orve_system_language_row_title, u32, u32, u32)                     \
  X(M, C, u32, orve_system_language_text_bank)                                     \
  X(M, C, u32, orve_system_language_text_size, u32)                                \
  X(M, C, void, orve_system_language_text, u32, u32, u32)                          \
  X(M, C, u32, orve_system_mod_count)                                              \
  X(M, C, void, orve_system_mod_label, u32, u32, u32)                              \
  X(M, C, u32, orve_system_mod_enabled, u32)                                       \
  X(M, C, void, orve_system_set_mod_enabled, u32, u32)                             \
  X(M, C, u32, orve_system_mod_has_switch, u32)                                    \
  X(M, C, u32, orve_system_mod_page_rows, u32)                                     \
  X(M, C, void, orve_system_mod_page_label, u32, u32, u32)                         \
  X(M, C, void, orve_system_mod_page_row_label, u32, u32, u32, u32)                \
  X(M, C, u32, orve_system_mod_page_row_chosen, u32, u32)                          \
  X(M, C, void, orve_system_mod_warp_target, u32, u32, u32)                        \
  X(M, C, u32, orve_system_infinite_lives)                                         \
  X(M, C, u32, orve_system_slide_steering_fixed)                                   \
  X(M, C, u32, orve_system_invincible_to_explosions)                               \
  X(M, C, u32, orve_system_load_reads_done)                                        \
  X(M, C, u32, orve_system_cutscene_skippable, u32)                                \
  X(M, C, u32, orve_system_route_steps_reached)                                    \
  X(M, C, u32, orve_system_next_test_request, u32)                                 \
  X(M, C, void, orve_system_local_time, u32)                                       \
  X(M, C, void, orve_system_kputs, u32)

// No row here takes or returns f32, so volumes and pitches cross as 32-bit words; passing a float
// would convert it to an integer and lose its fraction. play_sound is the widest row with eight
// words, and since all eight have the same type the compiler cannot notice two swapped arguments.
// The lend and reclaim rows both return a word, unlike pause_all and resume_all, which report
// nothing.
#define QR_IMPORTS_AUDIO(X)                                                        \
  X(M, C, void, orve_audio_reset)                                                  \
  X(M, C, void, orve_audio_pause_all)                                              \
  X(M, C, void, orve_audio_resume_all)                                             \
  X(M, C, u32, orve_audio_lend_to_movie)                                           \
  X(M, C, u32, orve_audio_reclaim_from_movie)                                      \
  X(M, C, void, orve_audio_compact_sound_memory)                                   \
  X(M, C, void, orve_audio_set_group_volume, u32, u32, u32)                        \
  X(M, C, u32, orve_audio_set_voice_volume, u32, u32, u32)                         \
  X(M, C, u32, orve_audio_set_voice_pitch, u32, u32)                               \
  X(M, C, void, orve_audio_set_voice_reverb, u32, u32)                             \
  X(M, C, void, orve_audio_release_voice, u32, u32)                                \
  X(M, C, u32, orve_audio_is_voice_free, u32)                                      \
  X(M, C, void, orve_audio_set_reverb, u32, u32, u32, u32, u32, u32)               \
  X(M, C, void, orve_audio_clear_reverb, u32)                                      \
  X(M, C, void, orve_audio_set_reverb_volume, u32, u32, u32)                       \
  X(M, C, u32, orve_audio_reserve_sound_memory, u32)                               \
  X(M, C, void, orve_audio_sound_bank_loaded, u32)                                 \
  X(M, C, void, orve_audio_reserve_sounds, u32)                                    \
  X(M, C, void, orve_audio_release_sound, u32)                                     \
  X(M, C, u32, orve_audio_play_sound, u32, u32, u32, u32, u32, u32, u32, u32)      \
  X(M, C, u32, orve_audio_pitch_of_rate, u32)                                      \
  X(M, C, u32, orve_audio_channel_buffer_address, u32)                             \
  X(M, C, void, orve_audio_read_music, u32, u32, u32)                              \
  X(M, C, u32, orve_audio_stream_music, u32, u32, u32, u32, u32)                   \
  X(M, C, void, orve_audio_interleave_music, u32, u32)                             \
  X(M, C, void, orve_audio_add_music_channel, u32, u32, u32, u32)                  \
  X(M, C, void, orve_audio_set_music_end, u32, u32)                                \
  X(M, C, void, orve_audio_prepare_music, u32)                                     \
  X(M, C, u32, orve_audio_is_music_ready, u32)                                     \
  X(M, C, u32, orve_audio_play_music, u32)                                         \
  X(M, C, u32, orve_audio_is_music_playing, u32)                                   \
  X(M, C, void, orve_audio_stop_music, u32)

// Vectors and matrices cross as guest addresses, not by value, so nearly every row is void and
// leaves its result in memory or in the host; plane_through_triangle is the one that returns a
// word. The rows from make_vertex_differences to triangle_hull_support_range have the same
// parameter counts as the kernel forwarders in volume_planes.h: groups_range takes four words for
// groups, count, axis and output. The hull support pair depends on call order, because the range
// row names only an axis and an output and works on the differences the load row left behind.
#define QR_IMPORTS_VU0(X)                                                          \
  X(O, C, u32, orve_vu0_plane_through_triangle, u32, u32, u32, u32)                \
  X(M, C, void, orve_vu0_transform_by_rows, u32, u32, u32)                         \
  X(M, C, void, orve_vu0_invert_rigid, u32, u32)                                   \
  X(O, C, void, orve_vu0_invert_rigid_in_place, u32)                               \
  X(M, C, void, orve_vu0_triangle_bounds, u32, u32, u32, u32)                      \
  X(M, C, void, orve_vu0_points_box, u32, u32, u32)                                \
  X(M, C, void, orve_vu0_start_triangle_edge_tests, u32, u32, u32, u32)            \
  X(M, C, void, orve_vu0_finish_triangle_edge_tests, u32)                          \
  X(M, C, void, orve_vu0_make_vertex_differences, u32)                             \
  X(M, C, void, orve_vu0_group_points, u32, u32)                                   \
  X(M, C, void, orve_vu0_groups_range, u32, u32, u32, u32)                         \
  X(M, C, void, orve_vu0_sixteen_groups_range, u32, u32, u32)                      \
  X(M, C, void, orve_vu0_load_triangle_hull_support, u32, u32)                     \
  X(M, C, void, orve_vu0_triangle_hull_support_range, u32, u32)                    \
  X(M, C, void, orve_vu0_get_bbox, u32, u32, u32, u32)                             \
  X(O, C, void, orve_vu0_init_identity_matrix, u32)                                \
  X(O, C, void, orve_vu0_multiply_matrices, u32, u32, u32)                         \
  X(O, C, void, orve_vu0_transform_point, u32, u32, u32)                           \
  X(O, C, void, orve_vu0_matrix_from_rotation, u32, u32)                           \
  X(O, C, void, orve_vu0_multiply_rotations, u32, u32, u32)                        \
  X(O, C, void, orve_vu0_rotate_vector, u32, u32, u32)

/* orve_math_sin_cos crosses as (destination, a, b): the order the game's callers and the math
   library's host function use. */
#define QR_IMPORTS_MATH(X)                                                         \
  X(O, C, void, orve_math_sin_cos, u32, f32, f32)                                  \
  X(M, C, f32, orve_math_max, f32, f32)                                            \
  X(H, C, f32, orve_math_min, f32, f32)                                            \
  X(M, C, void, orve_math_slerp_rotations, u32, u32, f32, u32)                     \
  X(M, C, void, orve_math_euler_rotation, u32, u32, u32, u32, u32, u32)            \
  X(M, C, void, orve_math_turn_rotation, u32, u32)                                 \
  X(M, C, void, orve_math_lerp, u32, u32, f32, u32)                                \
  X(M, C, void, orve_math_joint_matrix, u32, u32, u32, u32, u32, u32)              \
  X(M, C, void, orve_math_multiply_by_parent, u32, u32, u32)                       \
  X(M, C, f32, orve_math_view_distance, u32, u32)                                  \
  X(M, C, u32, orve_math_particle_block_view, u32, u32, u32, u32, u32, f32, u32, u32) \
  X(O, C, f32, orve_math_divide_by_square_root, f32, f32)                          \
  X(M, C, void, orve_math_set_ray, u32, u32)                                       \
  X(M, C, void, orve_math_start_ray_triangle, u32, u32)                            \
  X(M, C, u32, orve_math_finish_ray_triangle, u32)

// Positions of the f32 parameters matter: text_item is (u32, f32, f32, u32), so its floats are the
// second and third arguments. The released rows take a single word, while the loaded rows take
// four or six. Only texture_loaded and platform_texts return a value; model_loaded and skin_loaded
// are void, so a caller learns nothing from their return.
#define QR_IMPORTS_GFX2(X)                                                         \
  X(M, C, u32, orve_gfx2_texture_loaded, u32, u32, u32, u32)                       \
  X(M, C, void, orve_gfx2_texture_released, u32)                                   \
  X(M, C, void, orve_gfx2_frame_reset, u32)                                        \
  X(M, C, void, orve_gfx2_text_quads, u32, u32, u32)                               \
  X(M, C, void, orve_gfx2_text_item, u32, f32, f32, u32)                           \
  X(M, C, void, orve_gfx2_model_loaded, u32, u32, u32, u32, u32, u32)              \
  X(M, C, void, orve_gfx2_model_released, u32)                                     \
  X(M, C, void, orve_gfx2_draw_sky, u32, u32, u32)                                 \
  X(M, C, void, orve_gfx2_skin_loaded, u32, u32, u32, u32, u32, u32)               \
  X(M, C, void, orve_gfx2_skin_released, u32)                                      \
  X(M, C, void, orve_gfx2_blend_skin_released, u32)                                \
  X(M, C, u32, orve_gfx2_platform_texts, u32, u32)                                 \
  X(M, C, void, orve_gfx2_resources_changed)

// read and read_sound_bank have identical types, five words and no result, so using one name for
// the other compiles without a warning. Neither returns a status; progress has to be asked for
// separately, through the rows that do return a word, such as is_reading and wait. Handles, sizes
// and addresses are all plain u32 here, and the compiler does not tell them apart.
#define QR_IMPORTS_STREAM(X)                                                       \
  X(M, C, u32, orve_stream_initialise, u32, u32)                                   \
  X(M, C, u32, orve_stream_update)                                                 \
  X(M, C, u32, orve_stream_get_state)                                              \
  X(M, C, void, orve_stream_attach_buffer, u32, u32, u32, u32)                     \
  X(M, C, void, orve_stream_detach_buffer, u32)                                    \
  X(M, C, u32, orve_stream_free_buffer_memory)                                     \
  X(M, C, u32, orve_stream_open_file, u32)                                         \
  X(M, C, u32, orve_stream_file_size)                                              \
  X(M, C, void, orve_stream_close_file, u32)                                       \
  X(M, C, void, orve_stream_read, u32, u32, u32, u32, u32)                         \
  X(M, C, void, orve_stream_read_sound_bank, u32, u32, u32, u32, u32)              \
  X(M, C, u32, orve_stream_is_reading, u32)                                        \
  X(M, C, u32, orve_stream_wait, u32)

// Apart from the host-only initialise row, every row takes at least two words and returns one.
// Signed results keep their bit pattern when they cross as u32: -1 arrives as 4294967295, so a
// caller that tests for a negative value must convert the word back to s32 first, as an unsigned
// word is never below zero.
#define QR_IMPORTS_PADS(X)                                                         \
  X(H, C, u32, orve_pads_initialise)                                               \
  X(M, C, u32, orve_pads_open, u32, u32, u32)                                      \
  X(M, C, u32, orve_pads_close, u32, u32)                                          \
  X(M, C, u32, orve_pads_read, u32, u32, u32)                                      \
  X(M, C, u32, orve_pads_get_state, u32, u32)                                      \
  X(M, C, u32, orve_pads_get_request_state, u32, u32)                              \
  X(M, C, u32, orve_pads_info_mode, u32, u32, u32, u32)                            \
  X(M, C, u32, orve_pads_set_main_mode, u32, u32, u32, u32)                        \
  X(M, C, u32, orve_pads_info_actuator, u32, u32, u32, u32)                        \
  X(M, C, u32, orve_pads_set_actuator_align, u32, u32, u32)                        \
  X(M, C, u32, orve_pads_set_actuator_direct, u32, u32, u32)                       \
  X(M, C, u32, orve_pads_info_pressure_mode, u32, u32)                             \
  X(M, C, u32, orve_pads_enter_pressure_mode, u32, u32)

// find_file, write and read share one shape of six words and a word result, so only the name
// separates a read from a write at the call site. get_result is the single void row: whatever it
// reports has to go through the addresses it is given, and its two arguments must not be mistaken
// for values to be returned.
#define QR_IMPORTS_SAVES(X)                                                        \
  X(M, C, u32, orve_saves_initialise, u32, u32)                                    \
  X(M, C, u32, orve_saves_update, u32, u32, u32)                                   \
  X(M, C, void, orve_saves_get_result, u32, u32)                                   \
  X(M, C, u32, orve_saves_format, u32, u32)                                        \
  X(M, C, u32, orve_saves_create_save, u32, u32, u32)                              \
  X(M, C, u32, orve_saves_measure_save, u32, u32, u32, u32)                        \
  X(M, C, u32, orve_saves_find_file, u32, u32, u32, u32, u32, u32)                 \
  X(M, C, u32, orve_saves_write, u32, u32, u32, u32, u32, u32)                     \
  X(M, C, u32, orve_saves_read, u32, u32, u32, u32, u32, u32)                      \
  X(M, C, u32, orve_saves_file_kilobytes, u32)                                     \
  X(M, C, u32, orve_saves_save_bytes, u32, u32)

// Every row starts with a u32, and construct takes nothing else. start_sound has the family's only
// f32, in second place, so the host entry must take a float there and not its bit pattern in an
// integer. open and step are the two rows with a result; the others give the caller nothing to
// test.
#define QR_IMPORTS_MOVIE(X)                                                        \
  X(M, C, void, orve_movie_construct, u32)                                         \
  X(M, C, void, orve_movie_begin_presenting, u32, u32)                             \
  X(M, C, u32, orve_movie_open, u32, u32, u32, u32, u32)                           \
  X(M, C, void, orve_movie_start_sound, u32, f32)                                  \
  X(M, C, u32, orve_movie_step, u32)                                               \
  X(M, C, void, orve_movie_wait_frame, u32)                                        \
  X(M, C, void, orve_movie_queue_picture, u32)                                     \
  X(M, C, void, orve_movie_draw, u32, u32, u32, u32, u32)                          \
  X(M, C, void, orve_movie_close, u32)

// The reset row is marked H, so the module gets no declaration for it and a call from game code
// would not compile. The other five return a word. read and write have the same types, and seek
// has only 32-bit parameters, so an offset passed to it cannot exceed 32 bits.
#define QR_IMPORTS_FILES(X)                                                        \
  X(H, C, void, orve_files_reset)                                                  \
  X(M, C, u32, orve_files_open, u32, u32)                                          \
  X(M, C, u32, orve_files_close, u32)                                              \
  X(M, C, u32, orve_files_read, u32, u32, u32)                                     \
  X(M, C, u32, orve_files_write, u32, u32, u32)                                    \
  X(M, C, u32, orve_files_seek, u32, u32, u32)

// Every row is host only. The family still belongs in QR_IMPORT_FAMILIES because the host defines
// an entry for each row; on the module's side an X that skips H rows produces nothing from it.
// Changing a row to M would make the module import it, with the types written here.
#define QR_IMPORTS_IO(X)                                                           \
  X(H, C, void, orve_io_initialise)                                                \
  X(H, C, void, orve_io_restart, u32)                                              \
  X(H, C, u32, orve_io_load_driver, u32)                                           \
  X(H, C, void, orve_io_initialise_heap)                                           \
  X(H, C, u32, orve_io_allocate_heap, u32)                                         \
  X(H, C, u32, orve_io_free_heap, u32)

// font_size and font_read are separate rows because a row returns at most one word: a size fits in
// the result, while bulk data has to go through memory. shaped is the only row without a result.
// direction, font_size and diag end at the name and so use the zero-parameter helpers.
#define QR_IMPORTS_TEXT(X)                                                         \
  X(M, C, u32, orve_text_direction)                                                \
  X(M, C, u32, orve_text_font_size)                                                \
  X(M, C, u32, orve_text_font_read, u32, u32)                                      \
  X(M, C, u32, orve_text_diag)                                                     \
  X(M, C, void, orve_text_shaped, u32)

// Host only throughout, like the io family, so no declaration reaches the module. All three rows
// return a word, and only set_media takes an argument.
#define QR_IMPORTS_DISC(X)                                                         \
  X(H, C, u32, orve_disc_initialise)                                               \
  X(H, C, u32, orve_disc_set_media, u32)                                           \
  X(H, C, u32, orve_disc_wait_ready)

// ticks is the only u64 in the whole list. A 32-bit result would wrap after 4294967296 ticks;
// callers that store this one in a u32 bring that wrap back, so keep differences in 64 bits until
// they are known to be small.
#define QR_IMPORTS_TIME(X)                                                         \
  X(M, C, void, orve_time_initialise)                                              \
  X(M, C, u64, orve_time_ticks)

// A family of one row needs no trailing backslash. Adding a second row means adding one here,
// otherwise the macro ends after the first row and the new line is parsed as ordinary code.
#define QR_IMPORTS_SOUND(X)                                                        \
  X(H, C, void, orve_sound_initialise_remote)

// Every family in the order of the host's list: F(family name, its list macro).
#define QR_IMPORT_FAMILIES(F)                                                      \
  F(graphics, QR_IMPORTS_GRAPHICS) F(system, QR_IMPORTS_SYSTEM) F(audio, QR_IMPORTS_AUDIO) \
  F(vu0, QR_IMPORTS_VU0) F(math, QR_IMPORTS_MATH) F(gfx2, QR_IMPORTS_GFX2)          \
  F(stream, QR_IMPORTS_STREAM) F(pads, QR_IMPORTS_PADS) F(saves, QR_IMPORTS_SAVES)   \
  F(movie, QR_IMPORTS_MOVIE) F(files, QR_IMPORTS_FILES) F(io, QR_IMPORTS_IO)         \
  F(text, QR_IMPORTS_TEXT) F(disc, QR_IMPORTS_DISC) F(time, QR_IMPORTS_TIME)         \
  F(sound, QR_IMPORTS_SOUND)

// Parameter lists from the types: QR_IMPORT_PARAMS(u32, f32) gives "u32 p0, f32 p1" and
// QR_IMPORT_ARGS(u32, f32) gives "p0, p1" (up to 9 parameters).
#define QR_IMPORT_NARG(...) QR_IMPORT_NARG_(__VA_OPT__(__VA_ARGS__, ) 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
// Picks the tenth argument, which is the count because the types push the countdown to the right.
// For (u32, f32) the first nine are u32, f32, 9, 8, 7, 6, 5, 4, 3 and n is 2. For an empty list
// __VA_OPT__ also drops the comma, so the nine are 9 to 1 and n is 0; with the comma left in, an
// empty first argument would make it 1. Ten types would make n the tenth type itself, and the
// paste would then name a macro that does not exist.
#define QR_IMPORT_NARG_(_1, _2, _3, _4, _5, _6, _7, _8, _9, n, ...) n
// The extra step lets the arguments expand before they are pasted. An operand of ## is not
// expanded, so pasting directly would join QR_IMPORT_P to the word QR_IMPORT_NARG instead of to
// the count.
#define QR_IMPORT_CAT(a, b) QR_IMPORT_CAT_(a, b)
// Does the actual paste; by now b is a digit, so QR_IMPORT_P and 2 become QR_IMPORT_P2.
#define QR_IMPORT_CAT_(a, b) a##b
// The paste leaves a macro name followed by the bracketed types, and the rescan then calls it:
// (u32, f32) becomes QR_IMPORT_P2(u32, f32). Leave the list empty for no parameters; writing void
// would count as one type and give "void p0", which is not valid C++.
#define QR_IMPORT_PARAMS(...) QR_IMPORT_CAT(QR_IMPORT_P, QR_IMPORT_NARG(__VA_ARGS__))(__VA_ARGS__)
// Uses the same count as QR_IMPORT_PARAMS, so the two lists made from one row always have equal
// length and a wrapper can pass its own parameters on by name.
#define QR_IMPORT_ARGS(...) QR_IMPORT_CAT(QR_IMPORT_A, QR_IMPORT_NARG(__VA_ARGS__))(__VA_ARGS__)
// Expands to nothing, so a row without types gets an empty pair of brackets from whoever writes
// them.
#define QR_IMPORT_P0()
// The name is placed after the type, which works for u32, f32 and plain pointers but not for array
// or function pointer types, whose name belongs inside the declarator. A type containing a
// top-level comma would be counted as two.
#define QR_IMPORT_P1(a) a p0
#define QR_IMPORT_P2(a, b) a p0, b p1
// Types keep their row order: orve_math_sin_cos gives "u32 p0, f32 p1, f32 p2".
#define QR_IMPORT_P3(a, b, c) a p0, b p1, c p2
// Mixed types show why each position has its own type: orve_math_lerp becomes "u32 p0, u32 p1, f32
// p2, u32 p3", with the float third.
#define QR_IMPORT_P4(a, b, c, d) a p0, b p1, c p2, d p3
#define QR_IMPORT_P5(a, b, c, d, e) a p0, b p1, c p2, d p3, e p4
#define QR_IMPORT_P6(a, b, c, d, e, f) a p0, b p1, c p2, d p3, e p4, f p5
// Used by a single row, draw_distortion_block, where p0 to p3 are u32 and p4 to p6 are f32.
#define QR_IMPORT_P7(a, b, c, d, e, f, g) a p0, b p1, c p2, d p3, e p4, f p5, g p6
#define QR_IMPORT_P8(a, b, c, d, e, f, g, h) a p0, b p1, c p2, d p3, e p4, f p5, g p6, h p7
// The upper limit, reached by draw_blend_skin alone. A row with ten types needs a new macro here
// and in the A set, a tenth placeholder before n in QR_IMPORT_NARG_, and a 10 at the head of the
// countdown.
#define QR_IMPORT_P9(a, b, c, d, e, f, g, h, i) a p0, b p1, c p2, d p3, e p4, f p5, g p6, h p7, i p8
// Must exist even though it is empty: without it the name would stay in the expansion of a row
// with no types as an unknown identifier.
#define QR_IMPORT_A0()
// The type is accepted and dropped, since an argument list needs only names; u32 and f32 both give
// p0.
#define QR_IMPORT_A1(a) p0
#define QR_IMPORT_A2(a, b) p0, p1
// The names must match those of the P macro with the same number. Renaming a parameter in one set
// only would leave a wrapper's body using a name that its signature does not declare.
#define QR_IMPORT_A3(a, b, c) p0, p1, p2
#define QR_IMPORT_A4(a, b, c, d) p0, p1, p2, p3
#define QR_IMPORT_A5(a, b, c, d, e) p0, p1, p2, p3, p4
#define QR_IMPORT_A6(a, b, c, d, e, f) p0, p1, p2, p3, p4, p5
#define QR_IMPORT_A7(a, b, c, d, e, f, g) p0, p1, p2, p3, p4, p5, p6
#define QR_IMPORT_A8(a, b, c, d, e, f, g, h) p0, p1, p2, p3, p4, p5, p6, p7
// Bounded by the same nine placeholders as the P set, so both sets have to grow together.
#define QR_IMPORT_A9(a, b, c, d, e, f, g, h, i) p0, p1, p2, p3, p4, p5, p6, p7, p8
