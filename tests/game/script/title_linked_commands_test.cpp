// The title's linked-object commands on spatial kit agents: event 1 to each linked furniture in
// list order, the detach's flag, the linked spot nearest the player spread over claimed spots
// (each case a row of claimed marks), the position range's ends, and the focus on the linked
// object in the camera's view cone past the player's exclusion radius.
#include "game/agents/focus.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/objects/attachment_node.h"
#include "game/objects/game_object.h"
#include "game/objects/object_instance_context.h"
#include "game/script/commands/title_command_frame.h"
#include "game/testkit/builders.h"
#include "game/testkit/fakes/world.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/world/world_kit.h"

namespace {

using qt::Token;

u32 Class6(GameNode*) { return 6; }
u32 Class16(GameNode*) { return 16; }

AttachmentNode* AddLinkedList(InstanceContext* owner) {
  auto* node = static_cast<AttachmentNode*>(qt::ZeroedRecord(sizeof(AttachmentNode)));
  qt::NewKitNode(node, sizeof(AttachmentNode), qt::DefaultNodeClass(16, &Class6).address());
  qt::AddNodeToContext(owner, &node->base);
  return node;
}
// A linked instance at `at` (0 for an empty entry), appended to the list.
InstanceContext* Link(AttachmentNode* list, const Vector4* at, u32 flags = 0) {
  InstanceContext* c = nullptr;
  if (at != nullptr) {
    c = qt::NewContext(nullptr);
    qt::PlaceInstance(c, *at, 0.0f, 1.0f, 0.5f);
    c->flags = flags;
  }
  list->linked[list->state & kStateCountMask] = c;
  ++list->state;
  return c;
}

// A furniture object whose starter table has a starter at slot 1.
GameObject* g_furniture_object = nullptr;
void AddFurniture(InstanceContext* c) {
  if (g_furniture_object == nullptr) {
    g_furniture_object = qt::NewRecord<GameObject>();
    u16* ids = static_cast<u16*>(MemoryAllocate2(4));
    ids[0] = 0xFFFF;
    ids[1] = 0x0042;
    g_furniture_object->scripts = ObjectArray<u16>{GuestAddress(ids), 2};
  }
  auto* x = qt::NewRecord<ObjectInstanceContextBase>();
  x->owner = c;
  x->object = g_furniture_object;
  GameNode* node =
      qt::NewKitNode(qt::ZeroedRecord(32), 32, qt::DefaultNodeClass(16, &Class16).address());
  qt::FieldAt<u32>(node, 24) = GuestAddress(x);
  qt::AddNodeToContext(c, node);
}

Vector4 g_exclusion;
void Exclusion(void*, Vector4* out) { *out = g_exclusion; }

}  // namespace

QT_TEST(TitleLinkedCommands, FurnitureEventsAndDetach) {
  g_furniture_object = nullptr;
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
  AttachmentNode* list = AddLinkedList(qt::Instance(s.agent));
  const Vector4 at{1, 0, 0, 1};
  InstanceContext* first = Link(list, &at);
  Link(list, nullptr);
  InstanceContext* plain = Link(list, &at);
  InstanceContext* last = Link(list, &at);
  AddFurniture(first);
  AddFurniture(last);
  const u32 ids[] = {551, 552};
  for (u32 id : ids) {
    first->pending_messages = last->pending_messages = nullptr;
    qt::RunCommand(qt::NewCommand(id), s.agent);
    if (first->pending_messages == nullptr || last->pending_messages == nullptr)
      QT_FAIL("an event not sent");
    if (plain->pending_messages != nullptr) QT_FAIL("an event to an instance without furniture");
  }
  QT_EXPECT_EQ(qt::FieldAt<u32>(qt::NewCommand(553, {Token(18, 5)}), 12), 11u);
  qt::Instance(s.agent)->flags |= 0x80u;
  qt::RunCommand(qt::NewCommand(554), s.agent);
  QT_EXPECT_EQ(qt::Instance(s.agent)->flags & 0x80u, 0u);
}

QT_TEST(TitleLinkedCommands, NearestSpotSpreadOverClaimedSpots) {
  struct Case {
    const char* label;
    const char* spots;  // one per entry: '.' free, 'x' claimed
    u32 first, last;    // tokens 303 and 302 (255 the list's ends)
    f32 player_x;
    s32 chosen;  // -1: none, agent reference 1 cleared
  } cases[] = {
      {"one claimed: the nearest, claimed or not", "x.......", 255, 255, 0, 0},
      {"claimed only below: toward the upper middle", "xx......", 255, 255, 3, 5},
      {"claimed only above: toward the lower middle", "......xx", 255, 255, 4, 2},
      {"both sides and the nearest claimed: below it", "x..x..x.", 255, 255, 3, 2},
      {"both sides, the nearest free", "x.....x.", 255, 255, 3, 3},
      {"a range from 3 to 5", "........", 3, 5, 0, 2},
      {"a last position past the list", "........", 1, 20, 9, 7},
      {"last position 0: empty", "........", 255, 0, 3, -1},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{c.player_x, 0, 0, 1});
    qt::SetActiveCharacter(qt::Instance(s.other));
    AttachmentNode* list = AddLinkedList(qt::Instance(s.agent));
    InstanceContext* spots[8];
    for (u32 k = 0; c.spots[k] != 0; ++k) {
      const Vector4 at{static_cast<f32>(k), 0, 0, 1};
      spots[k] = Link(list, &at, c.spots[k] == 'x' ? 0x100u : 0u);
    }
    s.agent->agent_ref1 = qt::Instance(s.other);
    qt::RunCommand(qt::NewCommand(632, {Token(303, c.first), Token(302, c.last)}), s.agent);
    InstanceContext* expected = c.chosen >= 0 ? spots[c.chosen] : nullptr;
    if (s.agent->agent_ref1 != expected) QT_FAIL(c.label);
    if (expected != nullptr && (expected->flags & 0x100u) == 0) QT_FAIL(c.label);
  }
}

QT_TEST(TitleLinkedCommands, FocusOnTheLinkedObjectInView) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 10, 1});
  qt::SetActiveCharacter(qt::Instance(s.other));
  g_exclusion = Vector4{2, 0, 0, 0};
  auto* context = static_cast<u8*>(qt::ZeroedRecord(96));
  qt::FieldAt<u32>(context, 64) = qt::ClassTable::New(12).Entry(88, &Exclusion).address();
  qr::guest::PlayableCharacter() = GuestAddress(context);
  InstanceContext* camera = qt::NewContext(nullptr);
  qt::PlaceInstance(camera, Vector4{0, 0, 0, 1}, 0.0f, 1.0f, 0.5f);
  qt::SetWorldCamera(camera, Matrix4x4{});
  AttachmentNode* list = AddLinkedList(qt::Instance(s.agent));
  const Vector4 near{0, 0, 11, 1}, aside{5, 0, 1, 1}, unflagged{0, 0, 20, 1}, seen{0, 1, 30, 1},
      far{0, 0, 40, 1};
  Link(list, &near, 0x200u);   // within the exclusion radius of the player
  Link(list, &aside, 0x200u);  // outside the cone
  Link(list, &unflagged, 0u);  // may not take the focus
  InstanceContext* best = Link(list, &seen, 0x200u);
  Link(list, &far, 0x200u);  // farther from the player
  qt::RunCommand(qt::NewCommand(637), s.agent);
  QT_EXPECT_EQ(s.agent->prototype.focus.instance, best);
  QT_EXPECT_EQ(s.agent->prototype.flags & 3u, 1u);
  // No camera: the focus is left as it was.
  qt::SetWorldCamera(nullptr, Matrix4x4{});
  s.agent->prototype.flags &= ~3u;
  qt::RunCommand(qt::NewCommand(637), s.agent);
  QT_EXPECT_EQ(s.agent->prototype.flags & 3u, 0u);
  qr::guest::PlayableCharacter() = 0;
}
