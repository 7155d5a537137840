/*
 * Holds the table of program sizes and names and finds which row a snapshot reports at a micro
 * address. A row's index is its Kind, so reordering rows changes what stored kinds mean.
 */
#include "engine/games/slus_20000_zorbi_velkorn/vu1/loaded_programs.h"

#include <iterator>

namespace title {
namespace {

// Hash 0 throughout: see the header.
constexpr Vu1LoadedPrograms::Row kRows[] = {
    {0, 1904, "shader_type_01"}, {0, 1824, "shader_type_02"}, {0, 688, "shader_type_03"},
    {0, 896, "shader_type_04"},  {0, 1392, "shader_type_0a"}, {0, 1888, "shader_type_0b"},
    {0, 3568, "shader_type_0c"}, {0, 624, "shader_type_0d"},  {0, 1568, "shader_type_0f"},
    {0, 2704, "shader_type_10"}, {0, 1056, "shader_type_11"}, {0, 992, "shader_type_12"},
    {0, 720, "shader_type_13"},  {0, 1536, "shader_type_15"}, {0, 3232, "shader_type_16"},
    {0, 1984, "shader_type_17"}, {0, 1696, "shader_type_18"}, {0, 1616, "shader_type_19"},
    {0, 2000, "shader_type_1a"}, {0, 624, "shader_type_1c"},  {0, 1232, "shader_type_1e"},
    {0, 2080, "shader_type_1f"}, {0, 800, "shader_type_20"},
};
constexpr uint32_t kRowCount = uint32_t(std::size(kRows));

}  // namespace

const Vu1LoadedPrograms::Row* Vu1LoadedPrograms::Table() { return kRows; }

uint32_t Vu1LoadedPrograms::Count() { return kRowCount; }

uint16_t Vu1LoadedPrograms::At(const Vu1HleInput& in, uint32_t address) {
  if (in.loadedPrograms == nullptr) return kNone;
  // The pointer is untyped, so whoever fills loadedPrograms must point it at a Map.
  const Map& map = *static_cast<const Map*>(in.loadedPrograms);
  for (const Entry& e : map.entries) {
    // The range test makes a returned kind a valid index into kRows; kind 8, for example, is
    // shader_type_0f.
    if (e.address == address && e.kind < kRowCount) return e.kind;
  }
  return kNone;
}

uint32_t Vu1LoadedPrograms::SizeBytes(Kind kind) {
  return kind < kRowCount ? kRows[kind].size_bytes : 0;
}

}  // namespace title
