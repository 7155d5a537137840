// The control-packet steps the behaviour runner calls: the per-frame motion step of a moving
// packet, stopping the packet in force, the pose step before a new packet, and the executor that
// starts a packet on the runner's agent. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BehaviourRunner;
struct InstanceContext;
struct InstanceNodeType0;
struct ScriptState;
struct TimeClock;
struct Trajectory;

// Bits of a packet's mode word beyond the motion kind, ease request and translate bit the runner's
// header names (game/script/behaviour_runner.h).
inline constexpr u32 kPacketTargetModeMask = 0x7u;      // how the target is derived, 0-7
inline constexpr u32 kPacketRampRequestShift = 11;      // bits 11-12; 2 asks for the ramped layout
inline constexpr u32 kPacketRampRequestMask = 0x3u << kPacketRampRequestShift;
inline constexpr u32 kPacketRotates = 1u << 14;
inline constexpr u32 kPacketTracks = 1u << 16;          // the target is followed every frame
inline constexpr u32 kPacketFacesMove = 1u << 18;       // the turn faces the move's heading
inline constexpr u32 kPacketFacesVelocity = 1u << 20;
inline constexpr u32 kPacketStyleShift = 27;            // bits 27-29, the motion step's style
inline constexpr u32 kPacketStyleMask = 0x7u << kPacketStyleShift;
inline constexpr u32 kPacketNoWaits = 1u << 31;         // wait time and wait state ignored

// Motion kinds (mode bits 3-6) with a set-up of their own; the others are straight moves.
inline constexpr u32 kPacketKindThrown = 3;
inline constexpr u32 kPacketKindLaunch = 4;
inline constexpr u32 kPacketKindTimedTurn = 5;
inline constexpr u32 kPacketKindFirstSteered = 9;
inline constexpr u32 kPacketKindLastSteered = 13;

// The packet's slots (slot number, read through the packet's slot readers).
namespace packet_slot {
inline constexpr u32 kReceiver = 0;      // raw: receiver index; 251 the focus object, 255 none
inline constexpr u32 kDesignator = 1;    // raw: target designator or key number
inline constexpr u32 kSpeed = 2;         // units a second; apex height of a launch
inline constexpr u32 kTurnSpeed = 3;     // angle a second
inline constexpr u32 kOffsetX = 4;       // target offset, 4-6
inline constexpr u32 kEulerX = 7;        // Euler rotation, 7-9
inline constexpr u32 kWaitTime = 10;     // seconds
inline constexpr u32 kFlightTime = 11;   // launch flight time; steered tuning word 1
inline constexpr u32 kRandomWait = 15;   // random extra wait; the runner's arrival distance
inline constexpr u32 kGravity = 16;      // launch gravity; thrown velocity rate; steered word 2
inline constexpr u32 kSecondWord = 17;   // thrown second word; steered word 3; yaw snap step
inline constexpr u32 kWander = 18;       // read by the wander step
inline constexpr u32 kSecondRamp = 19;   // second ramp time
inline constexpr u32 kFirstRamp = 20;    // first ramp time; launch bounce; steered word 4
inline constexpr u32 kWaitState = 21;    // raw state reference
inline constexpr u32 kPose = 22;         // low byte to the runner; 255 the packet drives the agent
}  // namespace packet_slot

// Target designators of the designator slot; any other value is a key number.
namespace packet_target {
inline constexpr u32 kPlayer = 242;
inline constexpr u32 kHeadTracked = 245;
inline constexpr u32 kStoredPlayerPosition = 246;
inline constexpr u32 kAgentRef2 = 247;
inline constexpr u32 kAgentRef1 = 248;
inline constexpr u32 kNextRoutePoint = 249;
inline constexpr u32 kRoutePoint = 250;
inline constexpr u32 kFocusObject = 251;
inline constexpr u32 kFocusPosition = 252;
inline constexpr u32 kNextKey = 253;
inline constexpr u32 kKey = 254;
inline constexpr u32 kNone = 255;
}  // namespace packet_target

// The motion kinds whose skipped frames a cutscene skip replays: 3, 4, 10, 12, 13, and 9 and 11
// (mode & 0x68 == 0x48).
inline bool PacketReplaysSkippedFrames(u32 mode) {
  const u32 kind = (mode >> 3) & 0xFu;
  return (mode & 0x68u) == 0x48u || ((0x3418u >> kind) & 1u) != 0;
}

// One frame of the current packet's motion (the cutscene catch-up first when a skip drives the
// agent); a finished motion moves the packet to `previous`, sets kRunnerMotionFinished and clears
// the Mover's done flags; a packet still current has its waits checked. An agent without Mover has
// no motion to run: its packet finishes at its first step.
void StepControlPacketMotion(BehaviourRunner* runner, TimeClock* clock);
// Finishes the packet (as a finished motion, the Mover untouched) at its wait-until time, or when
// the watched instance (the agent's focus instance, else `context`) has left the wait state. A
// packet with kPacketNoWaits ignores both; a watched focus marked removed is dropped.
void CheckPacketWait(BehaviourRunner* runner, TimeClock* clock, u32 unused,
                     InstanceContext* context);
// 1 when the agent's slot-1 runner, else its slot-0 runner, has left `state` (LevelLeftState).
s32 AgentLeftState(InstanceNodeType0* agent, const ScriptState* state);
// Ends the current packet (moved to `previous`, kRunnerMotionRunning cleared); answers the agent's
// may-act operation (slot 15). On a yes to a moving packet while the other slot's runner has no
// moving packet, the Mover's move and turn are marked done.
s32 StopControlPacket(BehaviourRunner* runner);
// Writes the trajectory component's pose (its rotation, or its position) into the agent's
// placement before a new packet runs, when the active motion record leaves the pose to it; an
// attached agent's rotation goes into its link's relative matrix instead.
void ApplyTrajectoryPose(Trajectory* trajectory, InstanceNodeType0* agent);
// Starts the runner's current packet on its agent at the clock's time: the runner's timing and
// waits, the target (receiver, designator, key or route point), and the move, turn, flight and
// Mover records by motion kind. A designator or receiver whose object is missing stops the packet
// at once. Answers whether slot 15 was given.
s32 ExecuteControlPacket(BehaviourRunner* runner, TimeClock* clock);
