// The lookup of a sound or voice by id in the level's resource tables.
#include "game/guest_map.h"
#include "game/loading/resource_set.h"
#include "game/sound/game_sound.h"
#include "game/sound/sound_core.h"

// Sound tables come from discs and mods: the id is checked against the sound table's 14-bit count
// before either table is read, and each table read is bounded by its own count.
GameSound* GetSoundAddress(u32 id) {
  const auto* set = GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer());
  if (set == nullptr) return nullptr;
  const GameObjectResourceTable* sounds = set->tables[kSoundResources];
  if (sounds == nullptr || id >= TableCapacity(sounds)) return nullptr;
  u32 address = TableRecord(sounds, id);
  if (address == 0) address = TableRecord(CurrentVoiceTable(set), id);
  return GuestPointer<GameSound>(address);
}
