// The motion records of an agent that the control packets fill and the motion step reads: the
// Mover (the agent's velocities, durations and done flags, 96 bytes at agent +296) and the
// PacketFlightRecord (96 bytes at agent +256, the flight set-up of the thrown, launched and steered
// motion kinds, made by ObjectNode::MakePhysics). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

inline constexpr u32 kMoverMoveDone = 1u;
inline constexpr u32 kMoverTurnDone = 2u;

struct Mover {
  f32 duration;         // seconds
  f32 rate;             // 1 / duration: fraction of the motion a second
  u32 flags;            // kMoverMoveDone, kMoverTurnDone; bits 2-4 the motion step's
  f32 speed;
  f32 steered_speed;    // speed of the steered kinds 9-13
  u32 words_14[3];
  Vector4 velocity;     // w = 1.0
  Vector4 cruise_velocity;
  f32 turn_speed;       // radians a second
  u32 words_44[3];
  u32 motion_words[4];  // the motion step's
};
static_assert(offsetof(Mover, rate) == 4);
static_assert(offsetof(Mover, flags) == 8);
static_assert(offsetof(Mover, speed) == 12);
static_assert(offsetof(Mover, steered_speed) == 16);
static_assert(offsetof(Mover, velocity) == 32);
static_assert(offsetof(Mover, cruise_velocity) == 48);
static_assert(offsetof(Mover, turn_speed) == 64);
static_assert(offsetof(Mover, motion_words) == 80);
static_assert(sizeof(Mover) == 96);

struct PacketFlightRecord {
  u32 words_00[8];      // not set by the constructor
  Vector4 vector;       // start velocity of the thrown kind; (0, 0, 0, 1) when made
  u32 words_30[4];      // zeroed when made
  f32 tuning[4];        // horizontal speed, vertical speed, gravity (launch) or tuning words 1-4
  Mover* mover;
  u32 word_54;
  u32 flags;            // bit 1 thrown with a negative slot 19; bits 2-5 the flight mode
  u32 word_5c;
};
static_assert(offsetof(PacketFlightRecord, vector) == 32);
static_assert(offsetof(PacketFlightRecord, words_30) == 48);
static_assert(offsetof(PacketFlightRecord, tuning) == 64);
static_assert(offsetof(PacketFlightRecord, mover) == 80);
static_assert(offsetof(PacketFlightRecord, flags) == 88);
static_assert(sizeof(PacketFlightRecord) == 96);

inline constexpr u32 kFlightModeShift = 2;
inline constexpr u32 kFlightModeMask = 0xFu << kFlightModeShift;

// Both velocities (0, 0, 0, 1); durations, speeds, the motion step's words and flag bits 0-4 cleared.
Mover* InitMover(Mover* mover);
// The vector (the default origin, w = 1.0), +48 to +75 cleared, flight mode 1.
PacketFlightRecord* InitPacketFlightRecord(PacketFlightRecord* record);
// Velocity (0, 0, 0, 1) and speed 0: the agent stops moving.
void StopMover(Mover* mover);
