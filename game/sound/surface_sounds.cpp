// The character surface sounds. The surface type and the sound ids come from disc data: a type
// other than 7, 8 and 9 takes the default slot, an id is looked up through the bounded sound
// tables.
#include "game/sound/surface_sounds.h"

#include "game/agents/agent_sounds.h"
#include "game/character/surface_sound_part.h"
#include "game/core/math/angles.h"
#include "game/instances/instance_context.h"
#include "game/sound/game_sound.h"
#include "game/sound/sound_core.h"
#include "game/sound/positional_sounds.h"
#include "game/world/collision_surface.h"

namespace {

// Plays a character's surface sound by picking a sound slot from the kind of surface, reading the
// sound id in that slot and starting it at the character's position. The two public calls share
// PlaySurfaceSound and differ only in their slot table and in the curve that turns speed into
// pitch and volume. A missing surface, id, instance or sound ends the request silently.
f32 Abs(f32 x) { return x < 0.0f ? -x : x; }

struct SlotTable {
  u32 default_slot;
  u32 by_type[3];  // surface types 7, 8 and 9
};
constexpr SlotTable kSlots = {7, {8, 9, 8}};
constexpr SlotTable kSlots2 = {4, {5, 6, 5}};
constexpr u16 kFirstTyped = 7;

void PlaySurfaceSound(CharacterSurfacePart* part, const SlotTable& slots,
                      SurfaceSoundLevels levels) {
  const CollisionSurface* surface = SurfacePartSurface(part);
  if (surface == nullptr) return;
  // The subtraction is unsigned, so one test covers both ends: kind 9 gives index 2, while kind 6
  // wraps to a huge number and takes the default slot like kind 10.
  const u32 index = static_cast<u32>(surface->kind) - kFirstTyped;
  const u32 slot = index < 3 ? slots.by_type[index] : slots.default_slot;
  const u16 id = SurfacePartSoundId(part, slot);
  if (id == 0xFFFF) return;
  const s32 kind = static_cast<s32>(GetListenerAcousticSetting());
  InstanceContext* instance = SurfacePartInstance(part);
  if (instance == nullptr) return;
  Vector4 position;
  InstancePosition(instance, &position);
  const GameSound* sound = GetSoundAddress(id);
  if (sound == nullptr) return;
  PlaySoundAtPosition(sound, 0, instance->chunk, &position, kind, -1, levels.volume,
                      levels.pitch_factor);
}

}  // namespace

SurfaceSoundLevels SurfaceSoundCurve(f32 s) {
  // The sign of s counts here: 10 gives pitch 1.5 and volume 0.65, while -20 falls to the lower
  // bounds 0.5 and 0.2.
  return {ClampFloat(0.05f * s + 1.0f, 0.5f, 2.0f), ClampFloat(0.045f * s + 0.2f, 0.2f, 1.3f)};
}
SurfaceSoundLevels SurfaceSound2Curve(f32 s) {
  // Both directions sound alike: 2 and -2 give a pitch of 2.3, clamped to 2.0, and a volume of
  // 0.8.
  return {ClampFloat(0.75f * Abs(s) + 0.8f, 0.5f, 2.0f),
          ClampFloat(0.25f * Abs(s) + 0.3f, 0.2f, 2.0f)};
}

void PlayCharacterSurfaceSound(CharacterSurfacePart* part, f32 speed) {
  PlaySurfaceSound(part, kSlots, SurfaceSoundCurve(speed));
}
void PlayCharacterSurfaceSound2(CharacterSurfacePart* part, f32 speed) {
  PlaySurfaceSound(part, kSlots2, SurfaceSound2Curve(speed));
}
