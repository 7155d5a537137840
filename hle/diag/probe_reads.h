// What the probe unit's files share: record sizes, walk bounds and two readers. Inside the unit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/base/escape.h"

namespace qr::probe {

inline constexpr uint32_t kPlayerBytes = 272, kContextBytes = 352, kChunkBytes = 496;
inline constexpr uint32_t kListsBytes = 104, kNodeBytes = 24, kObjectBytes = 32, kPlaceBytes = 112;
inline constexpr uint32_t kNameNodeBytes = 128;
inline constexpr uint32_t kBodyBytes = 32;  // the played character's body (its word +16) to its state word
inline constexpr uint32_t kMaxNodes = 2000;

// A guest name as printed: control bytes escaped, so a name from the disc cannot break a line or
// add one (on the terminal, in an OBJ file's header, in a sidecar).
inline std::string Shown(std::string_view name) { return orvo::text::EscapeControls(name); }

// The place position of an InstanceContext (its ObjectPlace at +8); false, `out` untouched,
// without a whole place.
bool PlacePosition(uint32_t context, float out[3]);
// Each kind-1 instance of the played character's chunk (context and name) in list order, at most
// 2,000 nodes; nothing without a character, a chunk or its instance lists.
void ForEachNamedInstance(const std::function<void(uint32_t context, const std::string& name)>& visit);
// The name of an InstanceContext through its class-1 node (+220) and that node's object record.
std::string ContextName(uint32_t context);

}  // namespace qr::probe
