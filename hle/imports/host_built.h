// Which host functions of the import list are built, in one place (header only: the host's
// declarations and placeholders, the module test kit and the tests all read it).
//
// A family is either on placeholders (1 below: its host functions are the placeholders of
// placeholders.cpp, declared in host_functions.h) or built (0: its subsystem's header declares every
// host function under the import's name). Within a family on placeholders, single host functions
// may be built already, one line each ("~, 1"): BUILT when the subsystem's header declares it,
// ADAPTED when adapters.cpp defines it over the subsystem's own interface (declared in
// host_functions.h). An ADAPTED line may also stand in a built family.
//
// When a family is built: set its flag to 0 and delete its BUILT lines; the test
// Placeholders.FamiliesStillOnPlaceholders fails until that is done.
#pragma once

#include "game/platform/import_list.h"

#define QR_HOST_PLACEHOLDER_FAMILY_graphics 1
#define QR_HOST_PLACEHOLDER_FAMILY_system 0
#define QR_HOST_PLACEHOLDER_FAMILY_audio 0
#define QR_HOST_PLACEHOLDER_FAMILY_vu0 0
#define QR_HOST_PLACEHOLDER_FAMILY_math 0
#define QR_HOST_PLACEHOLDER_FAMILY_gfx2 1
#define QR_HOST_PLACEHOLDER_FAMILY_stream 0
#define QR_HOST_PLACEHOLDER_FAMILY_pads 0
#define QR_HOST_PLACEHOLDER_FAMILY_saves 0
#define QR_HOST_PLACEHOLDER_FAMILY_movie 0
#define QR_HOST_PLACEHOLDER_FAMILY_files 0
#define QR_HOST_PLACEHOLDER_FAMILY_io 0
#define QR_HOST_PLACEHOLDER_FAMILY_text 0
#define QR_HOST_PLACEHOLDER_FAMILY_disc 0
#define QR_HOST_PLACEHOLDER_FAMILY_time 0
#define QR_HOST_PLACEHOLDER_FAMILY_sound 0

#define QR_HOST_BUILT_orve_graphics_reset_devices ~, 1
#define QR_HOST_BUILT_orve_graphics_reset_path ~, 1
#define QR_HOST_BUILT_orve_graphics_wait_v_sync ~, 1
#define QR_HOST_BUILT_orve_graphics_is_pal_display ~, 1
#define QR_HOST_BUILT_orve_graphics_wait_idle ~, 1
#define QR_HOST_BUILT_orve_graphics_start_renderer ~, 1
#define QR_HOST_BUILT_orve_graphics_finish_renderer_start ~, 1
#define QR_HOST_BUILT_orve_graphics_move_display ~, 1
#define QR_HOST_BUILT_orve_graphics_set_up_render_target ~, 1
#define QR_HOST_BUILT_orve_graphics_present ~, 1
#define QR_HOST_BUILT_orve_graphics_present_from_interrupt ~, 1
#define QR_HOST_BUILT_orve_graphics_wait_sent ~, 1
#define QR_HOST_BUILT_orve_graphics_finish_frame ~, 1
#define QR_HOST_BUILT_orve_graphics_finish_scene ~, 1
#define QR_HOST_BUILT_orve_graphics_start_frame ~, 1
#define QR_HOST_BUILT_orve_graphics_use_helper_programs ~, 1
// The display page (hle/display/display_imports.h).
#define QR_HOST_BUILT_orve_graphics_display_setting_count ~, 1
#define QR_HOST_BUILT_orve_graphics_display_setting_label ~, 1
#define QR_HOST_BUILT_orve_graphics_display_setting_choices ~, 1
#define QR_HOST_BUILT_orve_graphics_display_setting_choice_label ~, 1
#define QR_HOST_BUILT_orve_graphics_display_setting_value ~, 1
#define QR_HOST_BUILT_orve_graphics_set_display_setting ~, 1
#define QR_HOST_BUILT_orve_graphics_widescreen_aspect ~, 1
// The on-screen text lines (hle/texts/texts.h).
#define QR_HOST_BUILT_orve_gfx2_platform_texts ~, 1
#define QR_HOST_BUILT_orve_gfx2_frame_reset ~, 1
#define QR_HOST_BUILT_orve_gfx2_texture_loaded ~, 1
#define QR_HOST_BUILT_orve_gfx2_texture_released ~, 1
// The model store (hle/gfx/model_parts.h).
#define QR_HOST_BUILT_orve_gfx2_model_loaded ~, 1
#define QR_HOST_BUILT_orve_gfx2_model_released ~, 1
#define QR_HOST_BUILT_orve_gfx2_resources_changed ~, 1
// The skin stores (hle/gfx/skins.h).
#define QR_HOST_BUILT_orve_gfx2_skin_loaded ~, 1
#define QR_HOST_BUILT_orve_gfx2_skin_released ~, 1
#define QR_HOST_BUILT_orve_gfx2_blend_skin_released ~, 1
#define QR_HOST_BUILT_orve_gfx2_text_item ~, 1
#define QR_HOST_BUILT_orve_gfx2_text_quads ~, 1
#define QR_HOST_BUILT_orve_graphics_draw_sprite ~, 1
#define QR_HOST_BUILT_orve_graphics_draw_turned_sprite ~, 1
#define QR_HOST_BUILT_orve_graphics_draw_strip ~, 1
#define QR_HOST_BUILT_orve_graphics_begin_screen_model ~, 1
#define QR_HOST_BUILT_orve_graphics_set_screen_model_material ~, 1
#define QR_HOST_BUILT_orve_graphics_set_screen_model_colour ~, 1
#define QR_HOST_BUILT_orve_graphics_add_screen_model_vertex ~, 1
#define QR_HOST_BUILT_orve_graphics_end_screen_model ~, 1
#define QR_HOST_BUILT_orve_graphics_delete_screen_model ~, 1
#define QR_HOST_BUILT_orve_graphics_draw_screen_model ~, 1
// Decals and particle blocks (hle/gfx/decals.h, hle/gfx/particle_blocks.h).
#define QR_HOST_BUILT_orve_graphics_init_particle_graphics ~, 1
#define QR_HOST_BUILT_orve_graphics_init_particle_block ~, 1
#define QR_HOST_BUILT_orve_graphics_end_particle_block ~, 1
#define QR_HOST_BUILT_orve_graphics_chain_particle_blocks ~, 1
#define QR_HOST_BUILT_orve_graphics_init_particle_render_table ~, 1
#define QR_HOST_BUILT_orve_graphics_write_particle_render_table ~, 1
#define QR_HOST_BUILT_orve_graphics_draw_particle_block ~, 1
#define QR_HOST_BUILT_orve_graphics_draw_distortion_block ~, 1
#define QR_HOST_BUILT_orve_graphics_load_decal_view ~, 1
#define QR_HOST_BUILT_orve_graphics_load_decal_type ~, 1
#define QR_HOST_BUILT_orve_graphics_draw_decals ~, 1
#define QR_HOST_BUILT_orve_graphics_init_decal_block ~, 1
#define QR_HOST_BUILT_orve_graphics_init_decal_uv_packet ~, 1
#define QR_HOST_BUILT_orve_graphics_age_decal ~, 1
#define QR_HOST_BUILT_orve_graphics_load_chunk_planes ~, 1
#define QR_HOST_BUILT_orve_graphics_load_portal_planes ~, 1
#define QR_HOST_BUILT_orve_graphics_load_culling_view ~, 1
#define QR_HOST_BUILT_orve_graphics_cull_load_link ~, 1
#define QR_HOST_BUILT_orve_graphics_cull_load_model ~, 1
#define QR_HOST_BUILT_orve_graphics_cull_test_box ~, 1
#define QR_HOST_BUILT_orve_graphics_cull_test_box_at ~, 1
#define QR_HOST_BUILT_orve_graphics_cull_result ~, 1
#define QR_HOST_BUILT_orve_graphics_cull_matrices ~, 1
#define QR_HOST_BUILT_orve_graphics_clip_box ~, 1
#define QR_HOST_BUILT_orve_graphics_clip_box_at ~, 1
#define QR_HOST_BUILT_orve_graphics_load_particle_view ~, 1
// The built-in tweaks (hle/mods/tweaks.h) and the cutscene skip table (hle/mods/cutscene_skip.h).
#define QR_HOST_ADAPTED_orve_system_initialise ~, 1
#define QR_HOST_ADAPTED_orve_system_start_services ~, 1
#define QR_HOST_ADAPTED_orve_system_exit ~, 1
#define QR_HOST_ADAPTED_orve_system_kputs ~, 1
#define QR_HOST_ADAPTED_orve_system_local_time ~, 1
// The language page (hle/language/table.h).
#define QR_HOST_ADAPTED_orve_system_language ~, 1
#define QR_HOST_ADAPTED_orve_system_language_text_bank ~, 1
#define QR_HOST_ADAPTED_orve_system_language_row_title ~, 1
#define QR_HOST_ADAPTED_orve_system_text_language_count ~, 1
#define QR_HOST_ADAPTED_orve_system_speech_language_count ~, 1
#define QR_HOST_ADAPTED_orve_system_text_language_selected ~, 1
#define QR_HOST_ADAPTED_orve_system_speech_language_selected ~, 1
#define QR_HOST_ADAPTED_orve_system_text_language_label ~, 1
#define QR_HOST_ADAPTED_orve_system_speech_language_label ~, 1
#define QR_HOST_ADAPTED_orve_system_set_text_language ~, 1
#define QR_HOST_ADAPTED_orve_system_set_speech_language ~, 1
// The language packs' two texts (hle/language/text_imports.h, with the text family).
// The test requests (hle/diag/test_requests.h).
#define QR_HOST_ADAPTED_orve_io_initialise ~, 1
#define QR_HOST_ADAPTED_orve_io_restart ~, 1
#define QR_HOST_ADAPTED_orve_io_load_driver ~, 1
#define QR_HOST_ADAPTED_orve_io_initialise_heap ~, 1
#define QR_HOST_ADAPTED_orve_io_allocate_heap ~, 1
#define QR_HOST_ADAPTED_orve_io_free_heap ~, 1

#define QR_HOST_SECOND(a, b, ...) b
#define QR_HOST_SECOND_(...) QR_HOST_SECOND(__VA_ARGS__)
// 1 when the host function `name` has a BUILT line, else 0.
#define QR_HOST_IS_BUILT(name) QR_HOST_SECOND_(QR_HOST_BUILT_##name, 0, ~)
// 1 when `name` has an ADAPTED line, else 0.
#define QR_HOST_IS_ADAPTED(name) QR_HOST_SECOND_(QR_HOST_ADAPTED_##name, 0, ~)
// 1 when `name` has a BUILT or an ADAPTED line, else 0.
#define QR_HOST_HAS_FUNCTION(name) QR_HOST_SECOND_(QR_HOST_BUILT_##name, QR_HOST_IS_ADAPTED(name), ~)

#define QR_HOST_NOT_0 1
#define QR_HOST_NOT_1 0
#define QR_HOST_NOT(bit) QR_IMPORT_CAT(QR_HOST_NOT_, bit)

// Rows that know their family: QR_HOST_FAMILY_ROWS(family, list, PREFIX) expands
// PREFIX0(use, crossing, result, name, parameter types...) for every line of a built family's list
// and PREFIX1(...) for every line of a family on placeholders.
#define QR_HOST_FAMILY_ROWS(family, list, PREFIX) \
  list(QR_IMPORT_CAT(PREFIX, QR_HOST_PLACEHOLDER_FAMILY_##family))

// 1 when the host function of a line exists, 0 when it is a placeholder: EXISTS0 for a line of a
// built family, EXISTS1 for one of a family on placeholders.
#define QR_HOST_EXISTS0(name) 1
#define QR_HOST_EXISTS1(name) QR_HOST_HAS_FUNCTION(name)
