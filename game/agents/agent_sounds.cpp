// The agents' sound support: a node's own resource and the listener's area reverb.
#include "game/agents/agent_sounds.h"

#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/resource_set.h"
#include "game/platform/ports.h"
#include "game/sound/sound_core.h"
#include "game/world/sound_zones.h"

// The resource index comes from the disc's instance data: the table's own capacity bounds it.
u32 GetAgentExtraResource(InstanceNodeType0* agent) {
  // The index is compared with kNoResourceId as stored, before the mask below takes its upper bits
  // off, so the two values are never confused.
  const u16 index = agent->prototype.resource_index;
  if (index == kNoResourceId) return 0;
  const auto* set = GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer());
  if (set == nullptr || set->tables[0] == nullptr) return 0;
  return TableRecord(set->tables[0], index & kResourceIdMask);
}

// Starts from the chunk's settings_a and moves to settings_b only when the chunk has sound zones
// and the listener's position lies in one. A missing holder, listener or chunk ends in 0.
u32 GetListenerAcousticSetting() {
  const auto* holder = GuestPointer<const ReferenceRecord>(qr::guest::SoundListener());
  auto* listener = holder != nullptr ? static_cast<InstanceContext*>(holder->target) : nullptr;
  if (listener == nullptr) return 0;
  ChunkData* chunk = listener->chunk;
  if (chunk == nullptr) return 0;
  const ChunkSettingsGroup* settings = &chunk->settings_a;
  if (chunk->sound_zone_count != 0) {
    ObjectPlace* place = listener->place;
    // The place holds its translation twice, in the matrix and in position. When the matrix copy
    // is the newer one, position must be refreshed first, or the zone test would use the old spot;
    // clearing both bits then records that the copies agree.
    if ((place->flags & kPlaceTranslationNewer) != 0) {
      place->position = Vector4{place->matrix.m[12], place->matrix.m[13], place->matrix.m[14],
                                place->matrix.m[15]};
      place->flags &= ~(kPlacePositionNewer | kPlaceTranslationNewer);
    }
    const Vector4 position = place->position;
    if (ChunkData_InSoundBox(chunk, &position) != 0) settings = &chunk->settings_b;
  }
  const auto* reverb = reinterpret_cast<const ReverbSettings*>(settings);
  // Type 255 marks an unset reverb, so UseReverb is not called for it.
  if (reverb->type == 255) return 0;
  return static_cast<u32>(UseReverb(reverb));
}

QR_RETAIL_PORT(0x0023D3A8, GetAgentExtraResource);
QR_RETAIL_PORT(0x0022F208, GetListenerAcousticSetting);
