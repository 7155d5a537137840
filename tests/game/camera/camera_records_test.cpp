// Chunk camera records read through a BinaryReader (the fixed part, each subtype's stream record,
// refused records), the camera node's links through camera event callers on kit instances, the
// camera point follower's easing and the camera shake with the pads' real rumble queue.
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_shake.h"
#include "game/camera/main_camera.h"
#include "game/camera/point_follower.h"
#include "game/camera/spline_cameras.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/object_builder.h"
#include "game/instances/reference.h"
#include "game/loading/binary_reader.h"
#include "game/sound/game_pads.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

// Tests take this count before and after a call. Equal values mean that whatever the call
// allocated from the heap was given back.
u32 FreeBytes() { return GetHeapManager_()->free_bytes; }

// The bytes of a stream record, written little-endian.
struct Bytes {
  // No write checks this bound, so a test has to keep its record within 512 bytes. The longest one
  // here is the zone and point case: 115 + 160 + 28 bytes and 8 trailing ones, 311 in all.
  u8 data[512];
  u32 size = 0;
  Bytes& U8(u32 v) {
    data[size++] = static_cast<u8>(v);
    return *this;
  }
  Bytes& U32(u32 v) {
    // The lowest byte goes first and U8 drops the higher bits, so 0x0204 written this way would
    // begin 04 02. That is also why Fixed writes the options as U8(4) and then U8(2).
    for (int i = 0; i < 4; ++i) U8(v >> (8 * i));
    return *this;
  }
  // The float's bits are written unconverted, so the tests can compare what was read bit for bit,
  // without a tolerance.
  Bytes& F(f32 f) { return U32(__builtin_bit_cast(u32, f)); }
  Bytes& Fill(u32 n, u32 value) {
    for (u32 i = 0; i < n; ++i) U8(value);
    return *this;
  }
  // The fixed part: flags, options 0x0204, blend time 2.5, the remaining 100 bytes of items 4 to 11
  // as 0x11, the two type ids and the group.
  Bytes& Fixed(u32 look, u32 position, u32 group) {
    // The sizes add up to 4 + 1 + 1 + 4 + 96 = 106 bytes here and 4 + 4 + 1 = 9 on the next line.
    // These 115 bytes are the base of each consumed count in the tests below.
    U32(0x02000120u).U8(4).U8(2).F(2.5f).Fill(96, 0x11);
    return U32(look).U32(position).U8(group);
  }
  // Copies the first bytes of the record to a heap block and reads from there. A count below size
  // gives a stream that ends inside the record, which is how the cut cases are made.
  Stream* Open(u32 bytes) const {
    void* block = MemoryAllocate(bytes + 1);
    __builtin_memcpy(block, data, bytes);
    auto* r = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
    return AsStream(CreateBinReader(r, block, bytes, 1, 1));
  }
  Stream* Open() const { return Open(size); }
};

// Only allocates. ReadMainCamera is handed the record in this state, while tests that build a node
// without reading a stream run ConstructMainCamera on it first.
MainCamera* NewRecord() { return static_cast<MainCamera*>(MemoryAllocate(sizeof(MainCamera))); }

// Has to run before a record with subtypes is read or MakeCameraSubtype is called, since subtypes
// are made by their id through the registered builder.
void SetUpBuilder() { QT_ASSERT_TRUE(RegisterCameraSubtypeBuilder()); }

// Asks the subtype itself for its type through its class table. A zero word means no subtype and
// answers 0, so callers can compare the result without a null check.
u32 TypeOf(u32 subtype) {
  return subtype != 0 ? CallClassTableAt(GuestPointer<void>(subtype), kSubtypeTableWord, kSubtypeGetTypeSlot)
                      : 0u;
}

}  // namespace

QT_TEST(ChunkCameraRecords, FixedPartAndSubtypesConsumeTheirRecords) {
  SetUpBuilder();
  struct Case {
    const char* label;
    u32 look, position, subtype_bytes, consumed;
  };
  // consumed is the 115 bytes of the fixed part plus the subtype records. Zone then point gives
  // 115 + 160 + 28 = 303, and the arena camera gives 115 + 174 = 289. With no subtype ids the read
  // stops at 115.
  const Case cases[] = {
      {"no subtypes", kNoSubtypeId, kNoSubtypeId, 0, 115},
      {"zone then point", kCameraZoneId, kCameraPointId, 160 + 28, 303},
      {"line and second line", kCameraLineId, kCameraLine2Id, 44 + 52, 211},
      {"orbit reads its mode only", kOrbitCameraId, kNoSubtypeId, 4, 119},
      {"arena camera", kBossCameraId, kNoSubtypeId, 174, 289},
      {"second point", kNoSubtypeId, kCameraPoint2Id, 33, 148},
  };
  for (const Case& c : cases) {
    Bytes b;
    // The 8 bytes of 0xEE after the record keep the stream from ending where the record does. A
    // reader that takes too much then shows up as a wrong read amount, not as a failure at the end
    // of the stream.
    b.Fixed(c.look, c.position, 9).Fill(c.subtype_bytes, 0).Fill(8, 0xEE);
    Stream* s = b.Open();
    MainCamera* r = NewRecord();
    QT_ASSERT_TRUE(ReadMainCamera(r, s));
    QT_EXPECT_EQ(StreamGetReadAmount(s), c.consumed);
    QT_EXPECT_EQ(r->camera_flags, 0x02000120u);
    QT_EXPECT_EQ(r->camera_options, 0x0204u);
    QT_EXPECT_BITS(r->blend_seconds, 0x40200000u);
    QT_EXPECT_EQ(r->camera_group, 9u);
    // Still the 0x11 filler, so this word was read from inside the 96 filled bytes and not from
    // the ids or the group after them.
    QT_EXPECT_EQ(r->angles_2[2], 0x11111111u);
    QT_EXPECT_EQ(TypeOf(r->look_subtype), c.look == kNoSubtypeId ? 0u : c.look);
    QT_EXPECT_EQ(TypeOf(r->position_subtype), c.position == kNoSubtypeId ? 0u : c.position);
    DestroyMainCamera(r, 3);
  }
}

// The group byte stands between the type ids and the first subtype record. Were it read last, the
// point's first byte, 2, would become the group and each later field would be off by one byte.
QT_TEST(ChunkCameraRecords, GroupIsReadBeforeTheSubtypeRecords) {
  SetUpBuilder();
  Bytes b;
  b.Fixed(kCameraPointId, kCameraPoint2Id, 7);
  b.U32(2).F(3.0f).F(0.5f).F(1).F(2).F(3).F(1);  // point: base, P
  b.U32(0).F(0).F(0).F(4).F(5).F(6).F(1).F(0.25f).U8(0xFF);  // second point: base, P, amount, mode
  MainCamera* r = NewRecord();
  QT_ASSERT_TRUE(ReadMainCamera(r, b.Open()));
  QT_EXPECT_EQ(r->camera_group, 7u);
  auto* point = GuestPointer<CameraPoint>(r->look_subtype);
  QT_EXPECT_EQ(point->base.follow_mode, 2u);
  // 0x40400000 is 3.0, the second value of the point's base. The same bits are expected for
  // point.z, the third coordinate of P.
  QT_EXPECT_BITS(point->base.follow_rate, 0x40400000u);
  QT_EXPECT_BITS(point->point.z, 0x40400000u);
  auto* second = GuestPointer<CameraPoint2>(r->position_subtype);
  QT_EXPECT_BITS(second->point.x, 0x40800000u);
  // 0x3E800000 is 0.25, the float just before the mode byte.
  QT_EXPECT_BITS(second->amount, 0x3E800000u);
  // The byte 0xFF has to come back as 255, so it is read as unsigned.
  QT_EXPECT_EQ(second->mode, 255u);
  DestroyMainCamera(r, 3);
}

// The values differ from field to field, so a field that is skipped or read in the wrong order
// changes a checked number. The record is 12 bytes of base, 128 of matrices, then twice four
// floats and a byte: 12 + 128 + 17 + 17 = 174.
QT_TEST(ChunkCameraRecords, ArenaCameraReadsFieldByField) {
  SetUpBuilder();
  Bytes b;
  b.Fixed(kBossCameraId, kNoSubtypeId, 0).U32(1).F(2).F(3);
  for (u32 i = 0; i < 32; ++i) b.F(static_cast<f32>(i));  // the two matrices
  b.F(40).F(41).F(42).F(43).U8(1).F(50).F(51).F(52).F(53).U8(1);
  MainCamera* r = NewRecord();
  QT_ASSERT_TRUE(ReadMainCamera(r, b.Open()));
  auto* boss = GuestPointer<BossCamera>(r->look_subtype);
  QT_EXPECT_EQ(boss->base.follow_mode, 1u);
  QT_EXPECT_BITS(boss->base.lead, 0x40400000u);
  // The floats run from 0 to 31 over both matrices, so the last element of the second one holds
  // 31.
  QT_EXPECT_BITS(boss->back.m[15], __builtin_bit_cast(u32, 31.0f));
  QT_EXPECT_BITS(boss->reserved, __builtin_bit_cast(u32, 43.0f));
  QT_EXPECT_EQ(boss->curved, 1u);
  QT_EXPECT_BITS(boss->radius_pull, __builtin_bit_cast(u32, 50.0f));
  QT_EXPECT_BITS(boss->turn_speed, __builtin_bit_cast(u32, 53.0f));
  QT_EXPECT_EQ(boss->height_in_radius, 1u);
  DestroyMainCamera(r, 3);
}

// Unknown ids and cut records are refused with nothing kept; nothing is read past the stream.
QT_TEST(ChunkCameraRecords, RefusedRecordsKeepNothing) {
  SetUpBuilder();
  struct Case {
    const char* label;
    u32 look, position, subtype_bytes, cut;
  };
  // The first three cases are complete streams refused for their ids alone. In the last one the
  // stream is 115 + 72 - 10 = 177 bytes: the point is whole and the line has 34 of its 44 bytes,
  // so a subtype that was already built has to be given back too.
  const Case cases[] = {
      {"unknown look id", 0x1C07, kNoSubtypeId, 0, 0},
      {"record of its own type", kMainCameraId, kNoSubtypeId, 0, 0},
      {"keyed camera has no record", kNoSubtypeId, kKeyedCameraId, 0, 0},
      {"fixed part cut", kNoSubtypeId, kNoSubtypeId, 0, 1},
      {"zone cut", kCameraZoneId, kNoSubtypeId, 160, 1},
      {"second subtype cut", kCameraPointId, kCameraLineId, 28 + 44, 10},
  };
  for (const Case& c : cases) {
    Bytes b;
    b.Fixed(c.look, c.position, 1).Fill(c.subtype_bytes, 0);
    Stream* s = b.Open(b.size - c.cut);
    MainCamera* r = NewRecord();
    // Taken after the stream and the record are allocated, so the comparison covers only what the
    // read itself allocates.
    const u32 before = FreeBytes();
    QT_EXPECT_FALSE(ReadMainCamera(r, s));
    // Both words have to be zero even when the first subtype was read whole. A word left behind
    // would point at a freed subtype.
    QT_EXPECT_EQ(r->look_subtype, 0u);
    QT_EXPECT_EQ(r->position_subtype, 0u);
    QT_EXPECT_EQ(FreeBytes(), before);
    QT_EXPECT_TRUE(StreamGetReadAmount(s) <= b.size - c.cut);
  }
}

QT_TEST(ChunkCameraRecords, PathRecordCountsAreBoundedByTheStream) {
  SetUpBuilder();
  Bytes b;
  // The count is 268,435,456, but the stream ends right after it, at 115 + 12 + 4 = 131 bytes. The
  // read has to fail on the count without keeping memory for that many elements.
  b.Fixed(kCameraPathId, kNoSubtypeId, 0).U32(1).F(0).F(0).U32(0x10000000u);  // base, then a huge count
  MainCamera* r = NewRecord();
  const u32 before = FreeBytes();
  QT_EXPECT_FALSE(ReadMainCamera(r, b.Open()));
  QT_EXPECT_EQ(FreeBytes(), before);
  QT_EXPECT_TRUE(MainCameraNearerBlendIn(r, reinterpret_cast<const s32*>(&r->angles[4])));
}

QT_TEST(ChunkCameraRecords, ReadCameraFreesARefusedRecord) {
  SetUpBuilder();
  Bytes b;
  b.U32(0).U32(0).F(0).Fill(48, 0).U32(0).U32(0).U32(10);  // trigger base with no targets
  // The trigger base is whole and only the camera record is refused, for its look id. The trigger
  // stays in use, and its description word has to be 0 so that nothing later takes the refused
  // record for a live one.
  b.Fixed(0x1C07, kNoSubtypeId, 0);
  auto* camera = InitTrigger(static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger))));
  const u32 before = FreeBytes();
  ReadCamera(camera, b.Open());
  QT_EXPECT_EQ(*CameraDescriptionWord(camera), 0u);
  QT_EXPECT_EQ(FreeBytes(), before);
}

namespace {

// A camera node of a camera trigger with the given record, on an instance of a kit chunk.
struct NodeWorld {
  ChunkData* chunk;
  InstanceContext* own;
  CameraNode* node;
};

// The record reaches the node through the trigger's description word, and a null record leaves
// that word 0. The owner and the class mask are set by hand afterwards. Tests find both again in
// the camera event, as its sender and its node_classes.
NodeWorld NewNode(MainCamera* record) {
  qt::InitInstanceFramework();
  NodeWorld w{};
  w.chunk = qt::NewTestChunk();
  auto* camera = InitTrigger(static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger))));
  *CameraDescriptionWord(camera) = GuestAddress(record);
  w.node = reinterpret_cast<CameraNode*>(InitCameraNode(MemoryAllocate(kCameraNodeBytes), w.chunk, camera));
  w.own = qt::NewContext(w.chunk);
  w.node->trigger.base.owner = w.own;
  w.node->trigger.node_classes = 0x40;
  return w;
}

u32 LinkCount(const InstanceContext* c) {
  u32 n = 0;
  for (const MessageLink* l = c->pending_messages; l != nullptr; l = l->next) ++n;
  return n;
}

// Gives the caller at the head of the list, or null when nothing is linked. New links go in at the
// head, so after several calls this is the newest caller.
CameraEvent* FirstCaller(const InstanceContext* c) {
  return c->pending_messages != nullptr ? static_cast<CameraEvent*>(c->pending_messages->event->target) : nullptr;
}

}  // namespace

QT_TEST(CameraNode, ConstructionTakesTheTriggerRecord) {
  MainCamera* record = ConstructMainCamera(NewRecord());
  NodeWorld w = NewNode(record);
  QT_EXPECT_EQ(w.node->trigger.base.table, qr::guest::kCameraNodeMethods);
  QT_EXPECT_EQ(w.node->trigger.word & kCameraNodeWordFlag, kCameraNodeWordFlag);
  // The node holds the record itself, not a copy, and deletes it when it is destroyed.
  QT_EXPECT_EQ(w.node->camera, record);
  // No caller exists yet. The first instance that enters makes it.
  QT_EXPECT_EQ(w.node->camera_caller, 0u);
  QT_EXPECT_EQ(NodeClass(&w.node->trigger.base), kCameraNodeClass);
  QT_EXPECT_EQ(CallClassTableAt(w.node, GameNode::kTableWord, camera_node_slot::kGetType),
               kCameraNodeTypeId);
}

QT_TEST(CameraNode, WithoutTargetsLinksOnlyTheInstance) {
  NodeWorld w = NewNode(nullptr);
  InstanceContext* a = qt::NewContext(w.chunk);
  CallClassTableAt(w.node, GameNode::kTableWord, camera_node_slot::kEnteredOrStayed, a);
  QT_EXPECT_EQ(LinkCount(a), 1u);
  CameraEvent* caller = GuestPointer<CameraEvent>(w.node->camera_caller);
  QT_ASSERT_NE(caller, nullptr);
  QT_EXPECT_EQ(FirstCaller(a), caller);
  QT_EXPECT_EQ(caller->head.table, qr::guest::kCameraEventMethods);
  QT_EXPECT_EQ(caller->head.class_code, kCameraEventCode);
  QT_EXPECT_EQ(caller->head.node_classes, 0x40u);
  QT_EXPECT_EQ(caller->node, w.node);
  // The shared caller names the node's own instance as its sender, not the one that entered. That
  // instance gets no link itself.
  QT_EXPECT_EQ(HolderTarget(&caller->head.sender), w.own);
  QT_EXPECT_EQ(LinkCount(w.own), 0u);
}

QT_TEST(CameraNode, InstancesShareTheNodeCallerAndTargetsNameTheInstance) {
  NodeWorld w = NewNode(nullptr);
  InstanceContext* a = qt::NewContext(w.chunk);
  InstanceContext* b = qt::NewContext(w.chunk);
  InstanceContext* t0 = qt::NewContext(w.chunk);
  InstanceContext* t1 = qt::NewContext(w.chunk);
  // The targets have to be on the node before the first entry, because each entry links the
  // targets present at that moment.
  QT_ASSERT_EQ(AppendNodeTarget(&w.node->trigger, GuestAddress(t0)), 1);
  QT_ASSERT_EQ(AppendNodeTarget(&w.node->trigger, GuestAddress(t1)), 1);
  CameraNodeEnteredOrStayed(w.node, a);
  CameraEvent* caller = GuestPointer<CameraEvent>(w.node->camera_caller);
  // The reference counts the links to the caller: 1 after a enters and 2 after b, with the same
  // caller both times.
  QT_EXPECT_EQ(caller->head.reference->count_flags & kReferenceCountMask, 1u);
  CameraNodeEnteredOrStayed(w.node, b);
  QT_EXPECT_EQ(FirstCaller(b), caller);
  QT_EXPECT_EQ(caller->head.reference->count_flags & kReferenceCountMask, 2u);
  // Each call makes a new target caller naming its instance, shared by both targets.
  QT_EXPECT_EQ(LinkCount(t0), 2u);
  CameraEvent* second = FirstCaller(t0);
  QT_EXPECT_EQ(FirstCaller(t1), second);
  // The head of t0's list comes from the second entry, so it names b. The caller made for a is the
  // other of the two links.
  QT_EXPECT_EQ(HolderTarget(&second->head.sender), b);
  QT_EXPECT_EQ(second->head.reference->count_flags & kReferenceCountMask, 2u);
  // Clears the node's word, so the next entry builds a new caller where it would otherwise have
  // reused the first.
  CameraNodeForgetEvent(w.node);
  QT_EXPECT_EQ(w.node->camera_caller, 0u);
  CameraNodeEnteredOrStayed(w.node, a);
  QT_EXPECT_NE(GuestPointer<CameraEvent>(w.node->camera_caller), caller);
}

// Covers a node with a record and one without. Both are read after NodeDestroy, so the checks rely
// on the argument 2 leaving the node's memory in place.
QT_TEST(CameraNode, DestructionDeletesTheRecordAndItsSubtypes) {
  SetUpBuilder();
  MainCamera* record = ConstructMainCamera(NewRecord());
  record->look_subtype = MakeCameraSubtype(nullptr, kCameraPointId, -1);
  NodeWorld w = NewNode(record);
  NodeWorld bare = NewNode(nullptr);
  // Taken before both destructions, so a refused free in either one would also push the final
  // count past refused + 1.
  const u32 refused = qr_heap_refused_frees;
  NodeDestroy(&bare.node->trigger.base, 2);
  NodeDestroy(&w.node->trigger.base, 2);
  QT_EXPECT_EQ(w.node->camera, nullptr);
  // The table is back to that of the base node, as the destruction runs down to the base class.
  QT_EXPECT_EQ(w.node->trigger.base.table, qr::guest::kGameNodeMethods);
  QT_EXPECT_EQ(bare.node->trigger.base.table, qr::guest::kGameNodeMethods);
  // The record and its subtype went back to the heap (a second free would be refused).
  MemoryDeallocate2_(record);
  QT_EXPECT_EQ(qr_heap_refused_frees, refused + 1);
}

namespace {

TimeClock Clock(u32 flags, s32 ticks) { return TimeClock{flags, 0, ticks}; }

CameraPointFollower* NewFollower() {
  return InitCameraPointFollower(static_cast<CameraPointFollower*>(MemoryAllocate(sizeof(CameraPointFollower))));
}

}  // namespace

QT_TEST(CameraPointFollower, CurvesMoveTheirShareOfTheDistance) {
  struct Case {
    const char* label;
    u32 curve;
    f32 rate;
    f32 expected;  // x after one step from 0 toward 100
  };
  // At 150 ticks a rate of 5 gives a share of 5 / 60 = 0.08333, or 8.3333 of the 100. Squared it
  // is 0.0069444, and its square root is 0.288675. Rate 60 makes the share 1, which reaches the
  // goal on any curve, and curve 7 matches none and does not move.
  const Case cases[] = {
      {"linear", kFollowLinear, 5.0f, 8.33333f},
      {"squared", kFollowSquared, 5.0f, 0.694444f},
      {"square root", kFollowSquareRoot, 5.0f, 28.8675f},
      {"rate 60 jumps", kFollowSquared, 60.0f, 100.0f},
      {"unknown curve stays", 7, 5.0f, 0.0f},
  };
  for (const Case& c : cases) {
    CameraPointFollower* f = NewFollower();
    // The curve sits in the low four bits of flags, and the other bits have to be kept.
    f->flags = (f->flags & ~0xFu) | c.curve;
    f->rate = c.rate;
    const TimeClock clock = Clock(1, 150);
    Vector4 goal{100.0f, 0.0f, 0.0f, 1.0f};
    PointFollowerAdvance(f, &clock, nullptr, &goal);
    QT_EXPECT_NEAR(f->point.x, c.expected, 0.001f);
    // The goal is also an output: the advance writes the point it reached back into it, so the
    // caller goes on with the eased position.
    QT_EXPECT_BITS(goal.x, __builtin_bit_cast(u32, f->point.x));
  }
}

QT_TEST(CameraPointFollower, LockStopsClimbingAt100) {
  CameraPointFollower* f = NewFollower();
  PointFollowerSetLocked(f, 1);
  // Just under the limit. The first advance still adds 1 and gives 100.5. The second finds the
  // rate past 100 and adds nothing, so the rate can end slightly above 100.
  f->rate = 99.5f;
  const TimeClock clock = Clock(1, 1);
  Vector4 goal{1, 1, 1, 1};
  PointFollowerAdvance(f, &clock, nullptr, &goal);
  QT_EXPECT_BITS(f->rate, __builtin_bit_cast(u32, 100.5f));
  PointFollowerAdvance(f, &clock, nullptr, &goal);
  QT_EXPECT_BITS(f->rate, __builtin_bit_cast(u32, 100.5f));
  PointFollowerSetRate(f, 3.0f);  // locked: the rate stays
  QT_EXPECT_BITS(f->rate, __builtin_bit_cast(u32, 100.5f));
}

QT_TEST(CameraPointFollower, ModesRatesAndClock) {
  CameraPointFollower* f = NewFollower();
  // A negative rate is not stored as a speed but selects the jump mode.
  PointFollowerSetRate(f, -1.0f);
  QT_EXPECT_EQ(f->flags & 0xFu, kFollowJump);
  Vector4 goal{10, 20, 30, 1};
  // With flags 0 the clock is stopped: neither the point nor the goal changes, although the jump
  // mode would otherwise land on the goal at once.
  const TimeClock stopped = Clock(0, 150);
  PointFollowerAdvance(f, &stopped, nullptr, &goal);
  QT_EXPECT_BITS(f->point.x, 0u);
  QT_EXPECT_BITS(goal.x, __builtin_bit_cast(u32, 10.0f));
  const TimeClock clock = Clock(1, 150);
  PointFollowerAdvance(f, &clock, nullptr, &goal);
  QT_EXPECT_BITS(f->point.z, __builtin_bit_cast(u32, 30.0f));
  // Mode 2 of a subtype becomes the linear curve at the subtype's rate, and mode 3 becomes a jump.
  // Subtype modes and follower curves are therefore separate numberings.
  CameraSubtypeBase subtype{2, 7.0f, 0.0f, 0};
  PointFollowerSetMode(f, &subtype);
  QT_EXPECT_EQ(f->flags & 0xFu, kFollowLinear);
  QT_EXPECT_BITS(f->rate, __builtin_bit_cast(u32, 7.0f));
  subtype.follow_mode = 3;
  PointFollowerSetMode(f, &subtype);
  QT_EXPECT_EQ(f->flags & 0xFu, kFollowJump);
  // Without a subtype the follower falls back to rate 5 and to flags 17, which is 16 + 1. The
  // whole word is compared here, not just the curve bits.
  PointFollowerSetMode(f, nullptr);
  QT_EXPECT_EQ(f->flags, 17u);
  QT_EXPECT_BITS(f->rate, __builtin_bit_cast(u32, 5.0f));
}

namespace {

// The shake record constructed, with a camera at (0, 0, 10) unless `none`; no rumble queued.
CameraShake* NewShake(bool none = false) {
  // A fixed seed makes the scatter the same on each run.
  qt::SeedLibraryRandom(5);  // the scatter's generator
  CameraShake* shake = InitCameraShake(TheCameraShake());
  // The shake record and the request queue are shared by the tests. Slot 0 is cleared here because
  // the tests look for their rumble there.
  VibrationRequests()[0] = VibrationRequest{0, 0.0f};
  if (none) return shake;
  InstanceContext* camera = qt::NewContext(nullptr);
  InitIdentityMatrix(&camera->place->matrix);
  camera->place->matrix.m[14] = 10.0f;
  camera->place->position = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
  // The matrix and the position are both set by hand to the same point, so neither is marked as
  // newer than the other.
  camera->place->flags = 0;
  shake->camera = AddReference(camera);
  return shake;
}

}  // namespace

QT_TEST(CameraShake, RumbleWordsFollowTheStrength) {
  struct Case {
    f32 strength;
    u32 word;
  };
  // Each word is an amount times 128 plus 33. Strength 0.01 gives 20 x 128 + 33 = 2593, 0.1 gives
  // an amount of 102, and 0.3 gives 255, or 32673.
  const Case cases[] = {{0.01f, 2593}, {0.3f, 32673}, {0.1f, 102 * 128 + 33}};
  for (const Case& c : cases) {
    CameraShake* shake = NewShake();
    const Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
    // With 0 as the last argument, the 10 units between the point and the camera do not weaken the
    // impulse.
    PushCameraShake(shake, &point, c.strength, 0.0f);
    QT_EXPECT_EQ(VibrationRequests()[0].word, c.word);
    QT_EXPECT_BITS(VibrationRequests()[0].seconds, 0.4f);
    // Along +z (camera minus point) with up to 0.2 of scatter an axis.
    QT_EXPECT_NEAR(shake->pending.z, c.strength, 0.2f * c.strength + 1e-6f);
  }
}

QT_TEST(CameraShake, NoCameraChangesNothing) {
  CameraShake* shake = NewShake(true);
  // The offset starts away from zero so that a step taken without a camera would show as a change.
  shake->offset = Vector4{0.5f, 0.0f, 0.0f, 1.0f};
  const Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
  PushCameraShake(shake, &point, 0.3f, 0.0f);
  PushCameraShakeAxes(shake, &point, 1.0f, 1.0f, 1.0f, 0.01f);
  StepCameraShake(shake);
  QT_EXPECT_EQ(VibrationRequests()[0].word, 0u);
  QT_EXPECT_BITS(shake->pending.x, 0.0f);
  QT_EXPECT_BITS(shake->offset.x, 0.5f);
}

QT_TEST(CameraShake, PerAxisImpulseTakesTheSignOfTheDirection) {
  CameraShake* shake = NewShake();
  const Vector4 below{0.0f, -1.0f, 10.0f, 1.0f};  // direction (0, 1, 0), distance 1
  // At distance 1 with a last argument of 1 the impulse is halved, so y gets 0.5 x 0.4. Only a
  // direction component above zero gives a plus sign: x and z are 0 here and come out negative.
  PushCameraShakeAxes(shake, &below, 0.2f, 0.4f, 0.6f, 1.0f);
  QT_EXPECT_BITS(shake->pending.x, -(0.5f * 0.2f));
  QT_EXPECT_BITS(shake->pending.y, 0.5f * 0.4f);
  QT_EXPECT_BITS(shake->pending.z, -(0.5f * 0.6f));
  QT_EXPECT_EQ(VibrationRequests()[0].word, 255u * 128 + 33);
}

QT_TEST(CameraShake, StepIsDampedAndHeldToTheMaximum) {
  CameraShake* shake = NewShake();
  shake->pending = Vector4{0.1f, 0.0f, 0.0f, 1.0f};
  StepCameraShake(shake);
  // The impulse of 0.1 ends up in previous, and the offset goes 0.08 beyond it to 0.18.
  QT_EXPECT_NEAR(shake->offset.x, 0.18f, 1e-6f);
  QT_EXPECT_BITS(shake->previous.x, 0.1f);
  // Each impulse is used once. Left in place, it would be added again on the next step.
  QT_EXPECT_BITS(shake->pending.x, 0.0f);
  // to_camera is the inverse of the camera's matrix, so a camera at z = 10 without rotation gives
  // -10.
  QT_EXPECT_BITS(shake->to_camera.m[14], -10.0f);
  shake->damping = 0.0f;
  // With offset and previous equal there is no motion to carry on, and pending is already 0. The
  // step can then only apply the limit, which brings the length from 2 down to 1.
  shake->offset = shake->previous = Vector4{0.0f, 2.0f, 0.0f, 1.0f};
  StepCameraShake(shake);
  QT_EXPECT_BITS(shake->offset.y, 1.0f);
}
