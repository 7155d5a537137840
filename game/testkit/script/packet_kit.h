// Control packets for module tests: a mode word and slots given by slot number (the others
// missing), laid out as the script readers leave a packet (values, then one selector a slot), on
// the game heap or as the block bytes of a script item (KitScriptWriter::Packet); and the scene a
// packet runs in: the kit's agent with a runner, a Mover and a trajectory component.
#pragma once

#include "game/instances/instance_node.h"
#include "game/platform/module.h"
#include "game/testkit/instances/agent_kit.h"

struct BehaviourRunner;
struct ControlPacket;
struct InstanceContext;
struct TimeClock;

namespace qt {

class KitPacket {
 public:
  static constexpr u32 kMostSlots = 24;
  explicit KitPacket(u32 mode = 0) : mode_(mode) {}
  // Slot `slot` holds the raw word (a float by its bits).
  KitPacket& Raw(u32 slot, u32 word);
  KitPacket& Float(u32 slot, f32 value) { return Raw(slot, __builtin_bit_cast(u32, value)); }
  // Slot `slot` names property `index` of the agent's holder (selector bit 7).
  KitPacket& Property(u32 slot, u8 index);

  u32 mode() const { return mode_; }
  u32 slots() const { return slots_; }
  u32 values() const { return values_; }
  // The block: the values, then a selector for each slot (255 missing); 4 · values + slots bytes.
  void Block(u8* out) const;
  // The packet on the game heap.
  ControlPacket* Build() const;

 private:
  u32 mode_;
  u32 slots_ = 0;
  u32 values_ = 0;
  u32 words_[kMostSlots] = {};
  u8 selectors_[kMostSlots] = {};
};

// The kit's agent (with the parts asked for, and a zeroed trajectory component) in a context of its
// own standing at (1, 2, 3) unturned, its Mover constructed, a runner in slot 0 without packet, a
// clock at time 100, 9,000 clock units a second, calls cleared and the generator seeded (7).
struct PacketScene {
  explicit PacketScene(const AgentParts& parts = AgentParts{});
  // Keys at (10, 0, 0), (20, 0, 0) ... appended to the agent's key path (made when asked for).
  void AddKeys(u32 count);

  Agent* agent;
  InstanceContext* context;
  BehaviourRunner* r;
  TimeClock* clock;
};

// Gives the scene's agent a timed move from `from` to `to` over one second (the Mover's duration
// and rate 1); answers the move record.
PacketMoveRecord* GiveTimedMove(PacketScene& s, const Vector4& from, const Vector4& to);

// Puts the context's place at (x, y, z) (w 1), the position newer than the matrix.
void SetPlacePosition(InstanceContext* context, f32 x, f32 y, f32 z);

// Gives the agent a trajectory (its node the agent) following a cycle block whose channel 1 (up)
// holds 0.5: every trajectory step keeps the cycle offset at 0.5 up and every orientation step
// then lifts the agent by it.
void LiftEachOrientation(Agent* agent);

}  // namespace qt
