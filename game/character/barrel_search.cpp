// The barrel block's target search. The block's hull, placed ahead of the character, gathers the
// instances of the character's chunk; those that qualify and are in sight are scored by how far
// off the facing they lie (plus their slot priority), and the lowest score is the best. The chosen
// target changes only after it has gone unconfirmed for 0.25 s.
#include "game/character/barrel_search.h"

#include "game/character/character_blocks.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/flow/character_switch.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

constexpr u32 kSkipsModeTest = 0x1000;
constexpr u32 kPairCountShift = 8;
constexpr u32 kRemoved = 0x1;
constexpr u32 kShown = 0x400;
constexpr u32 kCandidateKinds = 0x3FF000;
constexpr u32 kQueryRoom = 64;       // what one hull query can return
constexpr u32 kCandidateRoom = 56;   // the shared candidate table's entries; the rest are dropped
constexpr u32 kSightMask = 16;
constexpr u32 kStoodPose = 0x200;    // byte +17 bit 0x02 of a candidate agent's CharacterPart

struct Candidate {
  ReferenceRecord* reference;
  s32 score;
};
Candidate* Candidates() { return GuestPointer<Candidate>(qr::guest::kCharacterSortedSlots); }

// The candidate's first mode node names an agent whose CharacterPart has the pose bit (or the
// block skips the test).
bool PassesModeTest(const BarrelBlock* b, InstanceContext* u) {
  GameNode* node = AgentNodeOf2(u);
  if (node == nullptr) return false;
  if ((b->flags & kSkipsModeTest) != 0) return true;
  const u32 agent = *GuestPointer<u32>(GuestAddress(node) + 24);
  if (agent == 0) return false;
  const u32 part = *GuestPointer<u32>(agent + 16);
  return part != 0 && (*GuestPointer<u32>(part + 16) & kStoodPose) != 0;
}

// The priority byte of the first slot pair whose slot holds a node of the candidate; found says
// whether one does.
u8 Priority(const BarrelBlock* b, InstanceContext* u, bool* found) {
  const u32 pairs = (b->flags >> kPairCountShift) & 0xF;
  for (u32 i = 0; i < pairs; ++i) {
    if (GetGameNode_(&u->nodes, b->pairs[i][0]) != nullptr) {
      *found = true;
      return b->pairs[i][1];
    }
  }
  *found = false;
  return 0;
}

// Not removed, passes the mode test and its first slot pair with a node has a priority above 0.
bool Qualifies(const BarrelBlock* b, InstanceContext* u) {
  if (u == nullptr || (u->flags & kRemoved) != 0 || !PassesModeTest(b, u)) return false;
  bool found = false;
  const u8 p = Priority(b, u, &found);
  return found && static_cast<s8>(p) > 0;
}

void Choose(BarrelBlock* b, InstanceContext* best) {
  RemoveReference(&b->target);
  b->target = best != nullptr ? AddReference(best) : nullptr;
}

// Fills the shared candidate table from the block's hull query: the instances that qualify (or
// are of the block's blocking classes) and are in sight from `centre`, each with its score. Sets
// *seen when `current` is among them; answers the number of candidates.
u32 GatherCandidates(BarrelBlock* b, InstanceContext* character, const Matrix4x4* search,
                     const Vector4& centre, const InstanceContext* current, bool* seen) {
  u32 found[kQueryRoom];
  PlacementQuery query{};
  query.results = GuestAddress(found);
  query.capacity = kQueryRoom;
  query.distance = gm::kLargeFloat;
  query.words_12[0] = 2;
  query.words_12[2] = 1;
  SkipInQuery(&query, character);
  u32 n = ChunkInstancesInHull(character->chunk, &b->hull, search, kCandidateKinds, &query, 1);
  if (n > query.count) n = query.count;
  if (n > kQueryRoom) n = kQueryRoom;

  Candidate* table = Candidates();
  u32 count = 0;
  for (u32 i = 0; i < n; ++i) {
    auto* u = GuestPointer<InstanceContext>(found[i]);
    if (found[i] == 0) continue;
    bool has_pair = false;
    const u8 priority = Priority(b, u, &has_pair);
    const bool accepted = (u->flags & kRemoved) == 0 && PassesModeTest(b, u) && has_pair &&
                          static_cast<s8>(priority) > 0;
    if (!accepted && (b->blocking_classes & u->nodes.classes) == 0) continue;
    const Vector4& lo = WorldBox(&u->collision)->min;
    const Vector4& hi = WorldBox(&u->collision)->max;
    const Vector4 c{lo.x + (hi.x - lo.x) * 0.5f, lo.y + (hi.y - lo.y) * 0.5f,
                    lo.z + (hi.z - lo.z) * 0.5f, 1.0f};
    if (GetCollisionCheck(character->chunk, &centre, &c, kSightMask, nullptr, nullptr, nullptr) !=
        0)
      continue;
    // Slot priorities 128-255 make negative words: they rank before every candidate without one.
    const u32 p = static_cast<u32>(priority) << 24;
    Vector4 d{c.x - centre.x, c.y - centre.y, c.z - centre.z, 0.0f};
    const f32 inv = RSQRT_n32(&d, gm::kNormaliseEps);
    const f32 side =
        gm::Abs(d.x * inv * search->m[0] + d.y * inv * search->m[1] + d.z * inv * search->m[2]);
    const f32 length2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const s32 score = static_cast<s32>(static_cast<u32>(FloatToInt(length2 * side * 100.0f)) + p);
    if (count >= kCandidateRoom) continue;
    Candidate& e = table[count++];
    if (HolderTarget(&e.reference) != u) {
      RemoveReference(&e.reference);
      e.reference = AddReference(u);
    }
    e.score = score;
    if (u == current) *seen = true;
  }

  return count;
}

// The best of the `count` candidates: the lowest score (ties keep their query order), none
// when it is of the block's blocking classes.
InstanceContext* BestCandidate(const BarrelBlock* b, u32 count) {
  if (count == 0) return nullptr;
  Candidate* table = Candidates();
  // Ascending by score; ties keep their query order.
  for (u32 i = 1; i < count; ++i) {
    const Candidate e = table[i];
    u32 j = i;
    for (; j > 0 && func_00161C28(&table[j - 1], &e) > 0; --j) table[j] = table[j - 1];
    table[j] = e;
  }
  auto* best = static_cast<InstanceContext*>(HolderTarget(&table[0].reference));
  return best != nullptr && (best->nodes.classes & b->blocking_classes) != 0 ? nullptr : best;
}

}  // namespace

s32 func_00161C28(const void* a, const void* b) {
  const s32 x = static_cast<const Candidate*>(a)->score,
            y = static_cast<const Candidate*>(b)->score;
  return x < y ? -1 : x > y ? 1 : 0;
}

void FUN_0015d1c0(BarrelBlock* b, TimeClock* clock, InstanceContext* character,
                  InstanceContext* hand_tool) {
  const s32 now = clock->time;
  ObjectPlace* place = character->place;
  RotateAndTranslate(place);
  auto* search = reinterpret_cast<Matrix4x4*>(b->words_176);
  *search = place->matrix;
  Vector4 ahead{};
  TransformVector_(search, &b->offset, &ahead);
  search->m[12] += ahead.x;
  search->m[13] += ahead.y;
  search->m[14] += ahead.z;
  const Vector4 centre{search->m[12], search->m[13], search->m[14], search->m[15]};

  InstanceContext* current = static_cast<InstanceContext*>(HolderTarget(&b->target));
  bool seen = false;
  const u32 count = GatherCandidates(b, character, search, centre, current, &seen);
  InstanceContext* best = BestCandidate(b, count);

  const s32 hold = FloatToInt(0.25f * qr::guest::TicksToTime());
  const s32 since = now - static_cast<s32>(b->target_time);
  if (best == current) {
    b->target_time = static_cast<u32>(now);
  } else if (since >= hold || (best == nullptr && !seen)) {
    Choose(b, best);
  } else if (!Qualifies(b, current)) {
    Choose(b, best);
    b->target_time = static_cast<u32>(now);
  }
  TargetLockPlaceMarker(AsTargetLock(b), character, hand_tool);
}

void FUN_00161c98(BarrelBlock* b, TimeClock* clock, InstanceContext* character,
                  InstanceContext* hand_tool) {
  if (Qualifies(b, static_cast<InstanceContext*>(HolderTarget(&b->target))))
    b->target_time = static_cast<u32>(clock->time);
  TargetLockPlaceMarker(AsTargetLock(b), character, hand_tool);
}

void FUN_0015d8a8(BarrelBlock* b) {
  if (HolderTarget(&b->target) != nullptr) {
    RemoveReference(&b->target);
    b->target = nullptr;
  }
  if (auto* marker = static_cast<InstanceContext*>(HolderTarget(&b->marker)))
    marker->flags &= ~kShown;
}

QR_RETAIL_PORT(0x0015D1C0, FUN_0015d1c0);
QR_RETAIL_PORT(0x00161C98, FUN_00161c98);
QR_RETAIL_PORT(0x0015D8A8, FUN_0015d8a8);
QR_RETAIL_PORT(0x00161C28, func_00161C28);
