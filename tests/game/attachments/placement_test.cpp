// Placing live instances: the placement rule, the ground snap, box shadows, clearing an instance's
// persistent flag, the player's reference point, the property walk, the motion body, and the frame
// steps of the cutscene skip.
#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/props_holder.h"
#include "game/loading/chunk_flags.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/object_rigid_body.h"
#include "game/render/shadows.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_records.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"

namespace {

const Vector4& PositionOf(InstanceContext* c) { return FUN_0019ab68(c->place)->position; }
bool Moved(InstanceContext* c) { return (c->flags & kContextOnMovedList) != 0; }

// A behaviour runner of the node with a packet of the mode.
BehaviourRunner* NewRunner(GameNode* node, u32 mode) {
  // Only the agent and the packet's mode are filled in. Tests that depend on catch_up or
  // arrival_distance set them afterwards.
  BehaviourRunner* r = qt::NewRecord<BehaviourRunner>();
  r->agent = node;
  r->packet = qt::NewRecord<ControlPacket>();
  r->packet->mode = mode;
  return r;
}

}  // namespace

QT_TEST(Placement, PlaceInstanceFollowsTheMatrixByThePlacementRule) {
  InstanceContext* c = qt::NewPlacedContext(nullptr, 1, 2, 3);
  // Passing the instance a copy of its own matrix shows that PlaceInstance compares first: nothing
  // differs, so it is neither marked as moved nor given any newer flags.
  Matrix4x4 own = c->place->matrix;
  PlaceInstance(c, &own);
  QT_EXPECT_FALSE(Moved(c));
  QT_EXPECT_EQ(c->place->flags, 0u);
  Matrix4x4 turned;
  // Row vectors: the first three rows are the quarter turn about y and the last is the
  // translation, so 4, 5, 6 land in m[12] to m[14]. Half of the 90 degrees gives sin 45 = cos 45 =
  // 0.7071 for the quaternion's y and w.
  const f32 rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 5, 6, 1};
  for (u32 i = 0; i < 16; ++i) turned.m[i] = rows[i];
  PlaceInstance(c, &turned);
  QT_EXPECT_TRUE(Moved(c));
  QT_EXPECT_EQ(c->place->position.x, 4.0f);
  QT_EXPECT_EQ(c->place->flags & (kPlacePositionNewer | kPlaceRotationNewer), kPlacePositionNewer | kPlaceRotationNewer);
  QT_EXPECT_NEAR(c->place->rotation.y, 0.70710677f, 1e-6f);  // a quarter turn about y
  QT_EXPECT_NEAR(c->place->rotation.w, 0.70710677f, 1e-6f);
  // PlaceAt marks the context moved every time, even for its own matrix.
  qt::ClearMovedContexts();
  // The last placement left position and rotation newer than the matrix. The matrix is brought up
  // to date first, so that the copy passed to PlaceAt really equals the instance's own.
  RotateAndTranslate(c->place);
  Matrix4x4 now = c->place->matrix;
  PlaceAt(c, &now);
  QT_EXPECT_TRUE(Moved(c));
  // PlaceAt leaves the opposite flags from PlaceInstance: here the matrix and its translation are
  // the newer side, and position and rotation have yet to follow.
  QT_EXPECT_EQ(c->place->flags & 15u, kPlaceTranslationNewer | kPlaceMatrixNewer);
}

QT_TEST(Placement, MovingAndTurningCompareExactly) {
  InstanceContext* c = qt::NewPlacedContext(nullptr, 1, 2, 3);
  struct Case {
    Vector4 to;
    s32 moved;
  };
  // The w of the target is ignored, so 7 against 1 is no move. There is no tolerance either:
  // 3.0000002 is the next float after 3 and already counts.
  const Case moves[] = {{{1, 2, 3, 7}, 0}, {{1, 2, 3.0000002f, 1}, 1}, {{-0.0f, 2, 3, 1}, 1}};
  for (const Case& m : moves) {
    c->place->position = Vector4{1, 2, 3, 1};
    c->place->flags = 0;
    QT_EXPECT_EQ(MoveInstanceTo(c, &m.to), m.moved);
    QT_EXPECT_EQ(c->place->flags, m.moved != 0 ? kPlacePositionNewer : 0u);
  }
  const Vector4 same{0, 0, 0, 1};
  QT_EXPECT_EQ(TurnInstanceTo(c, &same), 0);
  // As a rotation this is the same as the identity, yet it counts as a turn, because the
  // components are compared one by one and w is included here.
  const Vector4 other{0, 0, 0, -1};
  QT_EXPECT_EQ(TurnInstanceTo(c, &other), 1);
}

QT_TEST(Placement, SnappingToTheGround) {
  ChunkData* chunk = qt::NewTestChunk();
  qt::KitObjectNode* on = qt::NewObjectNode(1);
  InstanceContext* c = qt::NewPlacedContext(chunk, 1, 10, 2);
  qt::AddNodeToContext(c, &on->base);
  ObjectInstanceContextBase x{};
  x.owner = c;
  // The last float is the height kept above the ground. With the floor at 7 it gives the expected
  // 7 + 0.25 = 7.25.
  const f32 floats[6] = {0, 0, 0, 0, 0, 0.25f};
  x.holder = qt::NewHolder(3, qt::NewPropsList({nullptr, 0}, {floats, 6}, {nullptr, 0}));
  u32* helper = static_cast<u32*>(MemoryAllocate(24));
  x.helper = reinterpret_cast<InstanceCreationHelperBase*>(helper);
  // The on-ground bit starts out set, so that the failed snap below can be seen to clear it.
  helper[5] = 4;
  // Over nothing: it stays, the on-ground bit goes.
  QT_EXPECT_EQ(SnapInstanceToGround(&x), 0);
  QT_EXPECT_EQ(PositionOf(c).y, 10.0f);
  QT_EXPECT_EQ(helper[5], 0u);
  // Ground of another surface is not met, nor ground past the cast's reach (7 below its origin).
  qt::GiveChunkFloor(chunk, 7, 0x20);
  QT_EXPECT_EQ(SnapInstanceToGround(&x), 0);
  // The cast starts at 10 + 1 = 11 and reaches down to 4. A floor at 3.5 has the right surface but
  // lies 7.5 below the origin, so it is missed.
  qt::GiveChunkFloor(chunk, 3.5f, 64);
  QT_EXPECT_EQ(SnapInstanceToGround(&x), 0);
  QT_EXPECT_EQ(PositionOf(c).y, 10.0f);
  // Ground 4 below the cast's origin (one above the instance).
  qt::GiveChunkFloor(chunk, 7, 64);
  // A snap that succeeds does more than move the instance: it sets the on-ground bit again, sets
  // bit 8 on the mover and marks the context as moved. The x position stays as it was.
  QT_EXPECT_EQ(SnapInstanceToGround(&x), 1);
  QT_EXPECT_NEAR(PositionOf(c).y, 7.25f, 1e-5f);
  QT_EXPECT_EQ(PositionOf(c).x, 1.0f);
  QT_EXPECT_EQ(helper[5], 4u);
  QT_EXPECT_EQ(on->mover->flags & 8u, 8u);
  QT_EXPECT_TRUE(Moved(c));
}

QT_TEST(Placement, ABoxShadowTheSizeOfTheBox) {
  InstanceContext* c = qt::NewPlacedContext(nullptr, 0, 0, 0);
  // The box is 2 wide in x and 4 deep in z. The rectangle stores half of each, hence the 1.0 and
  // 2.0 expected below; the height of 3 enters neither.
  qt::SetWorldBox(c, Vector4{-1, 0, -2, 1}, Vector4{1, 3, 2, 1});
  AddBoxShadow(c, 4);
  auto* shadow = reinterpret_cast<ShadowNode*>(c->nodes.nodes[kShadowNodeClass]);
  QT_ASSERT_NE(shadow, nullptr);
  const auto* slot = GuestPointer<ShadowSlot>(shadow->slots[0]);
  QT_ASSERT_NE(slot, nullptr);
  QT_EXPECT_BITS(__builtin_bit_cast(u32, slot->cast_length), 0x41800000u);  // 16
  const auto* box = GuestPointer<ShadowShapes>(slot->first);
  // Two distances share this word, 30 in the low ten bits and 900 above them: 900 * 1024 + 30 =
  // 921630. The slot's reach repeats the 900.
  QT_EXPECT_EQ(box->distance, 30u + 900u * 1024u);
  QT_EXPECT_EQ(slot->reach, 900u);
  QT_EXPECT_BITS(__builtin_bit_cast(u32, box->cast_length), 0u);
  const auto* rectangle = GuestPointer<ShadowPlain>(box->plain);
  QT_EXPECT_EQ(rectangle->kind, 4u);
  QT_EXPECT_BITS(__builtin_bit_cast(u32, rectangle->width), 0x3F800000u);  // 1.0
  QT_EXPECT_BITS(__builtin_bit_cast(u32, rectangle->depth), 0x40000000u);  // 2.0
  QT_EXPECT_EQ(rectangle->offset[1], 0.1f);
  QT_EXPECT_EQ(rectangle->one, 1.0f);
  QT_EXPECT_EQ(shadow->slots[1] | shadow->slots[2] | shadow->slots[3], 0u);
  QT_EXPECT_EQ(shadow->base.owner, c);
}

QT_TEST(Placement, ClearingAnInstancesPersistentFlag) {
  struct Case {
    u32 instance_flags;
    bool saved_cleared;
    bool unsaved_cleared;
  };
  // Bit 0x40 allows the clearing and bit 0x80 picks the set. With 0x40 alone the unsaved flag
  // goes, with both bits the saved one, and with neither both flags stay. In no case are both
  // cleared.
  const Case cases[] = {{0x00u, false, false}, {0x40u, false, true}, {0xC0u, true, false}};
  for (const Case& k : cases) {
    ChunkManager* m = qt::NewChunkManager();
    ChunkEntry* entry = nullptr;
    ChunkData* chunk = qt::NewLoadedChunk("yard", m, &entry);
    SetPersistentFlag(entry->saved, 6, 1);
    SetPersistentFlag(entry->unsaved, 6, 1);
    // The instance: its object node names its object context (persistent slot 6), its class-13 node
    // its holder.
    qt::KitObjectNode* on = qt::NewObjectNode(1);
    auto* head = static_cast<ObjectInstanceContextBase*>(MemoryAllocate(32));
    *GuestPointer<u16>(GuestAddress(head) + 22) = 6;
    *GuestPointer<u32>(GuestAddress(on) + 132) = GuestAddress(head);
    // The block is large enough for the holder's address at offset 128. The recording node is
    // copied to its start first, so that the copy can't overwrite the address written afterwards.
    auto* typed = static_cast<qt::RecordingNode*>(MemoryAllocate(192));
    *typed = *qt::NewRecordingNode(13, 2);
    InstancePropsHolderBase* holder = qt::NewHolder(2, nullptr);
    holder->instance_flags = k.instance_flags;
    *GuestPointer<u32>(GuestAddress(typed) + 128) = GuestAddress(holder);
    // The record carries only the chunk's name and flag id 6, so the instance has to be listed in
    // that chunk, with its object context holding the same 6, before the clearing can find it.
    qt::SortIntoChunk(chunk, qt::NewContext(chunk, on, typed));
    RespawnRecord r{};
    r.word = 5;
    CreateStringFromChar(&r.chunk_name, "yard");
    r.flag_id = 6;
    ClearInstancePersistentFlag(&r, &m->base);
    QT_EXPECT_EQ(GetPersistentFlag(entry->saved, 6), k.saved_cleared ? 0 : 1);
    QT_EXPECT_EQ(GetPersistentFlag(entry->unsaved, 6), k.unsaved_cleared ? 0 : 1);
    // The record is emptied in all three cases, even the one where neither flag was cleared.
    // 0xFFFF stands for no flag, since 0 would be an ordinary id.
    QT_EXPECT_EQ(r.word, 0u);
    QT_EXPECT_EQ(r.flag_id, 0xFFFFu);
  }
  // Without a table only the record is emptied.
  RespawnRecord r{};
  r.word = 5;
  r.flag_id = 3;
  ClearInstancePersistentFlag(&r, nullptr);
  QT_EXPECT_EQ(r.word, 0u);
  QT_EXPECT_EQ(r.flag_id, 0xFFFFu);
}

QT_TEST(Placement, ThePlayersReferencePoint) {
  InstanceContext* c = qt::NewPlacedContext(nullptr, 1, 2, 3);
  // Matrix and position disagree on purpose, 4 against 2, and the flag names the matrix as the
  // newer. Reading the stale position would give 2 + 1.5 = 3.5 instead of the expected 4 + 1.5 =
  // 5.5.
  c->place->matrix.m[13] = 4.0f;
  c->place->flags = kPlaceTranslationNewer;
  auto* character = static_cast<ObjectInstanceContextBase*>(MemoryAllocate(kCharacterHeightOffset + 4));
  character->owner = c;
  *GuestPointer<f32>(GuestAddress(character) + kCharacterHeightOffset) = 1.5f;
  Vector4 p;
  GetPlayerPosition(character, &p);
  QT_EXPECT_EQ(p.x, 1.0f);
  QT_EXPECT_EQ(p.y, 5.5f);
  QT_EXPECT_EQ(c->place->position.y, 4.0f);  // brought up to date from the matrix
}

QT_TEST(Placement, PropertiesOfTheChainsRoot) {
  qt::KitObjectNode* n[3];
  for (u32 i = 0; i < 3; ++i) {
    n[i] = qt::NewObjectNode(i);
    n[i]->property_block = 100 + i;
  }
  // With no parent a node is its own root and gives its own block, 100. Once the chain 0 to 1 to 2
  // is linked, a walk from either the first or the middle node ends at 102.
  QT_EXPECT_EQ(GuestAddress(PacketProperties(&n[0]->base)), 100u);
  n[0]->parent = GuestAddress(n[1]);
  n[1]->parent = GuestAddress(n[2]);
  QT_EXPECT_EQ(GuestAddress(PacketProperties(&n[0]->base)), 102u);
  QT_EXPECT_EQ(GuestAddress(GetPropsHolderFromInstanceNode(&n[1]->base)), 102u);
}

QT_TEST(Placement, TheMotionBodyIsMadeOnce) {
  qt::KitObjectNode* n = qt::NewObjectNode(1);
  PacketFlightRecord* body = MakePhysics(&n->base);
  QT_ASSERT_NE(body, nullptr);
  QT_EXPECT_EQ(n->motion_body, GuestAddress(body));
  QT_EXPECT_EQ(body->mover, n->mover);
  QT_EXPECT_EQ(body->vector.w, 1.0f);
  QT_EXPECT_EQ(body->vector.x, 0.0f);
  QT_EXPECT_EQ((body->flags & kFlightModeMask) >> kFlightModeShift, 1u);
  // Zeroing the flags leaves a trace: a body set up again would show flight mode 1 as before. The
  // second call must return the same body and change only its mover to the node's current one.
  body->flags = 0;
  Mover* other = InitMover(qt::NewRecord<Mover>());
  n->mover = other;
  QT_EXPECT_EQ(MakePhysics(&n->base), body);
  QT_EXPECT_EQ(body->mover, other);
  QT_EXPECT_EQ(body->flags, 0u);  // not made again
}

// The move and turn records are made over whatever the heap held: each constructor sets exactly its
// own words and keeps the rest, and the shared deleting destructor frees only with bit 0.
QT_TEST(Placement, TheMotionRecordsAreMadeOverUsedMemory) {
  const u32 before = qt::HeapItemsInUse();
  auto* move = static_cast<PacketMoveRecord*>(MemoryAllocate(sizeof(PacketMoveRecord)));
  auto* turn = static_cast<PacketTurnRecord*>(MemoryAllocate(sizeof(PacketTurnRecord)));
  QT_ASSERT_NE(move, nullptr);
  QT_ASSERT_NE(turn, nullptr);
  // Filling both blocks with a known pattern makes untouched words recognisable. Each one a
  // constructor skips must still read 0xA5A5A5A5, while fresh memory that happened to be zero
  // would hide the difference.
  __builtin_memset(move, 0xA5, sizeof(*move));
  __builtin_memset(turn, 0xA5, sizeof(*turn));
  QT_EXPECT_EQ(InitPacketMoveRecord(move), move);
  QT_EXPECT_EQ(InitPacketTurnRecord(turn), turn);

  struct Word {
    const char* what;
    const void* at;
    u32 want;
  };
  const u32 kLeft = 0xA5A5A5A5u, kOne = 0x3F800000u;
  // The targets differ in their last word: the move's w is set to 1.0 as for a point, the turn's
  // to 0. Words are compared as raw bits, so a negative zero would not pass for 0.
  const Word words[] = {
      {"move start", &move->start.x, kLeft},        {"move target x", &move->target.x, 0},
      {"move target y", &move->target.y, 0},        {"move target z", &move->target.z, 0},
      {"move target w", &move->target.w, kOne},     {"move delta", &move->delta.w, kLeft},
      {"move +48", &move->words_30[0], kLeft},      {"move wander x", &move->wander.x, 0},
      {"move wander w", &move->wander.w, kOne},     {"move mover", &move->mover, kLeft},
      {"move ramp", &move->ramp_amount, kLeft},     {"turn mover", &turn->mover, kLeft},
      {"turn start", &turn->start.w, kLeft},        {"turn target x", &turn->target.x, 0},
      {"turn target w", &turn->target.w, 0},        {"turn spare", &turn->spare[0], 0},
      {"turn spare end", &turn->spare[3], 0},
  };
  for (const Word& w : words) {
    if (*static_cast<const u32*>(w.at) != w.want) QT_FAIL(w.what);
  }

  DeleteMotionRecord(move, 0);  // the embedded form: the memory stays the owner's
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before + 2);
  DeleteMotionRecord(move, 1);
  // 3 has bit 0 set and frees just as 1 does. The count of heap items, two up after the
  // allocations, is then back where it began.
  DeleteMotionRecord(turn, 3);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
}

QT_TEST(Placement, PassingAPacketFrame) {
  // The node's motion is done (both Mover bits): a frame that runs answers 1. A catch-up stores the
  // packet's frame count (3, one tick a frame) with bit 31; one replaying frame 2 finishes.
  struct Case {
    const char* what;
    u32 mode;
    bool mover;
    bool skipping;
    bool body;
    s32 catch_up_before, catch_up_after;
    s32 answer;
  };
  // Bit 31 marks a stored catch-up count. The literal is too large for an s32, so the cast turns
  // it into the negative number with the same bits.
  constexpr s32 kSkipped = static_cast<s32>(0x80000000u);
  const Case cases[] = {
      {"no motion kind", 0, true, true, false, 0, 0, 0},
      {"no mover", 3u << 3, false, true, false, 0, 0, 0},
      {"not skipping", 3u << 3, true, false, false, 0, 0, 1},
      {"skipping a thrown move: nothing to replay, then the frame", 3u << 3, true, true, false, 0, kSkipped | 3, 1},
      {"skipping a thrown move: the replayed frame answers", 3u << 3, true, true, false, kSkipped | 1, kSkipped | 3, 1},
      {"skipping with a body", 3u << 3, true, true, true, 0, 0, 1},
      // The skipped interpolation counts the frames it caught up with, plus 1.
      {"skipping a straight move", 5u << 3, true, true, false, 0, 4, 1},
      {"skipping a steered move", 13u << 3, true, true, false, 0, kSkipped | 3, 1},
  };
  // The clock stands at time 3 with one tick a frame, so a thrown or steered move stores 3 with
  // bit 31, and the straight move stores 3 + 1 = 4 without it. The case that starts from bit 31
  // with a count of 1 has frame 2 next, and that replayed frame gives the answer.
  for (const Case& c : cases) {
    qt::KitObjectNode* n = qt::NewObjectNode(1, 0, c.mover);
    n->base.owner = qt::NewPlacedContext(nullptr, 1, 2, 3);
    // Both done bits are needed for a frame that runs to answer 1. The rows without a mover or a
    // motion kind answer 0 before it comes to that.
    if (c.mover) n->mover->flags = kMoverMoveDone | kMoverTurnDone;
    if (c.body) n->physics = GuestAddress(qt::NewRecord<ObjectRigidBody>());
    BehaviourRunner* r = NewRunner(&n->base, c.mode);
    r->catch_up = c.catch_up_before;
    if (c.skipping) qt::SkipDrives(&n->base);
    else qt::NoSkip();
    TimeClock* clock = GetContextClock(n->base.owner);
    *clock = TimeClock{kClockRunning, 3, 1};
    QT_EXPECT_EQ(PassPacketFrame(r, clock), c.answer);
    QT_EXPECT_EQ(r->catch_up, c.catch_up_after);
    // Replaying frames must not leave the caller's clock at a replayed time, so it has to read 3
    // again afterwards.
    QT_EXPECT_EQ(clock->time, 3);
    qt::ClearCalls();
  }
}

QT_TEST(Placement, TheEndFrameOfAnInterpolation) {
  qt::KitObjectNode* n = qt::NewObjectNode(1);
  // The block stands in for a move record: the first vector is the start, the second the target,
  // 10 apart in x. It is larger than those two because ramp_amount is written into it further
  // down.
  Vector4* move = static_cast<Vector4*>(MemoryAllocate(96));
  move[0] = Vector4{0, 0, 0, 1};
  move[1] = Vector4{10, 0, 0, 1};
  n->move_record = GuestAddress(move);
  struct Case {
    const char* what;
    s32 step;
    f32 rate;    // fraction a second; a tick is 1/9000 s
    u32 mode;
    f32 arrival;
    s32 end;
  };
  // The end is found by stepping. At a rate of 1.0 a step of 900 ticks covers 0.1 of the path, so
  // the tenth step completes it at 9000. A motion that never advances is given up after 36000
  // steps, here 5 * 36000 = 180000 ticks. A step of zero or less returns 0 at once.
  const Case cases[] = {
      {"no step", 0, 1.0f, 0, 0, 0},
      {"a negative step", -3, 1.0f, 0, 0, 0},
      {"never moving", 5, 0.0f, 0, 0, 5 * 36000},
      {"a second's move in steps of 900", 900, 1.0f, 0, 0, 9000},
      {"eased alike", 900, 1.0f, 0x1000u, 0, 9000},
      {"arriving within 1 of the end", 900, 1.0f, 1u << 13, 1.0f, 9000},
      {"arriving within 4.1: 4 short at 0.8", 900, 1.0f, 1u << 13, 4.1f, 7200},
  };
  for (const Case& c : cases) {
    // All cases share one mover, so the rate is set anew each time; the runner is fresh and
    // carries only the case's mode and arrival distance.
    n->mover->rate = c.rate;
    BehaviourRunner* r = NewRunner(&n->base, c.mode);
    r->arrival_distance = c.arrival;
    QT_EXPECT_EQ(InterpolationEndFrame(&n->base, r, c.step), c.end);
  }
  // The packet's own profile decides once the flag is set; the raw fraction still ends it.
  n->flags |= kObjectNodeProfiled;
  n->mover->rate = 0.5f;
  BehaviourRunner* r = NewRunner(&n->base, 1u << 13);
  r->arrival_distance = 1.0f;
  // Cruising at 47.5 over a path of 10 (no ramp fields): 0.475 of it after 0.1 s, 0.95 after 0.2 s.
  n->mover->speed = 47.5f;
  reinterpret_cast<PacketMoveRecord*>(move)->ramp_amount = 10.0f;
  // After one step 4.75 of the 10 is covered and 5.25 remains, more than the arrival distance of
  // 1. After two steps 0.5 remains, so the answer is 2 * 900 = 1800. By the raw rate of 0.5 alone,
  // the full path would have taken 18000 ticks.
  QT_EXPECT_EQ(InterpolationEndFrame(&n->base, r, 900), 1800);
}
