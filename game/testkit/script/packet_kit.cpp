/*
 * Makes a runnable scene for packet tests and encodes the packets that run in it. Raw and Property
 * only gather words and selectors inside a KitPacket; Build then has Block write them into one
 * heap block and fills the header from the same counts. PacketScene readies the agent, its context
 * and its runner, and GiveTimedMove, AddKeys and LiftEachOrientation then alter that agent.
 */
#include "game/testkit/script/packet_kit.h"

#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/agents/wobble.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/script/script_records.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace qt {

namespace {
constexpr u8 kMissing = 255;
constexpr u32 kTrajectoryBytes = 240;
}  // namespace

void SetPlacePosition(InstanceContext* c, f32 x, f32 y, f32 z) {
  c->place->position = Vector4{x, y, z, 1.0f};
  // Both bits change together: a leftover translation-newer bit would leave the place claiming
  // that its matrix is the fresh one too.
  c->place->flags = (c->place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
}

PacketScene::PacketScene(const AgentParts& parts) {
  ClearCalls();
  SeedLibraryRandom(7);
  qr::guest::TicksToTime() = 9000.0f;
  agent = NewTestAgent(parts);
  agent->trajectory = static_cast<Trajectory*>(MemoryAllocate(kTrajectoryBytes));
  memset(agent->trajectory, 0, kTrajectoryBytes);
  if (agent->mover != nullptr) InitMover(agent->mover);
  if (agent->key_path != nullptr) InitKeyPath(agent->key_path);
  context = NewAgentContext(nullptr, agent);
  SetPlacePosition(context, 1.0f, 2.0f, 3.0f);
  r = ConstructScriptCall(static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner))),
                          &agent->prototype.base, 0);
  agent->runners[0] = r;
  clock = NewRecord<TimeClock>();
  clock->time = 100;
}

PacketMoveRecord* GiveTimedMove(PacketScene& s, const Vector4& from, const Vector4& to) {
  s.agent->mover->duration = 1.0f;
  s.agent->mover->rate = 1.0f;
  auto* move = NewRecord<PacketMoveRecord>();
  move->start = from;
  move->target = to;
  s.agent->move_record = move;
  return move;
}

// Numbering restarts at 10 on each call, so AddKeys(2) twice appends x = 10, 20, 10, 20. Without a
// key path nothing is added.
void PacketScene::AddKeys(u32 count) {
  if (agent->key_path == nullptr) return;
  for (u32 i = 0; i < count; ++i) {
    Vector4* key = NewRecord<Vector4>();
    *key = Vector4{10.0f * static_cast<f32>(i + 1), 0.0f, 0.0f, 1.0f};
    AddKey(agent->key_path, GuestAddress(key));
  }
}

KitPacket& KitPacket::Raw(u32 slot, u32 word) {
  if (slot >= kMostSlots) return *this;
  // Slots passed over become missing. On an empty packet Raw(2, w) marks slots 0 to 2 as 255,
  // raises the count to 3, then points slot 2 at value 0.
  for (u32 i = slots_; i <= slot; ++i) selectors_[i] = kMissing;
  if (slot >= slots_) slots_ = slot + 1;
  words_[values_] = word;
  selectors_[slot] = static_cast<u8>(values_++);
  return *this;
}

KitPacket& KitPacket::Property(u32 slot, u8 index) {
  if (slot >= kMostSlots) return *this;
  for (u32 i = slots_; i <= slot; ++i) selectors_[i] = kMissing;
  if (slot >= slots_) slots_ = slot + 1;
  // A property takes no word, so the value count stays. Index 5 gives 0x85; index 127 would give
  // 255, which means missing.
  selectors_[slot] = static_cast<u8>(0x80u | index);
  return *this;
}

void KitPacket::Block(u8* out) const {
  for (u32 i = 0; i < values_; ++i) {
    // Low byte first: 0x11223344 is written as 44 33 22 11.
    for (u32 b = 0; b < 4; ++b) out[4 * i + b] = static_cast<u8>(words_[i] >> (8 * b));
  }
  for (u32 i = 0; i < slots_; ++i) out[4 * values_ + i] = selectors_[i];
}

ControlPacket* KitPacket::Build() const {
  auto* p = static_cast<ControlPacket*>(MemoryAllocate(sizeof(ControlPacket)));
  p->slots = static_cast<u8>(slots_);
  p->values = static_cast<u8>(values_);
  p->extra = 0;
  p->mode = mode_;
  p->block = 0;
  if (slots_ + values_ != 0) {
    // Two values and three slots take 11 bytes, with the selectors from offset 8. An empty packet
    // keeps block 0.
    u8* block = static_cast<u8*>(MemoryAllocate2(4 * values_ + slots_));
    Block(block);
    p->block = GuestAddress(block);
  }
  return p;
}

void LiftEachOrientation(Agent* agent) {
  auto* b = NewRecord<MotionBlock>();
  b->key_point = 255;
  // At phase pi/2 the sine is 1, so the channel gives 0.5 · 1 = 0.5.
  b->amplitude[1] = 0.5f;
  b->phase[1] = 1.5707964f;  // the sine's peak
  b->mode = kWaveSine << 6;
  b->flags = 2u << 3;        // channel 1 on
  Trajectory* t = ConstructTrajectory(NewRecord<Trajectory>());
  t->pose.node = agent;
  agent->trajectory = t;
  TimeClock start{kClockRunning, 0, 0};
  StartTrajectoryBlock(t, b, &start, agent);
}

}  // namespace qt
