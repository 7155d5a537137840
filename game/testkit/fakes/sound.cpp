// Recording fakes of the game's sound services.
#include "game/sound/sound_item.h"
#include "game/testkit/qtest.h"

void DestroySoundItem(SoundItem* sound, u32 flags) { qt::NeighbourCall("DestroySoundItem", 0, sound, flags); }
