// The title's focus, agent-reference, route and key-point commands on spatial kit agents over the
// kit world and the kit's route networks: the gathered instances' choices (nearest, first, list B's
// holder, claims, the current target), the slot cleared when none is gathered, the shared list
// storage, the ray cast focus point, the route point nearest an instance, the focus switches, the
// small player and character commands, the short route planned by the route graph's own search,
// the key nearest the player and the point flag switches.
#include "game/agents/focus.h"
#include "game/core/heap.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_manager.h"
#include "game/script/commands/title_command_frame.h"
#include "game/script/key_path.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/route_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/title/commands/agent_focus_commands.h"
#include "game/title/commands/character_slots.h"
#include "game/title/commands/route_key_commands.h"
#include "game/world/placement_query.h"

namespace {

using qt::Keyword;
using qt::Token;

constexpr u32 kAllClasses = 0xFFFFFFFFu;

u32 F(f32 v) { return __builtin_bit_cast(u32, v); }

// A candidate of type `type` at `at` in the scene's chunk, with instance flag 0x08.
InstanceContext* Candidate(qt::SpatialScene& s, const Vector4& at, s16 type) {
  InstanceNodeType0* agent = qt::NewSpatialAgent(s.chunk, at);
  u8* record = static_cast<u8*>(qt::ZeroedRecord(72));
  qt::FieldAt<s16>(record, 6) = type;
  agent->prototype.linked_record = GuestAddress(record);
  InstanceContext* c = qt::Instance(agent);
  c->flags = 0x08u;
  qt::PlaceWorldInstance(s.chunk, c, 1u);
  return c;
}

// RequestFocusCommand with the words +44 and +48, half-size 10 and every node class.
ScriptCommand* Request(u32 word44, u32 word48, const s16* list_a = nullptr, u32 a = 0) {
  ScriptCommand* c = qt::NewCommand(557);
  for (u32 i = 0; i < a; ++i) qt::FieldAt<s16>(c, 32 + 2 * i) = list_a[i];
  qt::FieldAt<u32>(c, 44) = word44 | (a << 16);
  qt::FieldAt<u32>(c, 48) = word48;
  qt::FieldAt<u32>(c, 52) = kAllClasses;
  qt::FieldAt<f32>(c, 56) = 10.0f;
  return c;
}
constexpr u32 kNearest = 1u << 19, kRandom = 1u << 22, kClaim = 1u << 29;
constexpr u32 kCurrentAllowed = 1u << 5;

// A chunk bound to its entry in the chunk manager, the route graph, and a network in the entry's
// slot.
struct Routes {
  ChunkEntry* entry;
  RouteGraph* graph;
  RouteNetwork* network;
};
template <u32 P, u32 L>
Routes NewRoutes(qt::SpatialScene& s, const qt::RoutePointSpec (&points)[P],
                 const qt::RouteLinkSpec (&links)[L]) {
  ChunkManager* manager = qt::NewChunkManager();
  qr::guest::ChunkManager() = GuestAddress(manager);
  Routes r{nullptr, qt::NewRouteGraph(), nullptr};
  s.chunk = qt::NewLoadedChunk("zone", manager, &r.entry);
  qt::Instance(s.agent)->chunk = qt::Instance(s.other)->chunk = s.chunk;
  r.network = qt::AddRouteNetwork(r.graph, r.entry->id, points, links);
  r.entry->route_network = GuestAddress(r.network);
  return r;
}

}  // namespace

QT_TEST(TitleRequestFocus, ChoicesOfTheGatheredInstances) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{50, 0, 0, 1});
  InstanceContext* east = Candidate(s, Vector4{3, 0, 0, 1}, 10);
  InstanceContext* west = Candidate(s, Vector4{-3, 0, 0, 1}, 11);
  InstanceContext* near = Candidate(s, Vector4{0, 0, 1, 1}, 12);
  const s16 tens[] = {10, 11};
  // "First" is the placement grid's gathering order (cell by cell, the newest of a cell first).
  u32 gathered[4];
  PlacementQuery order;
  InitGatherQuery(&order, gathered, 4);
  const f32 sphere[4] = {0.0f, 0.0f, 0.0f, 10.0f};
  ChunkInstancesInSphere(s.chunk, sphere, kAllClasses, &order, 0);
  QT_ASSERT_EQ(order.count, 3u);
  auto rank = [&](const InstanceContext* c) {
    u32 i = 0;
    while (i < order.count && gathered[i] != GuestAddress(c)) ++i;
    return i;
  };
  InstanceContext* first_pair = rank(east) < rank(west) ? east : west;
  InstanceContext* second_pair = first_pair == east ? west : east;
  InstanceContext* first_all = GuestPointer<InstanceContext>(gathered[0]);
  struct Case {
    const char* label;
    u32 word44, word48;
    u32 listed;              // ids of `tens` in list A
    InstanceContext* focus;  // the current target (slot 0), null none
    InstanceContext* expected;
  } cases[] = {
      {"nearest", kNearest, 0, 0, nullptr, near},
      {"nearest skips the current target", kNearest, 0, 0, near, first_pair},
      {"nearest may take it again", kNearest, kCurrentAllowed, 0, near, near},
      {"equal distances: the first gathered", kNearest, 0, 2, nullptr, first_pair},
      {"equal distances without the current", kNearest, 0, 2, first_pair, second_pair},
      {"first match takes the current", 0, 0, 2, first_pair, first_pair},
      {"first gathered", 0, 0, 0, nullptr, first_all},
  };
  for (const Case& c : cases) {
    ClearFocus(s.agent);
    if (c.focus != nullptr) SetFocusObject(s.agent, c.focus);
    qt::RunCommand(Request(c.word44, c.word48, tens, c.listed), s.agent);
    if (s.agent->prototype.focus.instance != c.expected || (s.agent->prototype.flags & 3u) != 1u)
      QT_FAIL(c.label);
  }
  // At random among list A's: the draw's count is the matches'.
  qt::RunCommand(Request(kRandom, 0, tens, 1), s.agent);
  QT_EXPECT_EQ(s.agent->prototype.focus.instance, east);
}

QT_TEST(TitleRequestFocus, SlotsClaimsHoldersAndNothingGathered) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{50, 0, 0, 1});
  InstanceContext* a = Candidate(s, Vector4{1, 0, 0, 1}, 10);
  InstanceContext* b = Candidate(s, Vector4{2, 0, 0, 1}, 10);
  // Claimed by the first request (also into agent reference 2), skipped by a claim filter of 2.
  qt::RunCommand(Request(kNearest | kClaim | (1u << 30), 1), s.agent);
  QT_EXPECT_EQ(s.agent->agent_ref1, a);
  QT_EXPECT_EQ(s.agent->agent_ref2, a);
  QT_EXPECT_EQ(a->flags & 0x100u, 0x100u);
  qt::RunCommand(Request(kNearest | (2u << 27), 2), s.agent);
  QT_EXPECT_EQ(s.agent->agent_ref2, b);
  qt::RunCommand(Request(kNearest | (1u << 27), 3),
                 s.agent);  // only claimed ones; slot 3 stores nothing
  QT_EXPECT_EQ(s.agent->agent_ref2, b);
  // List B: the holder of the matched candidate is stored.
  InstanceNodeType0* holder_node = qt::NewSpatialAgent(nullptr, Vector4{9, 9, 9, 1});
  InstanceContext* holder = qt::Instance(holder_node);
  u8* record = static_cast<u8*>(qt::ZeroedRecord(72));
  qt::FieldAt<s16>(record, 6) = 30;
  holder_node->prototype.linked_record = GuestAddress(record);
  InstanceContext* held = Candidate(s, Vector4{4, 0, 0, 1}, 20);
  held->attachment_parent = holder;
  ScriptCommand* both = Request(0, 1u << 3);
  qt::FieldAt<s16>(both, 32) = 30;
  qt::FieldAt<s16>(both, 40) = 20;
  qt::FieldAt<u32>(both, 44) |= 1u << 16;
  qt::RunCommand(both, s.agent);
  QT_EXPECT_EQ(s.agent->prototype.focus.instance, holder);
  // Nothing gathered: slot 0 keeps its word and loses its kind; slots 1 and 2 are cleared.
  ScriptCommand* none = Request(0, 0);
  qt::FieldAt<u32>(none, 52) = 0;
  qt::RunCommand(none, s.agent);
  QT_EXPECT_EQ(s.agent->prototype.flags & 3u, 0u);
  QT_EXPECT_EQ(s.agent->prototype.focus.instance, holder);
  for (u32 slot = 1; slot <= 2; ++slot) {
    qt::FieldAt<u32>(none, 48) = slot;
    qt::RunCommand(none, s.agent);
  }
  QT_EXPECT_TRUE(s.agent->agent_ref1 == nullptr && s.agent->agent_ref2 == nullptr);
}

QT_TEST(TitleRequestFocus, TokensShareTheListStorage) {
  const ScriptToken tokens[] = {Token(16, 1),  Token(16, 2),  Token(16, 3),       Token(16, 4),
                                Token(16, 5),  Token(123, 9), Token(2, F(1e-4f)), Keyword(526),
                                Keyword(529),  Keyword(520),  Keyword(75),        Keyword(594),
                                Token(6, 0x13)};
  ScriptCommand* c = qt::NewCommand(557, tokens);
  QT_EXPECT_EQ(qt::FieldAt<s16>(c, 40), 9);  // list B's first id over list A's fifth
  QT_EXPECT_EQ((qt::FieldAt<u32>(c, 44) >> 16) & 7u, 5u);
  QT_EXPECT_EQ((qt::FieldAt<u32>(c, 48) >> 3) & 3u, 1u);
  QT_EXPECT_EQ((qt::FieldAt<u32>(c, 44) >> 23) & 15u, 5u);
  QT_EXPECT_EQ((qt::FieldAt<u32>(c, 44) >> 27) & 3u, 2u);
  QT_EXPECT_EQ((qt::FieldAt<u32>(c, 44) >> 4) & 15u, 3u);
  QT_EXPECT_EQ((qt::FieldAt<u32>(c, 44) >> 8) & 0xFFu, 0x13u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c, 44) & (1u << 20), 1u << 20);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c, 48) & kCurrentAllowed, kCurrentAllowed);
  QT_EXPECT_EQ(qt::FieldAt<u32>(c, 52),
               0x8000u);  // the first include replaced, then 520 removed its own
  // Eight appends wrap the 3-bit count to 0.
  const ScriptToken eight[] = {Token(16, 1), Token(16, 2), Token(16, 3), Token(16, 4),
                               Token(16, 5), Token(16, 6), Token(16, 7), Token(16, 8)};
  QT_EXPECT_EQ((qt::FieldAt<u32>(qt::NewCommand(557, eight), 44) >> 16) & 7u, 0u);
}

QT_TEST(TitleFocusCommands, RayCastFocusPoint) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{50, 0, 0, 1});
  qt::AddWorldBox(s.chunk, Vector4{-1, -1, 4, 1}, Vector4{1, 1, 6, 1}, 64);
  ScriptCommand* still = qt::NewCommand(525, {Token(0, F(1e-5f)), Token(2, F(-4e-5f))});
  ClearFocus(s.agent);
  qt::RunCommand(still, s.agent);
  QT_EXPECT_EQ(s.agent->prototype.flags & 3u, 0u);
  qt::RunCommand(qt::NewCommand(525, {Token(2, F(10.0f)), Token(60, F(1.0f))}), s.agent);
  QT_EXPECT_EQ(s.agent->prototype.flags & 3u, 2u);
  QT_EXPECT_NEAR(s.agent->prototype.focus.position.z, 5.0f, 1e-5f);  // hit at 4, one further out
  QT_EXPECT_NEAR(s.agent->prototype.focus.position.x, 0.0f, 1e-6f);
}

QT_TEST(TitleFocusCommands, NearestPointSwitchesAndPlayerCommands) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{20, 0, 0, 1});
  InstanceContext* player = qt::Instance(s.other);
  qt::SetActiveCharacter(player);
  qt::SetActivePlayer(player);
  ScriptCommand* nearest = qt::NewCommand(575, {Token(6, 255)});
  qt::RunCommand(nearest, s.agent);  // no route network: the player raised by 0.1 in z
  QT_EXPECT_EQ(s.agent->prototype.flags & 3u, 2u);
  QT_EXPECT_BITS(s.agent->prototype.focus.position.z, 0.1f);
  QT_EXPECT_BITS(s.agent->prototype.focus.position.x, 20.0f);
  const qt::RoutePointSpec points[] = {{25, 0, 0}, {200, 0, 0, 0, 4}, {21, 0, 0, 0, 16}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  NewRoutes(s, points, links);
  qt::RunCommand(nearest, s.agent);
  QT_EXPECT_BITS(s.agent->prototype.focus.position.y, 0.5f);
  QT_EXPECT_BITS(s.agent->prototype.focus.position.x, 25.0f);
  // The focus switches: flag 0x400 set, 0x10 cleared; bits 8-9 without the agent records skipped.
  InstanceContext* focus = qt::Instance(s.other);
  focus->flags = 0x10u;
  SetFocusObject(s.agent, focus);
  qt::RunCommand(qt::NewCommand(558, {Token(520, 0), Token(523, 1), Token(534, 0)}), s.agent);
  QT_EXPECT_EQ(focus->flags, 0x400u);
  // The player and the character commands.
  ClearFocus(s.agent);
  qt::RunCommand(qt::NewCommand(556), s.agent);
  QT_EXPECT_EQ(s.agent->prototype.focus.instance, player);
  qt::RunCommand(qt::NewCommand(566), s.agent);
  QT_EXPECT_EQ(s.agent->agent_ref1, player);
  qt::RunCommand(qt::NewCommand(567), s.agent);
  QT_EXPECT_BITS(s.agent->player_position.x, 20.0f);
  QT_EXPECT_EQ(s.agent->prototype.flags & (1u << 13), 1u << 13);
  u8* controller = GuestPointer<u8>(qr::guest::GameContext());
  qt::FieldAt<u32>(controller, game_controller::kCharacterSlots + 4) = qt::NewKitReference(focus);
  QT_EXPECT_EQ(TokenCharacter(563), 1u);
  QT_EXPECT_EQ(TokenCharacter(564), 3u);
  QT_EXPECT_EQ(TokenCharacter(566), 6u);
  ClearFocus(s.agent);
  qt::RunCommand(qt::NewCommand(576, {Token(569, 566)}), s.agent);  // index 6: none
  QT_EXPECT_EQ(s.agent->prototype.flags & 3u, 0u);
  qt::SetReturn("AgentMayAct", 0);
  qt::RunCommand(qt::NewCommand(576, {Token(569, 563)}), s.agent);
  QT_EXPECT_EQ(s.agent->prototype.flags & 3u, 0u);
  qt::SetReturn("AgentMayAct", 1);
  qt::RunCommand(qt::NewCommand(576, {Token(569, 563)}), s.agent);
  QT_EXPECT_EQ(s.agent->prototype.focus.instance, focus);
}

QT_TEST(TitleRouteCommands, RequestFlags) {
  QT_EXPECT_EQ(ShortRouteRequestFlags(0xFFFFFFFFu, 0xFFFFFFFFu), 4u);
  QT_EXPECT_EQ(ShortRouteRequestFlags(0, 0), 0x1FE0000u);  // bits 17-24
  QT_EXPECT_EQ(ShortRouteRequestFlags((1u << 17) | (1u << 18) | (1u << 22), 1u << 2), 0x1B40002u);
}

QT_TEST(TitleRouteCommands, ShortRouteByTheRouteGraph) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{50, 0, 0, 1});
  const qt::RoutePointSpec points[] = {{0, 0, 0, 1}, {4, 0, 0, 1}, {8, 0, 0, 1}, {12, 0, 0, 1, 4}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}, {2, 3}};
  Routes r = NewRoutes(s, points, links);
  KeyPath* path = qt::NewRecord<KeyPath>();
  InitKeyPath(path);
  s.agent->key_path = path;
  // The target is the agent's focus position (point selector 246 of the agent itself, space 0).
  const Vector4 goal{12, 0, 1, 1};
  StoreFocusPosition(s.agent, goal);
  auto at_focus_position = [](ScriptCommand* command) {
    u32& c = qt::FieldAt<u32>(command, 32);
    c = (c & ~(0xFu << 28) & ~0xFFFFu) | 246u << 8 | 0xFFu;
    return command;
  };
  // Link options 1-4 allowed (the payload word +36), so the game path finder's costs refuse none of
  // these links (flags 0).
  auto allowing = [&](ScriptCommand* command) {
    qt::FieldAt<u32>(command, 36) |= 0x1Eu;
    return at_focus_position(command);
  };
  qt::RunCommand(allowing(qt::NewCommand(549, {Keyword(535)})), s.agent);
  QT_ASSERT_TRUE(path->route != nullptr);
  QT_EXPECT_EQ(path->route->count, 4u);
  QT_EXPECT_EQ(path->route->indices[0], 3u);
  QT_EXPECT_BITS(r.graph->centre[0], 6.0f);
  // A target point whose edge lies beyond the limit: the old route is still dropped.
  path->flags = kKeyPathWrapped;
  const Vector4 aside{12, 0, 2, 1};  // 2 from point 3, 1 from its edge
  StoreFocusPosition(s.agent, aside);
  qt::RunCommand(at_focus_position(qt::NewCommand(549, {Token(248, F(0.5f))})), s.agent);
  QT_EXPECT_TRUE(path->route == nullptr);
  QT_EXPECT_EQ(path->flags & kKeyPathWrapped, 0u);
  // A required target flag (576: 0x0002) no point has: no route.
  StoreFocusPosition(s.agent, goal);
  qt::RunCommand(allowing(qt::NewCommand(549, {Keyword(576)})), s.agent);
  QT_EXPECT_TRUE(path->route == nullptr);
  // Flag 0x0004 (575) makes point 3 the target even for a designated point at the start.
  const Vector4 origin{0, 0, 0, 1};
  StoreFocusPosition(s.agent, origin);
  qt::RunCommand(allowing(qt::NewCommand(549, {Keyword(575)})), s.agent);
  QT_ASSERT_TRUE(path->route != nullptr);
  QT_EXPECT_EQ(path->route->indices[0], 3u);
}

QT_TEST(TitleRouteCommands, KeyNearestPlayerAndPointFlags) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{10, 0, 0, 1});
  qt::SetActivePlayer(qt::Instance(s.other));
  qt::AddTitleObjectNode(qt::Instance(s.other), 12);
  KeyPath* path = qt::NewRecord<KeyPath>();
  InitKeyPath(path);
  for (u32 k = 0; k < 5; ++k) {
    auto* key = static_cast<Vector4*>(MemoryAllocate(sizeof(Vector4)));
    *key = Vector4{static_cast<f32>(3 * k), 0, 0, 1};
    AddKey(path, GuestAddress(key));
  }
  s.agent->key_path = path;
  struct Case {
    const char* label;
    u32 first, last, current;
    bool again;
    f32 radius;
    u32 expected;
  } cases[] = {
      {"the key nearest the player", 1, 5, 0, false, 0, 3},
      {"first above last: nothing", 4, 2, 0, false, 0, 0},
      {"the one key in range is current", 4, 4, 3, false, 0, 3},
      {"the current one may be taken", 1, 5, 3, true, 0, 3},
      {"the current one skipped", 1, 5, 3, false, 0, 4},
      {"in radius, nearest the agent", 1, 5, 0, false, 7.0f, 2},
  };
  for (const Case& c : cases) {
    path->key = static_cast<u8>(c.current);
    ScriptCommand* command =
        c.again ? qt::NewCommand(524, {Token(90, c.first), Token(91, c.last), Keyword(594)})
                : qt::NewCommand(524, {Token(90, c.first), Token(91, c.last)});
    if (c.radius != 0) qt::FieldAt<f32>(command, 12) = c.radius * c.radius;
    qt::RunCommand(command, s.agent);
    if (path->key != c.expected) QT_FAIL(c.label);
  }
  const qt::RoutePointSpec points[] = {{0, 0, 1, 1, 0x6}, {9, 0, 0, 1}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  Routes r = NewRoutes(s, points, links);
  qt::RunCommand(qt::NewCommand(573, {Token(175, 1), Token(176, 1), Token(177, 1)}), s.agent);
  const RoutePoint* point = GuestPointer<RoutePoint>(GuestPointer<u32>(r.network->points)[0]);
  QT_EXPECT_EQ(point->point_flags, 0x1u);
  qt::RunCommand(qt::NewCommand(573, {Token(175, 0), Token(176, 0)}), s.agent);
  QT_EXPECT_EQ(point->point_flags, 0x2u);
}
