// The host's list of import entries as data (header only, so that tests can compare it with a
// module's imports without linking the entries): family, name, whether the module imports it,
// whether it counts crossings, and its types as they cross.
#pragma once

#include <array>
#include <string_view>

#include "game/platform/import_list.h"
#include "hle/imports/host_built.h"

namespace qr::imports {

struct ImportEntry {
  std::string_view family;
  std::string_view name;
  bool module_imports;  // false for the host-only entries
  bool counts;          // adds 1 to qr_seam_epoch
  bool host_function;   // its host function is built (false: a placeholder)
  std::string_view result;
  std::string_view params;  // the parameter types as listed ("u32, f32"; "" for none)
};

#define QR_TABLE_USE_M true
#define QR_TABLE_USE_O true
#define QR_TABLE_USE_H false
#define QR_TABLE_CROSS_C true
#define QR_TABLE_CROSS_N false
#define QR_TABLE_ROW(family, use, crossing, result, name, ...)                                   \
  ImportEntry{#family, #name, QR_TABLE_USE_##use, QR_TABLE_CROSS_##crossing,                      \
              QR_IMPORT_CAT(QR_HOST_EXISTS, QR_HOST_PLACEHOLDER_FAMILY_##family)(name) == 1, #result, \
              #__VA_ARGS__},
#define QR_TABLE_ROW_graphics(use, crossing, result, name, ...) QR_TABLE_ROW(graphics, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_system(use, crossing, result, name, ...) QR_TABLE_ROW(system, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_audio(use, crossing, result, name, ...) QR_TABLE_ROW(audio, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_vu0(use, crossing, result, name, ...) QR_TABLE_ROW(vu0, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_math(use, crossing, result, name, ...) QR_TABLE_ROW(math, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_gfx2(use, crossing, result, name, ...) QR_TABLE_ROW(gfx2, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_stream(use, crossing, result, name, ...) QR_TABLE_ROW(stream, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_pads(use, crossing, result, name, ...) QR_TABLE_ROW(pads, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_saves(use, crossing, result, name, ...) QR_TABLE_ROW(saves, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_movie(use, crossing, result, name, ...) QR_TABLE_ROW(movie, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_files(use, crossing, result, name, ...) QR_TABLE_ROW(files, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_io(use, crossing, result, name, ...) QR_TABLE_ROW(io, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_text(use, crossing, result, name, ...) QR_TABLE_ROW(text, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_disc(use, crossing, result, name, ...) QR_TABLE_ROW(disc, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_time(use, crossing, result, name, ...) QR_TABLE_ROW(time, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_ROW_sound(use, crossing, result, name, ...) QR_TABLE_ROW(sound, use, crossing, result, name, __VA_ARGS__)
#define QR_TABLE_FAMILY(family, list) list(QR_TABLE_ROW_##family)

// Every entry, in the list's order.
inline constexpr std::array kImportEntries{QR_IMPORT_FAMILIES(QR_TABLE_FAMILY)};

// The families on placeholders (host_built.h), in the list's order; each issue that builds a
// family's subsystem takes it off by its flag there.
#define QR_TABLE_PLACEHOLDER_FAMILY_0(family)
#define QR_TABLE_PLACEHOLDER_FAMILY_1(family) std::string_view(#family),
#define QR_TABLE_PLACEHOLDER_FAMILY(family, list) \
  QR_IMPORT_CAT(QR_TABLE_PLACEHOLDER_FAMILY_, QR_HOST_PLACEHOLDER_FAMILY_##family)(family)
#define QR_TABLE_PLACEHOLDER_COUNT_0
#define QR_TABLE_PLACEHOLDER_COUNT_1 +1
#define QR_TABLE_PLACEHOLDER_COUNT(family, list) QR_IMPORT_CAT(QR_TABLE_PLACEHOLDER_COUNT_, QR_HOST_PLACEHOLDER_FAMILY_##family)
// Sized by count, so that no family on placeholders (every host function built) is an empty array.
inline constexpr std::array<std::string_view, 0 QR_IMPORT_FAMILIES(QR_TABLE_PLACEHOLDER_COUNT)> kPlaceholderFamilies{
    QR_IMPORT_FAMILIES(QR_TABLE_PLACEHOLDER_FAMILY)};

}  // namespace qr::imports
