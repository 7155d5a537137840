// The host functions behind the game module's imports, one per import entry, under the import's
// name in namespace qr. Families whose subsystem is built declare theirs in their own headers; the
// others are placeholders (placeholders.cpp), declared here from the import list.
#pragma once

#include "game/platform/import_list.h"
#include "game/platform/types.h"
#include "hle/clock/clock.h"       // time
#include "hle/disc/disc_imports.h"  // disc, files
#include "hle/load/load_accounting.h"  // orve_system_load_reads_done
#include "hle/math/vu0_matrices.h"  // the VU0 matrix imports
#include "hle/stream/stream_imports.h"  // stream

namespace qr {
using namespace qr::scalar;

// Host functions that are built although the rest of their family is not, one line each ("~, 1"):
// BUILT when the subsystem's header declares it under the import's name (no declaration here, no
// placeholder), ADAPTED when adapters.cpp defines it over the subsystem's own interface (declared
// here, no placeholder).
#define QR_HOST_BUILT_orve_system_load_reads_done ~, 1
#define QR_HOST_BUILT_orve_vu0_init_identity_matrix ~, 1
#define QR_HOST_BUILT_orve_vu0_transform_point ~, 1
#define QR_HOST_BUILT_orve_vu0_transform_by_rows ~, 1
#define QR_HOST_BUILT_orve_vu0_rotate_vector ~, 1
#define QR_HOST_BUILT_orve_vu0_multiply_matrices ~, 1
#define QR_HOST_BUILT_orve_vu0_multiply_rotations ~, 1
#define QR_HOST_BUILT_orve_vu0_matrix_from_rotation ~, 1
#define QR_HOST_BUILT_orve_vu0_invert_rigid ~, 1
#define QR_HOST_BUILT_orve_vu0_invert_rigid_in_place ~, 1
#define QR_HOST_BUILT_orve_vu0_plane_through_triangle ~, 1
#define QR_HOST_ADAPTED_orve_system_initialise ~, 1
#define QR_HOST_ADAPTED_orve_system_start_services ~, 1
#define QR_HOST_ADAPTED_orve_system_exit ~, 1
#define QR_HOST_ADAPTED_orve_system_kputs ~, 1
#define QR_HOST_ADAPTED_orve_system_local_time ~, 1
#define QR_HOST_ADAPTED_orve_io_initialise ~, 1
#define QR_HOST_ADAPTED_orve_io_restart ~, 1
#define QR_HOST_ADAPTED_orve_io_load_driver ~, 1
#define QR_HOST_ADAPTED_orve_io_initialise_heap ~, 1
#define QR_HOST_ADAPTED_orve_io_allocate_heap ~, 1
#define QR_HOST_ADAPTED_orve_io_free_heap ~, 1

#define QR_HOST_SECOND(a, b, ...) b
#define QR_HOST_SECOND_(...) QR_HOST_SECOND(__VA_ARGS__)
// 1 when the host function `name` is declared by its subsystem's header, else 0.
#define QR_HOST_IS_BUILT(name) QR_HOST_SECOND_(QR_HOST_BUILT_##name, 0, ~)
// 1 when `name` has a real host function (built or adapted), else 0.
#define QR_HOST_IS_ADAPTED(name) QR_HOST_SECOND_(QR_HOST_ADAPTED_##name, 0, ~)
#define QR_HOST_HAS_FUNCTION(name) QR_HOST_SECOND_(QR_HOST_BUILT_##name, QR_HOST_IS_ADAPTED(name), ~)
#define QR_HOST_DECLARE_0(result, name, ...) result name(QR_IMPORT_PARAMS(__VA_ARGS__));
#define QR_HOST_DECLARE_1(result, name, ...)
#define QR_HOST_DECLARE(use, crossing, result, name, ...) \
  QR_IMPORT_CAT(QR_HOST_DECLARE_, QR_HOST_IS_BUILT(name))(result, name, __VA_ARGS__)
// Families on placeholders (time, disc, files, stream and the IOP heap are built). Each issue that builds a family removes its line here, in
// placeholders.cpp and in kPlaceholderFamilies (import_table.h), and declares its host functions.
QR_IMPORTS_GRAPHICS(QR_HOST_DECLARE)
QR_IMPORTS_SYSTEM(QR_HOST_DECLARE)
QR_IMPORTS_AUDIO(QR_HOST_DECLARE)
QR_IMPORTS_VU0(QR_HOST_DECLARE)
QR_IMPORTS_MATH(QR_HOST_DECLARE)
QR_IMPORTS_GFX2(QR_HOST_DECLARE)
QR_IMPORTS_PADS(QR_HOST_DECLARE)
QR_IMPORTS_SAVES(QR_HOST_DECLARE)
QR_IMPORTS_MOVIE(QR_HOST_DECLARE)
QR_IMPORTS_IO(QR_HOST_DECLARE)
QR_IMPORTS_TEXT(QR_HOST_DECLARE)
QR_IMPORTS_SOUND(QR_HOST_DECLARE)

// How many placeholder host functions have been called (each prints its line once).
uint64_t PlaceholderCalls();

}  // namespace qr
