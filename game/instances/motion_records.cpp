/*
 * Puts an agent's motion records into their starting state, stops a mover and gives records back
 * to the heap. The initialisers work in place on memory the caller supplies, and several leave
 * fields untouched, so those hold whatever the block held before. The rest value for a velocity is
 * (0, 0, 0, 1), not all zeros.
 */
#include "game/instances/motion_records.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {
void SetRest(Vector4* v) { *v = Vector4{0.0f, 0.0f, 0.0f, 1.0f}; }

// The game's origin point, the first corner of the default box: (0, 0, 0, 1).
const Vector4& OriginPoint() { return *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox()); }
}  // namespace

PacketMoveRecord* InitPacketMoveRecord(PacketMoveRecord* record) {
  record->target = OriginPoint();
  record->wander = OriginPoint();
  return record;
}

PacketTurnRecord* InitPacketTurnRecord(PacketTurnRecord* record) {
  record->target = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  for (u32& w : record->spare) w = 0;
  return record;
}

// One function serves several record types because nothing inside them is released: a Mover linked
// from a record stays allocated.
void DeleteMotionRecord(void* record, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate2_(record);
}

Mover* InitMover(Mover* mover) {
  mover->duration = 0.0f;
  mover->rate = 0.0f;
  mover->speed = 0.0f;
  mover->steered_speed = 0.0f;
  // Clears bits 0 to 4 only; bits 5 and up survive, also when ReinitialiseMover runs this on a
  // used mover.
  mover->flags &= ~0x1Fu;
  SetRest(&mover->velocity);
  SetRest(&mover->previous_velocity);
  mover->turn_speed = 0.0f;
  for (u32& w : mover->motion_words) w = 0;
  return mover;
}

PacketFlightRecord* InitPacketFlightRecord(PacketFlightRecord* record) {
  const Vector4& origin = OriginPoint();
  record->vector = Vector4{origin.x, origin.y, origin.z, 1.0f};
  for (u32& w : record->words_30) w = 0;
  for (f32& t : record->tuning)
    t = 0.0f;  // +76 too: nothing is left unset before a packet writes it
  // Replaces only bits 2 to 5: flags 0x7E become 0x42 under the mask, then 0x46 with mode 1.
  record->flags = (record->flags & ~kFlightModeMask) | (1u << kFlightModeShift);
  return record;
}

// Turn speed, previous velocity and the done flags stay as they were.
void StopMover(Mover* mover) {
  SetRest(&mover->velocity);
  mover->speed = 0.0f;
}

QR_RETAIL_PORT(0x0020EE90, InitMover);

QR_RETAIL_PORT(0x0020F0A0, StopMover);
// The Mover made as new in place: the constructor's steps again.
void ReinitialiseMover(Mover* mover) { InitMover(mover); }
QR_RETAIL_PORT(0x0020EEE0, ReinitialiseMover);
