// The route and key-point commands.
#include "game/title/commands/route_key_commands.h"

#include <stddef.h>

#include "game/agents/target_designator.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_placement.h"
#include "game/loading/chunk_manager.h"
#include "game/script/commands/command_agents.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/key_path.h"
#include "game/script/packet_targets.h"
#include "game/script/route_graph.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/title/conditions/title_condition_reads.h"

namespace {

// Parsers pack script tokens into a command's payload words, and the execute functions turn those
// words into changes on the agent's key path or on a route point. For 549 the option words C and K
// become planner flags, both end points are snapped to route points of the agent's chunk entry,
// and the shared route graph is given its points before it searches. The old route is released as
// soon as a key path is found, ahead of the other checks. 524 moves the path's current key, and
// 573 edits the flags of the nearest route point in place.
constexpr f32 kPresent = 5e-5f;
// Bits of C (+32).
constexpr u32 kUseRadius = 1u << 21;
// Each kValue bit says that the tagged value at that payload offset was parsed. The offsets do not
// follow the bit order: bit 22 goes with +48, 23 with +44, 24 with +40 and 27 with +52.
constexpr u32 kValue48 = 1u << 22;
constexpr u32 kValue44 = 1u << 23;
constexpr u32 kValue40 = 1u << 24;
constexpr u32 kOffsetPresent = 1u << 25;
// While this bit stands, ShortRouteRequestFlags ignores the other options and returns 4. ClearC
// and ShortRouteValue both remove it, so one explicit option is enough to switch to composed
// flags.
constexpr u32 kDefaultRequest = 1u << 26;
constexpr u32 kValue52 = 1u << 27;
constexpr u32 kOptions17To19 = 7u << 17;
// Bit of K (+36).
constexpr u32 kMoveStart = 1u;

// The request the planner searches (72 bytes): the graph's words first, then the indices again
// and both points.
struct ShortRouteRequest {
  // Must stay the first member: the planner is given the address of base, which is then also that
  // of the whole record.
  RouteRequest base;
  s16 goal_again;
  s16 start_again;
  f32 goal[4];
  f32 start[4];
};
static_assert(offsetof(ShortRouteRequest, goal_again) == 36);
static_assert(offsetof(ShortRouteRequest, goal) == 40);
static_assert(sizeof(ShortRouteRequest) == 72);

u32 Bit(u32 word, u32 n) { return (word >> n) & 1u; }

ChunkEntry* EntryOf(InstanceContext* instance) {
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManager());
  return table != nullptr && instance != nullptr ? GetChunkMetaFromInstanceContext(table, instance)
                                                 : nullptr;
}

// The route point nearest `p`, filtered by the masks when either is non-zero.
const RoutePoint* NearestPoint(ChunkEntry* entry, const Vector4& p, u16 wanted, u16 excluded,
                               s16* index) {
  if (wanted == 0 && excluded == 0) return NearestAiPosition(entry, &p, index);
  return NearestFlaggedAiPosition(entry, &p, index, wanted, excluded);
}
// Whether the point's edge lies beyond `limit` from `p` (no limit at 0 or below).
bool TooFar(const RoutePoint* point, const Vector4& p, f32 limit) {
  // The point's w is taken off the distance as its radius. With a distance of 12, a w of 3 and a
  // limit of 8, the remaining 9 is over the limit; a limit of 9 would let the point pass.
  return limit > 0.0f &&
         gm::Sqrt(gm::DistanceSquared3(point->position, p)) - point->position.w > limit;
}

f32 TaggedAt(ScriptCommand* command, u32 offset, const InstancePropsHolderBase* holder) {
  return GetTaggedFloat(&Payload<TaggedValue>(command, offset), holder);
}

// The planner's centre of S and T, shifted sideways by f of |T - S| when asked.
void SetPlannerPoints(RouteGraph* graph, const Vector4& s, const Vector4& t, bool shift, f32 f) {
  // These fields belong to the shared graph, so they hold the latest request's points and must be
  // written before kFindRoute is called.
  graph->start = s;
  graph->goal = t;
  graph->centre[0] = (s.x + t.x) * 0.5f;
  graph->centre[1] = (s.y + t.y) * 0.5f;
  graph->centre[2] = (s.z + t.z) * 0.5f;
  graph->request_value = t.w;
  const Vector4 c{graph->centre[0], graph->centre[1], graph->centre[2], 0.0f};
  graph->start_to_centre = gm::DistanceSquared3(s, c);
  if (!shift) return;
  const f32 length = gm::Sqrt(gm::DistanceSquared3(t, s));
  // Start and goal at the same place give no direction, and the divisions below would be by zero.
  if (length == 0.0f) return;
  const f32 l = length * f;
  // Moves the centre along the horizontal perpendicular (dz, -dx) of T - S. For S (0, 0, 0), T
  // (10, 0, 0) and f 0.5, length is 10 and l is 5, so the centre goes from (5, 0, 0) to (5, 0,
  // -5). A negative f shifts it to the other side.
  graph->centre[0] += (t.z - s.z) / length * l;
  graph->centre[2] -= (t.x - s.x) / length * l;
}

// Parameter words whose option bit is clear are not written, so the caller must pass a zeroed
// request.
void FillRequest(ScriptCommand* command, Agent* agent, ShortRouteRequest* r,
                 const InstancePropsHolderBase* holder) {
  const u32 c = Payload<u32>(command, 32);
  r->base.flags = ShortRouteRequestFlags(c, Payload<u32>(command, 36));
  f32* values = reinterpret_cast<f32*>(&r->base.words_4[0]);
  r->base.words_4[0] = Payload<u8>(command, 60);
  values[1] = (c & kUseRadius) != 0 ? agent->radius : 0.0f;
  if ((c & kValue48) != 0) values[2] = TaggedAt(command, 48, holder);
  if ((c & kValue40) != 0) values[3] = TaggedAt(command, 40, holder);
  if ((c & kValue44) != 0) values[4] = TaggedAt(command, 44, holder);
  if ((c & kValue52) != 0) values[5] = TaggedAt(command, 52, holder);
}

// Takes the default bit off as well, which is why callers with nothing to clear in C still pass 0.
void ClearC(ScriptCommand* command, u32 bits) {
  Payload<u32>(command, 32) &= ~(bits | kDefaultRequest);
}
void ClearK(ScriptCommand* command, u32 bits) { Payload<u32>(command, 36) &= ~bits; }

void ShortRouteKeyword(ScriptCommand* command, u32 keyword) {
  u32& c = Payload<u32>(command, 32);
  constexpr u16 kPointMasks[] = {0x0004, 0x0002, 0x0010, 0x0040};
  switch (keyword) {
    case 535:
      ClearC(command, 1u << 20);
      break;
    // 536 and 537 work as a pair. With bits 18 and 19 both set, 536 clears only 18; a following
    // 537 finds 18 clear and clears 17 to 19, which ShortRouteRequestFlags reads as all three
    // options on. The reverse order ends the same way.
    case 536:
      ClearC(command, (c & (1u << 19)) == 0 ? kOptions17To19 : 1u << 18);
      break;
    case 537:
      ClearC(command, (c & (1u << 18)) == 0 ? kOptions17To19 : 1u << 19);
      break;
    case 570:
      ClearC(command, 1u << 17);
      break;
    case 538:
      ClearK(command, 1u << 1);
      ClearC(command, 0);
      break;
    case 567:
      ClearK(command, 1u << 2);
      ClearC(command, 0);
      break;
    case 568:
      ClearK(command, 1u << 3);
      ClearC(command, 0);
      break;
    case 569:
      ClearK(command, 1u << 4);
      ClearC(command, 0);
      break;
    case 571:
      ClearK(command, 7u << 2);
      ClearC(command, (1u << 17) | (1u << 20));
      break;
    case 572:
      ClearK(command, 15u << 1);
      ClearC(command, 1u << 17);
      break;
    case 573:
      ClearK(command, 7u << 1);
      ClearC(command, 1u << 20);
      break;
    // +62 and +64 are the wanted and excluded masks of the goal point, +66 and +68 those of the
    // start point.
    case 574:
      Payload<u16>(command, 64) |= 0x56;
      break;
    case 589:
      Payload<u16>(command, 68) |= 0x56;
      break;
    default:
      if (keyword >= 575 && keyword <= 578) Payload<u16>(command, 62) |= kPointMasks[keyword - 575];
      if (keyword >= 590 && keyword <= 593) Payload<u16>(command, 66) |= kPointMasks[keyword - 590];
      break;
  }
}

void ShortRouteValue(ScriptCommand* command, const ScriptToken* t, u32 offset, u32 bit) {
  ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, offset));
  u32& c = Payload<u32>(command, 32);
  c = (c & ~kDefaultRequest) | bit;
}

}  // namespace

// Value bits move to places 1, 3, 4 and 5, and the options, stored inverted, to places 17 to 24.
// With bits 17, 18, 20 and 22 in c and k 0x1E, bit 22 gives 2 and the clear bit 19 gives 1 << 18,
// so the result is 0x40002. With c and k both 0 all eight options are on: 0x1FE0000.
u32 ShortRouteRequestFlags(u32 c, u32 k) {
  if ((c & kDefaultRequest) != 0) return 4;
  u32 flags = Bit(c, 22) << 1 | Bit(c, 24) << 3 | Bit(c, 23) << 4 | Bit(c, 27) << 5;
  // Bits 18 and 19 trade places between C and the flags; a clear bit 17 overrides both and turns
  // on all three.
  flags |= Bit(c, 17) == 0 ? kOptions17To19 : (1u - Bit(c, 19)) << 18 | (1u - Bit(c, 18)) << 19;
  flags |= (1u - Bit(c, 20)) << 20;
  for (u32 i = 1; i <= 4; ++i) flags |= (1u - Bit(k, i)) << (20 + i);
  return flags;
}

void Cmd549_GetShortRoute_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  Agent* agent = AgentOf(runner);
  KeyPath* path = agent->key_path;
  if (path == nullptr) return;
  // Comes before the checks below, so a command that finds no graph, point or route still ends the
  // previous route.
  Waypoints_ReleaseRoute(path);
  path->flags &= static_cast<u8>(~kKeyPathWrapped);
  InstanceContext* self = AgentContext(agent);
  auto* graph = GuestPointer<RouteGraph>(qr::guest::MiniBigBoi());
  ChunkEntry* entry = EntryOf(self);
  if (graph == nullptr || entry == nullptr) return;
  const InstancePropsHolderBase* holder = PacketProperties(&agent->prototype.base);
  const u32 c = Payload<u32>(command, 32);
  Vector4 s = InstancePosition(self);
  if ((Payload<u32>(command, 36) & kMoveStart) != 0) {
    const f32 v = TaggedAt(command, 56, holder);
    RotateAndTranslate(self->place);
    const f32* m = self->place->matrix.m;
    s.x += v * m[8];
    s.y += v * m[9];
    s.z += v * m[10];
  }
  const Vector4 offset{Payload<f32>(command, 16), Payload<f32>(command, 20),
                       Payload<f32>(command, 24), 0.0f};
  Vector4 t{0.0f, 0.0f, 0.0f, 1.0f};
  DesignatedPosition(&t, c >> 28, runner, (c & kOffsetPresent) != 0 ? &offset : nullptr,
               (c >> 8) & 0xFFu, c & 0xFFu);
  s16 start_index = -1, goal_index = -1;
  // Both searches use the agent's chunk entry, wherever the designated point lies, which is why
  // both slots of the request get the same id.
  const RoutePoint* start =
      NearestPoint(entry, s, Payload<u16>(command, 66), Payload<u16>(command, 68), &start_index);
  const RoutePoint* goal =
      NearestPoint(entry, t, Payload<u16>(command, 62), Payload<u16>(command, 64), &goal_index);
  if (start == nullptr || goal == nullptr) return;
  if (TooFar(start, s, Payload<f32>(command, 72)) || TooFar(goal, t, Payload<f32>(command, 76)))
    return;
  ShortRouteRequest request{};
  FillRequest(command, agent, &request, holder);
  request.base.start_index = static_cast<u16>(start_index);
  request.base.goal_index = static_cast<u16>(goal_index);
  request.base.start_slot = request.base.goal_slot = entry->id;
  request.goal_again = goal_index;
  request.start_again = start_index;
  const f32 tw[4] = {t.x, t.y, t.z, t.w}, sw[4] = {s.x, s.y, s.z, s.w};
  for (u32 i = 0; i < 4; ++i) request.goal[i] = tw[i], request.start[i] = sw[i];
  // The tagged value at +44 serves twice: as request word 4 and as the factor of the sideways
  // shift.
  SetPlannerPoints(graph, s, t, (c & kValue44) != 0, TaggedAt(command, 44, holder));
  auto* route = CallClassTableAt(graph, offsetof(RouteGraph, table),
                                 route_graph_slot::kFindRoute, &request.base);
  if (route != nullptr) SetRoute(path, route);
}

void Cmd549_GetShortRoute_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& c = Payload<u32>(command, 32);
    SetBitField(c, 28, 15u, TokenSpace(t, c >> 28));
    SetBitField(c, 8, 0xFFu, TokenDesignator(t, (c >> 8) & 0xFFu));
    if (IsDesignatorToken(t)) {
      ShortRouteKeyword(command, t->value);
      return;
    }
    switch (t->key) {
      case 0:
      case 1:
      case 2:
        Payload<u32>(command, 16 + 4 * t->key) = t->value;
        break;
      case 6:
        Payload<u8>(command, 32) = static_cast<u8>(t->value);
        break;
      case 98:
        Payload<u8>(command, 60) = static_cast<u8>(t->value);
        break;
      case 247:
        Payload<u32>(command, 72) = t->value;
        break;
      case 248:
        Payload<u32>(command, 76) = t->value;
        break;
      case 166:
        ShortRouteValue(command, t, 40, kValue40);
        break;
      case 167:
        ShortRouteValue(command, t, 44, kValue44);
        break;
      case 99:
        ShortRouteValue(command, t, 48, kValue48);
        break;
      case 173:
        c &= ~kValue52;
        ShortRouteValue(command, t, 52, kValue52);
        break;
      case 198:
        ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 56));
        Payload<u32>(command, 36) |= kMoveStart;
        break;
      default:
        break;
    }
  });
  u32& c = Payload<u32>(command, 32);
  const f32* v = &Payload<f32>(command, 16);
  // The components arrive as separate tokens, so the offset can be judged only after the loop.
  // 0.00004 on each axis counts as no offset, while 0.5 on one axis is enough.
  for (u32 i = 0; i < 3; ++i) {
    if (v[i] > kPresent || v[i] < -kPresent) c |= kOffsetPresent;
  }
  // With 18 and 19 both clear, bit 17 goes too, so the request gets flags 17 to 19 and not just 18
  // and 19.
  if ((c & (3u << 18)) == 0) c &= ~kOptions17To19;
}

// Chooses in two ways. Without a radius the key nearest the player's led position wins; with one,
// a key must lie inside the radius around that position, and the one nearest the agent wins. If no
// key qualifies, the path keeps its key and flags.
void Cmd524_SetKeyNearestPlayer_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  Agent* agent = AgentOf(runner);
  KeyPath* path = agent->key_path;
  InstanceContext* player = title_conditions::PlayerBySlot();
  if (path == nullptr || player == nullptr) return;
  Vector4 p = InstancePosition(player);
  const f32 lead = Payload<f32>(command, 16);
  if (lead != 0.0f) {
    const Vector4 v =
        title_conditions::CharacterVelocity(title_conditions::CharacterAgentOf(player));
    p.x += lead * v.x;
    p.y += lead * v.y;
    p.z += lead * v.z;
  }
  const f32 radius2 = Payload<f32>(command, 12);
  const Vector4 own = radius2 != 0.0f ? InstancePosition(AgentContext(agent)) : p;
  const bool current_allowed = Payload<u8>(command, 20) != 0;
  s32 found = -1;
  f32 best = 1e30f;
  // Both ends are zero-based and inclusive, and key_count cuts off a range that runs past the
  // path.
  for (u32 i = Payload<u8>(command, 21); i <= Payload<u8>(command, 22) && i < path->key_count;
       ++i) {
    const Vector4* key = KeyAt(path, i);
    if (key == nullptr || (!current_allowed && i == path->key)) continue;
    // The parser has already squared the radius, so 10 is stored as 100 and no root is needed. A
    // key exactly on the radius is out.
    if (radius2 != 0.0f && !(gm::DistanceSquared3(*key, p) < radius2)) continue;
    const f32 d = gm::DistanceSquared3(*key, own);
    if (d < best) {
      best = d;
      found = static_cast<s32>(i);
    }
  }
  if (found < 0) return;
  path->key = static_cast<u8>(found);
  path->flags &= static_cast<u8>(~kKeyPathWrapped);
}

void Cmd524_SetKeyNearestPlayer_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsKeyword(t, 594)) Payload<u8>(command, 20) = 1;
    if (IsDesignatorToken(t)) return;
    const f32 v = TokenFloat(t);
    if (t->key == 60 && v > 1e-5f) Payload<f32>(command, 12) = v * v;
    if (t->key == 283) Payload<f32>(command, 16) = v;
    // Scripts count keys from 1: 1 is stored as 0 and 4 as 3.
    if (t->key == 90) Payload<u8>(command, 21) = static_cast<u8>(t->value - 1);
    if (t->key == 91) Payload<u8>(command, 22) = static_cast<u8>(t->value - 1);
  });
}

void Cmd573_SetNearestPointFlags_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  InstanceContext* self = AgentContext(AgentOf(runner));
  ChunkEntry* entry = EntryOf(self);
  if (entry == nullptr) return;
  const Vector4 p = InstancePosition(self);
  RoutePoint* point = NearestAiPosition(entry, &p, nullptr);
  if (point == nullptr) return;
  const u32 s = Payload<u32>(command, 12);
  const auto flip = [&](u32 field, u32 set, u32 clear, u16 bit) {
    if (field == set) point->point_flags |= bit;
    if (field == clear) point->point_flags &= static_cast<u16>(~bit);
  };
  // The first switch is reversed: on (1) clears flag 0x1 and off (2) sets it, while for 0x2 and
  // 0x4 on sets and off clears. A field of 0 or 3 leaves its flag alone.
  flip(s & 3u, 2, 1, 0x1);
  flip((s >> 2) & 3u, 1, 2, 0x2);
  flip((s >> 4) & 3u, 1, 2, 0x4);
}

void Cmd573_SetNearestPointFlags_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& s = Payload<u32>(command, 12);
    if (t->key >= 175 && t->key <= 177)
      SetBitField(s, 2 * (t->key - 175u), 3u, TokenIsOn(t) != 0 ? 1u : 2u);
    if (t->key == 101 || t->key == 174) {
      Payload<u32>(command, t->key == 101 ? 16 : 20) = t->value;
      s |= 1u << 6;
    }
  });
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd549_GetShortRoute, &Cmd549_GetShortRoute_Execute,
                             &Cmd549_GetShortRoute_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd524_SetKeyNearestPlayer, &Cmd524_SetKeyNearestPlayer_Execute,
                             &Cmd524_SetKeyNearestPlayer_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd573_SetNearestPointFlags, &Cmd573_SetNearestPointFlags_Execute,
                             &Cmd573_SetNearestPointFlags_ParseTokens);
