// The game's current texts by line id. Game fiber only.
#pragma once

#include "game/guest_map.h"
#include "game/platform/module.h"

// Line `id` of the current game texts; null without a table, for an id outside its lines (the
// texts come from the disc or a language pack and may hold fewer lines than an id asks for) and
// for an entry that names no text.
inline const char* GameTextLine(s32 id) {
  const u32 table = qr::guest::CurrentTextTable();
  if (table == 0 || id < 0 || static_cast<u32>(id) >= qr::guest::TextLineCount()) return nullptr;
  const u32 line = GuestPointer<const u32>(table)[id];
  return line != 0 ? GuestPointer<const char>(line) : nullptr;
}
