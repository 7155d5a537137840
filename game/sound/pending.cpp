// Stand-ins of the game's sound services (game/platform/pending.h).
#include "game/platform/pending.h"
#include "game/sound/sound_item.h"

// No sound items exist yet: nothing to destroy.
QR_PENDING_STAND_IN(DestroySoundItem);
void DestroySoundItem(SoundItem*, u32) { QR_NOT_BUILT_YET(DestroySoundItem); }
