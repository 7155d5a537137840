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

#define QR_HOST_PLACEHOLDER_FAMILY_graphics 0
#define QR_HOST_PLACEHOLDER_FAMILY_system 0
#define QR_HOST_PLACEHOLDER_FAMILY_audio 0
#define QR_HOST_PLACEHOLDER_FAMILY_vu0 0
#define QR_HOST_PLACEHOLDER_FAMILY_math 0
#define QR_HOST_PLACEHOLDER_FAMILY_gfx2 0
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

// The system entries defined over their subsystems' own interfaces (adapters.cpp): start-up,
// exit, the console text, the local time and the language page.
#define QR_HOST_ADAPTED_orve_system_initialise ~, 1
#define QR_HOST_ADAPTED_orve_system_start_services ~, 1
#define QR_HOST_ADAPTED_orve_system_exit ~, 1
#define QR_HOST_ADAPTED_orve_system_kputs ~, 1
#define QR_HOST_ADAPTED_orve_system_local_time ~, 1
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
// The I/O processor's entries (adapters.cpp).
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
