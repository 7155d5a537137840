// The sound item builder of the game's object builder family.
#include "game/core/checked_alloc.h"
#include "game/instances/object_builder.h"
#include "game/sound/game_sound.h"

u32 MakeSoundItem(ObjectBuilder*, s32 kind) {
  if (kind != kSoundItemKind) return 0;
  auto* sound = QR_NEW(GameSound, "MakeSoundItem");
  if (sound == nullptr) return 0;
  sound->header = 0;  // a fresh block's header word has no bits to keep
  return GuestAddress(GameSoundConstructEmpty(sound));
}

void DestroySoundItemBuilder(ObjectBuilder* builder, u32 flags) {
  DestroyScriptBuilderObject(builder, flags);
}
