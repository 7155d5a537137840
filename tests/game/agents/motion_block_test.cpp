// The motion block's resets (full, sticky and normal), the contact-response setters the launch
// parser calls, the rider test by id or class mask, and riders attached to a sticky agent, released
// by the normal state and kept or released by the stop.
#include "game/agents/contact_response.h"
#include "game/agents/motion_block.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/core/heap.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

u32 Word(const MotionBlock* block, u32 offset) { return *GuestPointer<u32>(GuestAddress(block) + offset); }
u8 Byte(const MotionBlock* block, u32 offset) { return *GuestPointer<u8>(GuestAddress(block) + offset); }
constexpr u32 kOne = 0x3F800000u;

MotionBlock* Filled() {
  auto* block = qt::NewRecord<MotionBlock>();
  memset(block, 0xFF, sizeof(MotionBlock));
  return block;
}

// A sticky agent's block (owner its node) and a rider beside it.
struct Sticky {
  Agent* agent;
  InstanceContext* owner;
  MotionBlock* block;
};
Sticky NewSticky(u32 message) {
  Sticky s;
  s.agent = qt::NewTestAgent();
  s.owner = qt::NewAgentContext(nullptr, s.agent);
  s.block = ConstructMotionBlock(qt::NewRecord<MotionBlock>(), 1, 0);
  s.block->owner = &s.agent->prototype.base;
  s.block->flags |= kMotionBlockSticky;
  s.block->class_mask = 2;
  s.block->sticky_separation = __builtin_bit_cast(u32, 0.5f);
  s.block->sticky_message = message;
  s.block->sticky_rider = 3;
  return s;
}
InstanceContext* NewRider() { return qt::NewAgentContext(nullptr, qt::NewTestAgent()); }
bool Rides(InstanceContext* rider, InstanceContext* owner) {
  return (rider->flags & kContextAttached) != 0 && rider->attachment_parent == owner;
}

}  // namespace

QT_TEST(MotionBlock, Resets) {
  struct Case {
    const char* label;
    u32 full, sticky;
    u32 mode;          // +104
    u32 flags;         // +108
    u32 response;      // +92
    u32 type;          // u16 +0
    u32 key_point;     // +48
    u32 word_60, word_68, word_88;
  };
  const Case cases[] = {
      {"full", 1, 0, kMotionModeKept, 0xFFFF8038u, 0xFFF00800u, 0, 0, 0, kOne, kOne},
      {"sticky", 0, 1, kMotionModeKept | (4u << 28), 0xFFFF8038u, ~0u, 0xFFE0u, 0xFF, ~0u, ~0u, ~0u},
      {"normal", 0, 0, kMotionModeKept, 0xFFFE0038u, ~0u, 0, 255, 0, ~0u, ~0u},
  };
  for (const Case& c : cases) {
    MotionBlock* b = ConstructMotionBlock(Filled(), c.full, c.sticky);
    if (Word(b, 104) != c.mode || Word(b, 108) != c.flags || Word(b, 92) != c.response ||
        b->type != c.type || Byte(b, 48) != c.key_point || Word(b, 60) != c.word_60 ||
        Word(b, 68) != c.word_68 || Word(b, 88) != c.word_88)
      QT_FAIL(c.label);
    // Every reset clears the sticky parameters.
    if (Word(b, 112) != 0 || Word(b, 116) != 0 || Word(b, 120) != 0 || Word(b, 124) != 0 || b->sticky_rider != 0)
      QT_FAIL(c.label);
  }
  // The full reset clears the parameters and keeps the owner and +130.
  MotionBlock* full = ResetMotionBlock(Filled());
  const u32 cleared[] = {0, 44, 64, 72, 76, 80, 84, 96, 100};
  for (u32 offset : cleared) QT_EXPECT_EQ(Word(full, offset), 0u);
  QT_EXPECT_EQ(Word(full, 132), ~0u);
  // The normal state clears only the first 48 bytes of the parameters, and both contact words.
  MotionBlock* normal = ConstructMotionBlock(Filled(), 0, 0);
  QT_EXPECT_EQ(Word(normal, 44), 0u);
  QT_EXPECT_EQ(Word(normal, 52), ~0u);
  QT_EXPECT_EQ(Word(normal, 64), 0u);
  // Over a zeroed block the full and the sticky reset set the sticky-state bit (15) themselves, and
  // the normal state gives it no key point (255).
  const u32 zeroed[][4] = {{1, 0, 0x8000u, 0}, {0, 1, 0x8000u, 0}, {0, 0, 0u, 255}};
  for (const auto& z : zeroed) {
    MotionBlock* b = ConstructMotionBlock(qt::NewRecord<MotionBlock>(), z[0], z[1]);
    QT_EXPECT_EQ(Word(b, 108), z[2]);
    QT_EXPECT_EQ(Byte(b, 48), z[3]);
  }
}

// The deleting destructor frees the block only with bit 0 of its flags.
QT_TEST(MotionBlock, DestroyFreesOnlyWithBitZero) {
  const u32 cases[][2] = {{0, 0}, {2, 0}, {1, 1}, {3, 1}};
  for (const auto& c : cases) {
    auto* block = static_cast<MotionBlock*>(MemoryAllocate(sizeof(MotionBlock)));
    QT_ASSERT_TRUE(block != nullptr);
    const u32 before = qt::HeapItemsInUse();
    DestroyMotionBlock(block, c[0]);
    QT_EXPECT_EQ(before - qt::HeapItemsInUse(), c[1]);
    if (c[1] == 0) MemoryDeallocate_(block);
  }
}

QT_TEST(MotionBlock, ContactResponses) {
  const u32 words[4] = {1, 2, 3, 4};
  struct Case {
    const char* label;
    u32 first, second;  // kinds, 0 none
    u32 before, word23;  // the response word before and after
    bool vector;        // words 19-22 copied
  };
  const Case cases[] = {
      {"3 then 5 keeps 3, flag 2", 3, 5, 0, (3u << 6) | 2u, true},
      {"2 copies and sets", 2, 0, 0, 2u << 6, true},
      {"1 and 7 set the kind alone", 1, 7, 0, 7u << 6, false},
      {"7 then 1: the kind replaced", 7, 1, 0, 1u << 6, false},
      {"the kind's four bits replaced, the others kept", 1, 0, 0xFFFFFFFFu, 0xFFFFFC7Fu, false},
      {"2 over every bit: bits 6-9 made 2", 2, 0, 0xFFFFFFFFu, 0xFFFFFCBFu, true},
      {"4 and 6 flags 1 and 4", 4, 6, 0, 5u, false},
      {"5 adds flag 2 to the others", 5, 0, 0xF000u, 0xF002u, false},
      {"8 changes nothing", 8, 0, 0xF000u, 0xF000u, false},
      {"0 changes nothing", 0, 0, 0xF000u, 0xF000u, false},
  };
  for (const Case& c : cases) {
    u32 block[28] = {};
    block[23] = c.before;
    SetContactResponseKind(block, c.first, words);
    if (c.second != 0) SetContactResponseKind(block, c.second, words);
    bool copied = true;
    for (u32 i = 0; i < 4; ++i) copied = copied && block[19 + i] == words[i];
    bool untouched = true;
    for (u32 i = 0; i < 4; ++i) untouched = untouched && block[19 + i] == 0;
    if (block[23] != c.word23 || (c.vector ? !copied : !untouched)) QT_FAIL(c.label);
  }
  // The selector is bits 28-30 of the mode word, value & 7; the word's other bits are kept.
  const struct {
    u32 before, value, after;
  } selectors[] = {{0x8FFFFFFFu, 13, 0xDFFFFFFFu}, {0x7FFFFFFFu, 0, 0x0FFFFFFFu},
                   {0xF0000000u, 2, 0xA0000000u}};
  for (const auto& c : selectors) {
    u32 block[28] = {};
    block[26] = c.before;
    SetContactResponseSelector(block, c.value);
    QT_EXPECT_EQ(block[26], c.after);
    QT_EXPECT_EQ(block[25] | block[27], 0u);
  }
}

QT_TEST(MotionBlock, RiderTest) {
  Agent* rider_agent = qt::NewTestAgent();
  InstanceContext* rider = qt::NewAgentContext(nullptr, rider_agent);
  u16* handler = reinterpret_cast<u16*>(qt::NewRecord<Vector4>());
  rider_agent->prototype.linked_record = GuestAddress(handler);
  rider->nodes.classes = 0x12;
  struct Case {
    const char* label;
    s16 id;
    u32 mask;
    u16 handler_id;
    s32 takes;
  };
  const Case cases[] = {
      {"id 0, mask 0", 0, 0, 5, 0},
      {"15-bit id", 5, 0, 0x8005, 1},
      {"other id", 5, 0x12, 6, 0},
      {"mask shares a class", 0, 0x10, 6, 1},
      {"mask shares none", 0, 0x21, 6, 0},
  };
  for (const Case& c : cases) {
    MotionBlock block{};
    block.sticky_rider = c.id;
    block.class_mask = c.mask;
    handler[3] = c.handler_id;
    if (FUN_00236a48(&block, rider) != (c.takes != 0)) QT_FAIL(c.label);
  }
}

QT_TEST(MotionBlock, RidersAttachAndLetGo) {
  // Message 0 queues nothing; a message is queued to the rider, from the owner, for its instance
  // node (node classes 2). The rider's link is captured (its transform kept relative to the owner)
  // and its entry marked; a second rider does not replace the first.
  const u32 messages[] = {0, 9};
  for (u32 message : messages) {
    Sticky s = NewSticky(message);
    InstanceContext* rider = NewRider();
    FUN_002368b0(s.block, rider);
    QT_EXPECT_TRUE(Rides(rider, s.owner));
    AttachmentNode* node = AttachmentsOf(s.owner);
    QT_EXPECT_EQ(node->separation, 0.5f);
    QT_EXPECT_EQ(rider->pending_messages != nullptr, message != 0);
    if (rider->pending_messages != nullptr) {
      auto* event = static_cast<EventCaller*>(HolderTarget(&rider->pending_messages->event));
      QT_ASSERT_TRUE(event != nullptr);
      QT_EXPECT_EQ(event->message_id, 9u);
      QT_EXPECT_EQ(event->node_classes, 2u);
      QT_EXPECT_EQ(HolderTarget(&event->sender), static_cast<void*>(s.owner));
    }
    QT_ASSERT_TRUE(node->links != nullptr);
    QT_EXPECT_EQ(node->links->count & 0xFu, 1u);
    QT_EXPECT_EQ(node->links->entries[0]->flags & kLinkRelative, kLinkRelative);
    const s32 entry = FindLinkedInstance(node, rider);
    QT_ASSERT_TRUE(entry >= 0);
    QT_EXPECT_EQ(node->linked_flags[entry] & (kLinkedMarked | kLinkedKeep), kLinkedMarked);
    InstanceContext* second = NewRider();
    FUN_002368b0(s.block, second);
    QT_EXPECT_TRUE(Rides(rider, s.owner));
    QT_EXPECT_TRUE(Rides(second, s.owner));
  }
  struct Case {
    const char* label;
    s32 stop;  // -1 the normal state, else the stop with this keep
    bool rides;
    bool cleared;
  };
  const Case cases[] = {
      {"normal state releases", -1, false, false},
      {"stop releases", 0, false, true},
      {"stop keeping the riders", 1, true, true},
  };
  for (const Case& c : cases) {
    Sticky s = NewSticky(9);
    InstanceContext* rider = NewRider();
    FUN_002368b0(s.block, rider);
    // An object held at a slot (no rider), its entry kept by the unlinks that honour it, stays
    // attached through every release.
    InstanceContext* held = NewRider();
    AttachmentNode* node = AttachmentsOf(s.owner);
    QT_ASSERT_TRUE(AttachObjectAtSlot(node, s.owner, held, 0, 0, nullptr, 0) != 0);
    const s32 entry = FindLinkedInstance(node, held);
    QT_ASSERT_TRUE(entry >= 0);
    node->linked_flags[entry] |= kLinkedKeep;
    if (c.stop < 0) {
      MakeMotionBlockNormal(s.block);
    } else {
      StopMotionBlockSticking(s.block, static_cast<u32>(c.stop));
    }
    const bool cleared = s.block->class_mask == 0 && s.block->sticky_separation == 0 &&
                         s.block->sticky_message == 0 && s.block->sticky_rider == 0 && (s.block->flags & kMotionBlockSticky) == 0;
    if (Rides(rider, s.owner) != c.rides || cleared != c.cleared || !Rides(held, s.owner))
      QT_FAIL(c.label);
  }
}
