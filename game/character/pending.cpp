// Stand-ins of the playable character's code until it is built (game/platform/pending.h).
#include "game/character/character_aim.h"
#include "game/character/character_parts.h"
#include "game/character/surface_sound_part.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/platform/pending.h"

#include "game/character/barrel_search.h"
// No barrel marker upkeep yet: the marker stays where it is.
QR_PENDING_STAND_IN(FUN_0015c9d0);
void FUN_0015c9d0(BarrelBlock*, InstanceContext*, InstanceContext*) { QR_NOT_BUILT_YET(FUN_0015c9d0); }

// No character part exists yet: no instance, no sounds, no surface.
QR_PENDING_STAND_IN(SurfacePartInstance);
InstanceContext* SurfacePartInstance(CharacterSurfacePart*) {
  QR_NOT_BUILT_YET(SurfacePartInstance);
  return nullptr;
}
QR_PENDING_STAND_IN(SurfacePartSoundId);
u16 SurfacePartSoundId(CharacterSurfacePart*, u32) {
  QR_NOT_BUILT_YET(SurfacePartSoundId);
  return 0xFFFF;
}
QR_PENDING_STAND_IN(SurfacePartSurface);
CollisionSurface* SurfacePartSurface(CharacterSurfacePart*) {
  QR_NOT_BUILT_YET(SurfacePartSurface);
  return nullptr;
}

#include "game/character/controls_handler.h"
#include "game/guest_map.h"
// No controls yet: a handler with its class table and no binding entries.
QR_PENDING_STAND_IN(ControlsHandlerConstruct);
ControlsHandler* ControlsHandler::Construct(ControlsHandler* c, u32, u32) {
  QR_NOT_BUILT_YET(ControlsHandlerConstruct);
  c->bindings = ButtonBindings{};
  c->table = qr::guest::kControlsHandlerMethods;
  return c;
}

#include "game/character/character_damage.h"
// No character has damage hulls yet: nothing is met, nothing moves.
QR_PENDING_STAND_IN(FUN_001415c8);
u32 FUN_001415c8(InstanceContext*, u32, u32, PlacementQuery*) {
  QR_NOT_BUILT_YET(FUN_001415c8);
  return 0;
}
QR_PENDING_STAND_IN(PushBack);
void PushBack(void*, const Vector4*, u32, u32, f32) { QR_NOT_BUILT_YET(PushBack); }

#include "game/character/character_agent.h"
#include "game/core/virtual_call.h"
// No character code yet: no fall, hold, ride or pair changes.
QR_PENDING_STAND_IN(ResetFall);
void ResetFall(u32) { QR_NOT_BUILT_YET(ResetFall); }
QR_PENDING_STAND_IN(LetGoOfStanding);
void LetGoOfStanding(u32) { QR_NOT_BUILT_YET(LetGoOfStanding); }
// No mount or step-off yet: the ride is only held at agent +184, and stepping off deletes it.
QR_PENDING_STAND_IN(FUN_0013b668);
s32 FUN_0013b668(u32 agent, u32 ride) {
  QR_NOT_BUILT_YET(FUN_0013b668);
  *GuestPointer<u32>(agent + 184) = ride;
  return 0;
}
QR_PENDING_STAND_IN(StepOff);
void StepOff(u32 agent, const Matrix4x4*, u32, bool) {
  QR_NOT_BUILT_YET(StepOff);
  u32* ride = GuestPointer<u32>(agent + 184);
  if (*ride != 0) CallClassTableAt<void>(GuestPointer<void>(*ride), 212, 24, 3u);
  *ride = 0;
}
QR_PENDING_STAND_IN(FUN_0013bc60);
void FUN_0013bc60(u32, u32) { QR_NOT_BUILT_YET(FUN_0013bc60); }
// No part squashes yet.
QR_PENDING_STAND_IN(SetPartSquash);
void SetPartSquash(u32, f32) { QR_NOT_BUILT_YET(SetPartSquash); }

// No rides drawn on screen yet: nothing is queued.
QR_PENDING_STAND_IN(FUN_0013fe28);
void FUN_0013fe28(u32) { QR_NOT_BUILT_YET(FUN_0013fe28); }
// No part resets yet: the agent keeps its part as it is.
QR_PENDING_STAND_IN(FUN_001317f8);
void FUN_001317f8(u32) { QR_NOT_BUILT_YET(FUN_001317f8); }

// Built by a colleague's change at the same time:
#include "game/character/wh166c_pending.h"
// No ground record yet: the step leaves what the character stands on as it was.
QR_PENDING_STAND_IN(FUN_00138700);
void FUN_00138700(PlayableCharacterContext*, s32, const Vector4*, const Vector4*, const Vector4*, ContactSet*) {
  QR_NOT_BUILT_YET(FUN_00138700);
}
// No carry by moving hulls yet.
QR_PENDING_STAND_IN(FUN_00135730);
bool FUN_00135730(PlayableCharacterContext*, Vector4*, f32*) {
  QR_NOT_BUILT_YET(FUN_00135730);
  return false;
}
// No ground surface yet: steering takes the air rule.
QR_PENDING_STAND_IN(FUN_00135650);
CollisionSurface* FUN_00135650(PlayableCharacterContext*) {
  QR_NOT_BUILT_YET(FUN_00135650);
  return nullptr;
}
// No contact outcomes yet: no messages, touches, water or wall grabs.
QR_PENDING_STAND_IN(FUN_00135a68);
void FUN_00135a68(PlayableCharacterContext*, ContactSet*) { QR_NOT_BUILT_YET(FUN_00135a68); }
QR_PENDING_STAND_IN(FUN_001358d0);
void FUN_001358d0(PlayableCharacterContext*, ContactSet*) { QR_NOT_BUILT_YET(FUN_001358d0); }
QR_PENDING_STAND_IN(FUN_00135bc8);
void FUN_00135bc8(PlayableCharacterContext*, ContactSet*) { QR_NOT_BUILT_YET(FUN_00135bc8); }
QR_PENDING_STAND_IN(FUN_00135d90);
void FUN_00135d90(PlayableCharacterContext*, ContactSet*) { QR_NOT_BUILT_YET(FUN_00135d90); }
// No squeeze events or crushes yet: the crush counter is never run.
QR_PENDING_STAND_IN(FUN_001363e8);
bool FUN_001363e8(PlayableCharacterContext*, ContactSet*) {
  QR_NOT_BUILT_YET(FUN_001363e8);
  return false;
}
QR_PENDING_STAND_IN(FUN_001365e8_n32);
void FUN_001365e8_n32(PlayableCharacterContext*, ContactSet*, const Vector4*, f32) { QR_NOT_BUILT_YET(FUN_001365e8_n32); }
QR_PENDING_STAND_IN(FUN_00136740);
void FUN_00136740(PlayableCharacterContext*) { QR_NOT_BUILT_YET(FUN_00136740); }
// No bounce yet: the velocity is kept.
QR_PENDING_STAND_IN(FUN_001604b8_n32);
void FUN_001604b8_n32(void*, const Vector4*, f32) { QR_NOT_BUILT_YET(FUN_001604b8_n32); }
// No limb push-out yet: the move is kept as it is.
QR_PENDING_STAND_IN(FUN_00138b00_n32);
void FUN_00138b00_n32(PlayableCharacterContext*, const Vector4* move, Vector4* out, f32) {
  QR_NOT_BUILT_YET(FUN_00138b00_n32);
  *out = *move;
}
// No body interaction yet: bodies are not pushed, kicked or held.
QR_PENDING_STAND_IN(FUN_00134780_n32);
void FUN_00134780_n32(PlayableCharacterContext*, ContactSet*, f32) { QR_NOT_BUILT_YET(FUN_00134780_n32); }
