// The vantage search: the path points in a box around the agent are gathered when the block starts,
// then one a frame is rated by how well it sees the played instance (a clear line, near the agent,
// facing it) and the best becomes the agent's focus position.
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"
#include "game/script/key_path.h"
#include "game/script/route_graph.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

constexpr u32 kVantageTag = 1;
constexpr u32 kCountMask = 0xFFFFu;
constexpr u8 kNotACandidate = 0x0E;       // bits of a path point's byte +18
constexpr u32 kVantageRayOption = 64;
constexpr u32 kVantageFound = 0x1A000u;   // node flags: focus position set, search done and found
constexpr u32 kVantageMissed = 0x28000u;  // node flags: search done, nothing found
constexpr f32 kUnitEps = 2.4999998e-9f;

RoutePath* Candidates(const Trajectory* t) {
  return t->pose.candidates != 0 ? GuestPointer<RoutePath>(t->pose.candidates) : nullptr;
}
// The address is zeroed along with the release, so a second call does nothing and the next
// gathering allocates a new list.
void FreeCandidates(Trajectory* t) {
  if (t->pose.candidates != 0) MemoryDeallocate_(GuestPointer<void>(t->pose.candidates));
  t->pose.candidates = 0;
}
Vector4 PositionOf(InstanceContext* c) { return FUN_0019ab68(c->place)->position; }
f32 BoxHeight(const InstanceContext* c) {
  // The box is read as two four-float corners, which puts the two y values at indices 1 and 5.
  const f32* box = reinterpret_cast<const f32*>(c->collision.world_box);
  return box[5] - box[1];
}
Vector4 Minus(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

// The played instance the search looks for (the record at the global's address holds it).
InstanceContext* ReferenceInstance() {
  const u32 record = qr::guest::PlayerContextRef();
  return record != 0 ? *GuestPointer<InstanceContext*>(record) : nullptr;
}

// The candidate's score: 0 when the line from it to the target is blocked.
f32 Score(InstanceNodeType0* node, const MotionBlock* block, const RoutePoint* point,
          InstanceContext* reference) {
  // The line runs from the candidate, raised by the agent's own height, to the middle of the
  // reference's box. This asks what the agent would see standing there, not what the ground point
  // sees.
  InstanceContext* own = AgentContext(node);
  Vector4 t = reference != nullptr ? PositionOf(reference) : Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  if (reference != nullptr) t.y += 0.5f * BoxHeight(reference);
  const Vector4 a = PositionOf(own);
  const Vector4 p{point->position.x, point->position.y + BoxHeight(own), point->position.z, 1.0f};
  Vector4 d = Minus(t, p);
  u32 results[kInstanceQueryRoom];
  PlacementQuery query;
  InitInstanceQuery(&query, results);
  // Both ends are left out of the cast. The line finishes inside the reference's own box, so that
  // instance could otherwise block the view of itself.
  SkipInQuery(&query, own);
  query.skipped[1] = GuestAddress(reference);
  // Bit 0 of the answer means something is in the way. The 0 returned then can never win, because
  // the best score starts at 0 and has to be exceeded.
  if ((LineOfSight(own->chunk, &p, &d, kVantageRayOption, &query, qr::guest::SightKindMask()) &
       1) != 0)
    return 0.0f;
  const Vector4 pt = Minus(p, t);
  const Vector4 pa = Minus(p, a);
  const Vector4 at = Minus(a, t);
  Vector4 n = Minus(a, pt);
  const f32 k = RSQRT_n32(&n, kUnitEps);
  n = Vector4{n.x * k, n.y * k, n.z * k, 0.0f};
  // Falls with the square of the distance from the agent: 1 at 10 units, 4 at 5 units.
  const f32 near = 100.0f / gm::Dot3(pa, pa);
  // Positive when the candidate is nearer the target than the agent is. With the agent 20 away, a
  // candidate at 10 adds amplitude[1] once, and one at 40 takes half of it off.
  const f32 closer =
      (gm::Sqrt(gm::Dot3(at, at)) / gm::Sqrt(gm::Dot3(pt, pt)) - 1.0f) * block->amplitude[1];
  return near + closer + block->amplitude[0] / gm::Dot3(n, pt);
}

}  // namespace

// Returns how many points were gathered, or 0 without a route graph or memory for the list. An
// existing list is used again rather than allocated twice.
u32 FUN_00238708(Trajectory* t, InstanceNodeType0* node) {
  const MotionBlock* block = CurrentBlock(t);
  auto* graph = GuestPointer<RouteGraph>(qr::guest::MiniBigBoi());
  if (graph == nullptr) return 0;
  if (t->pose.candidates == 0) {
    auto* list = static_cast<RoutePath*>(QR_ALLOCATE(sizeof(RoutePath), "FUN_00238708"));
    if (list == nullptr) return 0;
    list->count = 0;
    t->pose.candidates = GuestAddress(list);
  }
  const Vector4 a = PositionOf(AgentContext(node));
  // The block's rate fields serve as half sizes here: an agent at (10, 2, 5) with rate[1] 8 and
  // rate[2] 3 searches from (2, -1, -3) to (18, 5, 13).
  const f32 w = block->rate[1];
  const f32 h = block->rate[2];
  const Vector4 box[2] = {Vector4{a.x - w, a.y - h, a.z - w, 1.0f},
                          Vector4{a.x + w, a.y + h, a.z + w, 1.0f}};
  return CollectRoutePointsInBox(graph, box, Candidates(t));
}

void FUN_00240730(Trajectory* t, InstanceNodeType0* node) {
  const MotionBlock* block = CurrentBlock(t);
  // The best result is reset before the kind is tested, so it is cleared for blocks of other kinds
  // too.
  t->pose.best_score = 0.0f;
  t->pose.best_candidate = 0;
  if ((block->type & 0x1Fu) != kVantageTag) return;
  t->state &= ~kCountMask;
  if (node->key_path != nullptr) Waypoints_ReleaseRoute(node->key_path);
  const u32 count = FUN_00238708(t, node);
  // The low 16 bits of `state` hold the number of candidates still to be rated, which FUN_0023a600
  // counts down; the upper bits belong to others and are kept.
  t->state = (t->state & ~kCountMask) | (count & kCountMask);
}

// Rates one candidate a call, from the last index to 0. With three candidates the calls take 2, 1
// and 0, and the third also settles the search. A hit returns 1 at once. A miss sets its flags and
// returns 0, and the next call returns 1 through the empty-count branch.
s32 FUN_0023a600(Trajectory* t, InstanceNodeType0* node) {
  u32 count = t->state & kCountMask;
  RoutePath* list = Candidates(t);
  if (count == 0 || list == nullptr) {
    FreeCandidates(t);
    return 1;
  }
  --count;
  t->state = (t->state & ~kCountMask) | count;
  const RoutePoint* point = GetRoutePoint(list, count);
  // A point ruled out by its bits still uses up its call.
  if (point != nullptr && (reinterpret_cast<const u8*>(point)[18] & kNotACandidate) == 0) {
    const f32 score = Score(node, CurrentBlock(t), point, ReferenceInstance());
    // The comparison is strict: on a tie the candidate rated first, the one with the higher index,
    // stays, and a score of 0 or less is never chosen.
    if (score > t->pose.best_score) {
      t->pose.best_score = score;
      t->pose.best_candidate = GuestAddress(point);
    }
  }
  if (count != 0) return 0;
  FreeCandidates(t);
  if (t->pose.best_candidate != 0) {
    const RoutePoint* best = GuestPointer<const RoutePoint>(t->pose.best_candidate);
    node->prototype.flags |= kVantageFound;
    node->player_position = Vector4{best->position.x, best->position.y, best->position.z, 1.0f};
    return 1;
  }
  node->prototype.flags |= kVantageMissed;
  return 0;
}

QR_RETAIL_PORT(0x00240730, FUN_00240730);
QR_RETAIL_PORT(0x00238708, FUN_00238708);
QR_RETAIL_PORT(0x0023A600, FUN_0023a600);
