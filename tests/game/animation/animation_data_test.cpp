// Keyframe blocks in the disk-data pool (sizes, node sizes, rows, float blocks, the rebuilt
// animated count, refusals of blocks past the data and of unplayable animations), material
// animations, OGI records in both layouts (box hull, skin ids, duplicate joint ids, counts past the
// data) and dynamic-scenery parts, over bytes the tests write.
#include "game/animation/animation_data.h"
#include "game/animation/animation_records.h"
#include "game/animation/dynamic_scenery.h"
#include "game/animation/material_animation.h"
#include "game/animation/ogi.h"
#include "game/core/disk_pool.h"
#include "game/guest_map.h"
#include "game/loading/stream.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_hull.h"

namespace {

void StartUpValues() { qt::AnimationStartUpValues(); }

u32 Header(u32 g, u32 k, u32 c, u32 n) { return g | (k << 7) | (c << 11) | (n << 22); }

// A header, a row count and `block` bytes of a counting pattern.
void Block(qt::ItemBytes* b, u32 header, u16 rows, u32 block) {
  b->U32(header);
  b->U16(rows);
  for (u32 i = 0; i < block; ++i) b->Byte(static_cast<u8>(i));
}

u32 NodeBytes(s32 id) {
  const DiskManager* pool = GetDiskManager_();
  return GuestPointer<DiskNode>(pool->nodes[id])->size;
}

Stream* ReadStream(const qt::ItemBytes& b) { return AsStream(qt::ReaderOf(b)); }

}  // namespace

QT_TEST(KeyframeBlocks, SizesRowsAndNodesFollowTheHeader) {
  qt::ItemBytes b;
  Block(&b, Header(3, 0, 5, 7), 10, 174);
  Stream* s = ReadStream(b);
  AnimationDataInformation info{0, 0, 0, -1};
  ReadAnimationData(&info, s);
  QT_ASSERT_TRUE(info.node >= 0);
  QT_EXPECT_EQ(AnimationDataSize(&info), 174u);
  QT_EXPECT_EQ(NodeBytes(info.node), 192u);
  QT_EXPECT_EQ(StreamGetReadAmount(s), 6u + 174u);
  AnimationData cursor{GuestAddress(&info), 0, 0, 0, 0};
  const u32 block = FindFrames(&cursor, 4, 5);
  QT_EXPECT_EQ(cursor.constants - block, 24u);
  QT_EXPECT_EQ(cursor.first_row - block, 90u);
  QT_EXPECT_EQ(*GuestPointer<u8>(cursor.first_row), 90u);  // the bytes are where the stream had them
  // Read again with no rows: the old node goes, 6 bytes are consumed, none is kept.
  qt::ItemBytes again;
  Block(&again, Header(3, 0, 5, 7), 0, 0);
  again.U32(0xA5A5A5A5u);
  Stream* s2 = ReadStream(again);
  ReadAnimationData(&info, s2);
  QT_EXPECT_EQ(info.node, -1);
  QT_EXPECT_EQ(StreamGetReadAmount(s2), 6u);
  QT_EXPECT_EQ(AnimationDataSize(&info), 0u);
}

QT_TEST(KeyframeBlocks, FloatBlocksTakeFourBytesAValue) {
  qt::ItemBytes b;
  Block(&b, Header(3, 0, 5, 7), 10, 324);
  Stream* s = ReadStream(b);
  AnimationDataInformation info{0, 0, 0, -1};
  ReadFloatData(&info, s);
  QT_ASSERT_TRUE(info.node >= 0);
  QT_EXPECT_EQ(NodeBytes(info.node), 384u);
  QT_EXPECT_EQ(StreamGetReadAmount(s), 6u + 324u);
}

QT_TEST(KeyframeBlocks, ABlockPastTheDataIsRefusedWithOneLine) {
  const struct {
    const char* label;
    u32 header;
    u16 rows;
  } cases[] = {{"one byte short", Header(3, 0, 5, 7), 10}, {"counts of gigabytes", 0xFFFFFFFFu, 0xFFFF}};
  for (const auto& c : cases) {
    qt::ItemBytes b;
    Block(&b, c.header, c.rows, 173);
    AnimationDataInformation info{0, 0, 0, -1};
    qt::ClearCalls();
    ReadAnimationData(&info, ReadStream(b));
    if (info.node != -1) QT_FAIL(c.label);
    if (qt::Calls("orve_system_kputs") != 1) QT_FAIL(c.label);
  }
}

QT_TEST(KeyframeBlocks, CopiesRebuildTheAnimatedCount) {
  qt::ItemBytes b;
  Block(&b, Header(2, 9, 4, 14), 3, 16 + 8 + 2 * 14 * 3);
  AnimationDataInformation src{0, 0, 0, -1};
  ReadAnimationData(&src, ReadStream(b));
  // Whatever the source holds in its N bits, the copy's N is K x G - C.
  src.header = Header(2, 9, 4, 1023);
  AnimationDataInformation dst{0, 0, 0, -1};
  CopyAnimationData(&dst, &src);
  QT_EXPECT_EQ(DataValues(dst.header), 14u);
  QT_EXPECT_EQ(dst.header & 0x3FFFFFu, src.header & 0x3FFFFFu);
  QT_EXPECT_EQ(dst.rows, 3u);
  QT_ASSERT_TRUE(dst.node >= 0);
  QT_EXPECT_EQ(AnimationDataSize(&dst), 16u + 8u + 84u);
  Animation a;
  InitAnimationFromData(&a, nullptr, &dst);
  QT_EXPECT_EQ(a.descriptor, kAnimationShapes);
  QT_EXPECT_EQ(a.joints.node, -1);
  QT_EXPECT_TRUE(a.shapes.node >= 0);
  DestroyAnimation(&a, 0);
  QT_EXPECT_EQ(a.shapes.node, -1);
}

QT_TEST(Animations, UnplayableRecordsKeepNoBlock) {
  const struct {
    const char* label;
    u32 frames;
    u32 fps;
    u16 rows;
    bool kept;
  } cases[] = {{"playable", 10, 15, 10, true},
               {"no frames", 0, 15, 10, false},
               {"no rate", 10, 0, 10, false},
               {"fewer rows than frames", 10, 15, 9, false}};
  for (const auto& c : cases) {
    qt::ItemBytes b;
    b.U32(kAnimationJoints | (c.frames << 2) | (c.fps << 18));
    Block(&b, Header(1, 0, 0, 1), c.rows, 8 + 2 * c.rows);
    Block(&b, 0, 0, 0);
    Animation a;
    InitAnimation(&a);
    ReadAnimation(&a, qt::ReaderOf(b));
    const bool kept = a.joints.node >= 0 && (a.descriptor & kAnimationJoints) != 0;
    if (kept != c.kept) QT_FAIL(c.label);
    DestroyAnimation(&a, 0);
  }
}

QT_TEST(MaterialAnimations, EightFramesAtSixteenLastHalfASecondAndLoopIntoTheFirst) {
  StartUpValues();
  qt::ItemBytes b;
  b.U32(8 | (16u << 16));
  // One group: channel 0 animated (row value = frame x 4096), channels 1-5 constant 0.25.
  Block(&b, Header(1, 0, 5, 1), 8, 0);
  const u8 group[8] = {0, 0, 0x3E, 0, 0, 0, 0, 0};
  b.Raw(group, 8);
  for (u32 i = 0; i < 5; ++i) b.U16(1024);
  for (u32 f = 0; f < 8; ++f) b.U16(static_cast<u16>(f * 4096));
  MaterialAnimation m{};
  ClearMaterialAnimation(&m);
  ReadMaterialAnimation(&m, ReadStream(b));
  QT_EXPECT_EQ(m.length, 4500);
  QT_ASSERT_TRUE(m.keys.node >= 0);
  const s32 start = 0;
  AnimateShader(&m, &start);  // starts the pass
  const s32 at = 4219;  // position 7.5 (to the tick)
  AnimateShader(&m, &at);
  QT_EXPECT_NEAR(m.fraction, 0.5f, 0.001f);
  QT_EXPECT_NEAR(m.u_offset, 3.5f, 0.01f);  // frame 7 (7.0) halfway into frame 0 (0.0)
  QT_EXPECT_EQ(m.v_offset, 0.25f);
  const s32 wrapped = 4500 * 3 + 563;  // three passes later, at frame 1
  AnimateShader(&m, &wrapped);
  QT_EXPECT_EQ(m.start, 4500 * 3);
  QT_EXPECT_NEAR(m.u_offset, 1.0f, 0.01f);
  DestroyMaterialAnimation(&m, 0);
}

QT_TEST(MaterialAnimations, KeyframesWithoutRateStayStill) {
  StartUpValues();
  qt::ItemBytes b;
  b.U32(8 | (0u << 16) | kMaterialAnimationRunning);
  Block(&b, Header(1, 0, 0, 1), 8, 8 + 16);
  MaterialAnimation m{};
  ClearMaterialAnimation(&m);
  qt::ClearCalls();
  ReadMaterialAnimation(&m, ReadStream(b));
  QT_EXPECT_EQ(m.keys.node, -1);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 1u);
  StepMaterialAnimation(&m, 1.0f);
  QT_EXPECT_EQ(m.u_offset, 0.0f);
  DestroyMaterialAnimation(&m, 0);
}

namespace {

// One OGI item: `joints` joints (ids from `ids`), no key points or rigid models, a skin flag, hulls.
void OgiBytes(qt::ItemBytes* b, bool loose, u32 joints, const u8* ids, u8 skin, u32 hulls) {
  const u8 counts[9] = {static_cast<u8>(joints), 0, 0, 0, 0, 0, skin, 0, static_cast<u8>(hulls)};
  if (loose) {
    for (u8 c : counts) b->U32(c);
  } else {
    u8 block[16] = {};
    memcpy(block, counts, 9);
    b->Raw(block, 16);
  }
  b->Vec(-1, -2, -3, 1);
  b->Vec(1, 2, 3, 1);
  if (loose) b->Vec(0, 0, 0, 0);
  for (u32 j = 0; j < joints; ++j) {
    b->U32(ids[j]);
    b->U32(j);
    b->U32(j == 0 ? 255 : j - 1);
    b->U32(0);
    b->U32(1);
    for (u32 v = 0; v < 5; ++v) b->Vec(0, 0, 0, 1);
  }
  for (u32 j = 0; j < joints * 16; ++j) b->F32(0.0f);
  b->U32(0x1234);  // skin id
  b->U32(0x5678);  // blend skin id
}

Ogi* ReadOgiFrom(const qt::ItemBytes& b, u8 queued) {
  qr::guest::Rm2Queued() = queued;
  auto* ogi = static_cast<Ogi*>(qt::ZeroedBlock(sizeof(Ogi)));
  InitOGI(ogi);
  ReadOgi(ogi, qt::ReaderOf(b));
  return ogi;
}

}  // namespace

QT_TEST(OgiRecords, LooseBeforeThePackageAndCompactAfter) {
  qt::EmptyGraphicsTables();
  const u8 ids[2] = {7, 7};
  for (u8 queued = 0; queued < 2; ++queued) {
    qt::ItemBytes b;
    OgiBytes(&b, queued == 0, 2, ids, 0, 0);
    Ogi* ogi = ReadOgiFrom(b, queued);
    QT_EXPECT_EQ(ogi->joint_count, 2u);
    QT_EXPECT_EQ(OgiJoints(ogi)[1].parent, 0u);
    QT_EXPECT_EQ(JointLevel(&OgiJoints(ogi)[1]), 1u);
    QT_EXPECT_EQ(GetJointIndexByID(ogi, 7), 0u);  // the lower of two equal ids
    QT_EXPECT_EQ(GetJointIndexByID(ogi, 0x107), 0u);
    QT_EXPECT_EQ(GetJointIndexByID(ogi, 8), 255u);
    QT_EXPECT_EQ(ogi->skin_id, 0x1234u);  // consumed without a skin
    QT_EXPECT_EQ(ogi->skin, 0u);
    QT_EXPECT_EQ(ogi->blend_skin_id, 0x5678u);
    QT_EXPECT_EQ(ogi->hull_count, 1u);  // none read: one box hull on no joint
    QT_ASSERT_NE(ogi->hulls, 0u);
    QT_EXPECT_EQ(*GuestPointer<u8>(ogi->hull_joints), 255u);
    QT_EXPECT_NE(GuestPointer<CollisionHull>(ogi->hulls)->point_count, 0u);
    DestroyOGI(ogi, 1);
  }
}

QT_TEST(OgiRecords, CountsPastTheDataRefuseTheRest) {
  qt::EmptyGraphicsTables();
  const u8 ids[2] = {1, 2};
  qt::ItemBytes b;
  OgiBytes(&b, false, 2, ids, 0, 0);
  b.bytes[0] = 200;  // 200 joints in a stream that holds two
  qt::ClearCalls();
  Ogi* ogi = ReadOgiFrom(b, 1);
  QT_EXPECT_EQ(ogi->joint_count, 0u);
  QT_EXPECT_EQ(ogi->joints, 0u);
  QT_EXPECT_EQ(ogi->hull_count, 1u);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 1u);
  DestroyOGI(ogi, 1);
}

// Found by fuzzing the resource file: a model of no joints reads whole and says nothing (its bind
// matrices asked the heap for 0 bytes, which it refuses, and the heap was said to be full).
QT_TEST(OgiRecords, NoJointsAskTheHeapForNothing) {
  qt::EmptyGraphicsTables();
  for (u8 queued = 0; queued < 2; ++queued) {
    qt::ItemBytes b;
    OgiBytes(&b, queued == 0, 0, nullptr, 0, 0);
    qt::ClearCalls();
    Ogi* ogi = ReadOgiFrom(b, queued);
    QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 0u);
    QT_EXPECT_EQ(ogi->joint_count, 0u);
    QT_EXPECT_EQ(ogi->bind_matrices, 0u);
    QT_EXPECT_EQ(ogi->skin_id, 0x1234u);  // the rest was read
    QT_EXPECT_EQ(ogi->hull_count, 1u);
    DestroyOGI(ogi, 1);
  }
}

QT_TEST(DynamicScenery, PartsWithoutHullsOrKeysAndARereadReleasesTheOldKeys) {
  qt::ItemBytes b;
  b.U32(7);   // word 0
  b.U32(0);   // no hulls
  b.U32(12);  // word 12
  Block(&b, Header(1, 0, 0, 1), 2, 8 + 4 * 2);
  b.Byte(5);
  b.U32(32);
  b.Vec(1, 2, 3, 4);
  b.Vec(5, 6, 7, 8);
  DynamicSceneryPart part;
  InitDynamicSceneryPart(&part);
  QT_EXPECT_EQ(part.keys.node, -1);
  Stream* s = ReadStream(b);
  ReadDynamicSceneryPart(&part, s);
  QT_EXPECT_NE(part.hulls, 0u);  // an empty array
  QT_EXPECT_EQ(*GuestPointer<u32>(part.hulls - 16), 0u);
  QT_ASSERT_TRUE(part.keys.node >= 0);
  QT_EXPECT_EQ(part.flag, 5u);
  QT_EXPECT_EQ(part.model_id, 32u);
  QT_EXPECT_EQ(StreamGetReadAmount(s), b.size);
  qt::ItemBytes again;
  again.U32(7);
  again.U32(0);
  again.U32(12);
  Block(&again, Header(1, 0, 0, 1), 0, 0);  // no rows: no keys
  again.Byte(0);
  again.U32(0);
  again.Vec(0, 0, 0, 0);
  again.Vec(0, 0, 0, 0);
  ReadDynamicSceneryPart(&part, ReadStream(again));
  QT_EXPECT_EQ(part.keys.node, -1);  // the old key node went back, none was taken
  DestroyDynamicSceneryPart(&part, 0);
  QT_EXPECT_EQ(part.hulls, 0u);
}
