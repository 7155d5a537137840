// The sound id of an object node's sound slot: its root object's slot, else its own object's.
#include "game/agents/agent_sounds.h"
#include "game/objects/game_object.h"
#include "game/script/agent_routines.h"
#include "game/sound/instance_sounds.h"

namespace {
constexpr u16 kNoSound = 0xFFFF;
constexpr u16 kSoundIdMask = 0x7FFF;  // the slot entry's top bit is a flag
}  // namespace

u16 GetSoundID(InstanceNodeType0* node, u16 slot) {
  if (slot == kNoSound) return kNoSound;
  u16 entry = kNoSound;
  if (const GameObject* root = GetGameObjectAddress_FromInstance_(node))
    GetSoundID_FromObject(&entry, root, slot);
  if (entry != kNoSound) return entry & kSoundIdMask;
  const u32 own = GetAgentExtraResource(node);
  if (own == 0) return kNoSound;
  GetSoundID_FromObject(&entry, GuestPointer<GameObject>(own), slot);
  return entry != kNoSound ? entry & kSoundIdMask : kNoSound;
}
