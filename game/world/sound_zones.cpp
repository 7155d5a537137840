// Whether a point lies in one of a chunk's sound zones.
#include "game/world/sound_zones.h"

#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/sound/sound_core.h"

s32 ChunkData_InSoundBox(const ChunkData* chunk, const Vector4* point) {
  // A count above the list is read as the most it holds.
  const u32 count = chunk->sound_zone_count < kMostChunkSoundZones ? chunk->sound_zone_count
                                                                   : kMostChunkSoundZones;
  const u32* boxes = reinterpret_cast<const u32*>(chunk->sound_zones);
  for (u32 i = 0; i < count; ++i) {
    const auto* box = GuestPointer<const TriggerVolume>(boxes[i]);
    if (box != nullptr && SoundBox_Contains(box, point) != 0) return 1;
  }
  return 0;
}

QR_RETAIL_PORT(0x001F25F8, ChunkData_InSoundBox);
