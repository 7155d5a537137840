// The motion records of an agent that the control packets fill and the motion step reads: the
// Mover (the agent's velocities, durations and done flags, 96 bytes at agent +296), the
// PacketMoveRecord (96 bytes at agent +248, where a move goes from and to), the PacketTurnRecord
// (64 bytes at agent +252, which rotation a turn goes from and to) and the PacketFlightRecord
// (96 bytes at agent +256, the flight set-up of the thrown, launched and steered motion kinds, made
// by ObjectNode::MakePhysics). Each is made on the first packet that needs it and kept by the
// agent. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

inline constexpr u32 kMoverMoveDone = 1u;
inline constexpr u32 kMoverTurnDone = 2u;

struct Mover {
  f32 duration;         // seconds
  f32 rate;             // 1 / duration: fraction of the motion a second
  u32 flags;            // kMoverMoveDone, kMoverTurnDone; bits 2-4 the motion step's
  f32 speed;  // current speed: the cruise speed of the timed profile, the steered kinds' after drag
  f32 steered_speed;    // target speed of the steered kinds 9-13
  u32 words_14[3];
  Vector4 velocity;     // w = 1.0
  Vector4 previous_velocity;  // the velocity before the last motion step
  f32 turn_speed;       // radians a second
  u32 words_44[3];
  u32 motion_words[4];  // the last face-velocity turn's quaternion change times the elapsed seconds
};
static_assert(offsetof(Mover, rate) == 4);
static_assert(offsetof(Mover, flags) == 8);
static_assert(offsetof(Mover, speed) == 12);
static_assert(offsetof(Mover, steered_speed) == 16);
static_assert(offsetof(Mover, velocity) == 32);
static_assert(offsetof(Mover, previous_velocity) == 48);
static_assert(offsetof(Mover, turn_speed) == 64);
static_assert(offsetof(Mover, motion_words) == 80);
static_assert(sizeof(Mover) == 96);

struct PacketFlightRecord {
  u32 words_00[8];      // not set by the constructor
  Vector4 vector;       // start velocity of the thrown kind; (0, 0, 0, 1) when made
  u32 words_30[4];      // zeroed when made
  f32 tuning[4];        // horizontal speed, vertical speed, gravity (launch) or tuning words 1-4
  Mover* mover;
  u32 reserved_54;
  u32 flags;            // bit 1 thrown with a negative slot 19; bits 2-5 the flight mode
  u32 reserved_5c;
};
static_assert(offsetof(PacketFlightRecord, vector) == 32);
static_assert(offsetof(PacketFlightRecord, words_30) == 48);
static_assert(offsetof(PacketFlightRecord, tuning) == 64);
static_assert(offsetof(PacketFlightRecord, mover) == 80);
static_assert(offsetof(PacketFlightRecord, flags) == 88);
static_assert(sizeof(PacketFlightRecord) == 96);

struct PacketMoveRecord {
  Vector4 start;        // the agent's position when the packet started
  Vector4 target;       // w = 1.0
  Vector4 delta;        // target - start, w = 1.0
  u32 words_30[4];
  Vector4 wander;       // offset of a wandering target
  Mover* mover;
  f32 ramp_amount;      // distance of a ramped move, or radians of a ramped turn
  u32 words_58[2];
};
static_assert(offsetof(PacketMoveRecord, target) == 16);
static_assert(offsetof(PacketMoveRecord, delta) == 32);
static_assert(offsetof(PacketMoveRecord, wander) == 64);
static_assert(offsetof(PacketMoveRecord, mover) == 80);
static_assert(offsetof(PacketMoveRecord, ramp_amount) == 84);
static_assert(sizeof(PacketMoveRecord) == 96);

struct PacketTurnRecord {
  Mover* mover;
  u32 words_04[3];
  Vector4 start;        // rotation quaternion (x, y, z, w)
  Vector4 target;
  u32 spare[4];
};
static_assert(offsetof(PacketTurnRecord, start) == 16);
static_assert(offsetof(PacketTurnRecord, target) == 32);
static_assert(offsetof(PacketTurnRecord, spare) == 48);
static_assert(sizeof(PacketTurnRecord) == 64);

inline constexpr u32 kFlightModeShift = 2;
inline constexpr u32 kFlightModeMask = 0xFu << kFlightModeShift;

// Both velocities (0, 0, 0, 1); durations, speeds, the motion step's words and flag bits 0-4
// cleared.
Mover* InitMover(Mover* mover);
// Makes the Mover as new again, in place (InitMover's steps).
void ReinitialiseMover(Mover* mover);
// The vector (the default origin, w = 1.0), +48 to +75 cleared, flight mode 1.
PacketFlightRecord* InitPacketFlightRecord(PacketFlightRecord* record);
// Target and wander offset at the origin point (0, 0, 0, 1); the rest as it was.
PacketMoveRecord* InitPacketMoveRecord(PacketMoveRecord* record);
// Target rotation and the spare words cleared; the Mover link and start rotation as they were.
PacketTurnRecord* InitPacketTurnRecord(PacketTurnRecord* record);
// The motion records' deleting destructor: bit 0 of `flags` gives the record back to the game heap.
void DeleteMotionRecord(void* record, u32 flags);
// Velocity (0, 0, 0, 1) and speed 0: the agent stops moving.
void StopMover(Mover* mover);
