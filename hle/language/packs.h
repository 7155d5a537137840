// What the language table asks of the language packs: the rows they add, the active pack's own
// texts and forgetting what they loaded. The packs are not built yet (packs_pending.cpp): they
// add no row and answer no text.
#pragma once

#include <cstdint>
#include <string>

namespace qr::language {
struct Table;
}

namespace qr::language::mod {

// Appends a text row per accepted pack (pack set to the pack's id).
void AppendRows(Table* table);
// The active pack's title of a language page row; "" when it has none.
std::string PortText(uint32_t row);
// Forgets the loaded packs.
void Reset();

}  // namespace qr::language::mod
