// Animation players (pass lengths, loops, phase, dropped and appended repeats, blends keeping the
// old player), frame pairs and keyframe sampling (angle unwrap, weighted blends, blend shapes),
// joint trees (shared roots, the 12-child limit, key-point re-normalisation), the animator's slots,
// progress and controllers, and OGI drawing (the strongest blend shapes, old poses) on the
// product's maths and draw host functions and the frame memory.
#include "game/animation/animation_data.h"
#include "game/animation/animation_player.h"
#include "game/animation/animation_records.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_render.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"

namespace {

using qt::NewAnimation;
using qt::NewSkeleton;
// Each test below calls this before anything else, apart from the one that reads a lone angle
// channel and builds neither players nor skeletons.
void StartUpValues() { qt::AnimationStartUpValues(); }

// List heads and next links are guest addresses, with 0 for an empty list or the last player, so
// the tests compare raw addresses and convert one only to reach a player's fields.
AnimationPlayer* Player(u32 address) { return GuestPointer<AnimationPlayer>(address); }

// The initialiser works out the pass length at speed 1.0; the flags and blend time are then
// overwritten. A test that needs a start value sets it on the returned request.
AnimationRequest Request(const Animation* a, u32 flags, s32 blend = 0) {
  AnimationRequest r;
  InitAnimationRequest(&r, GuestAddress(a), 1.0f);
  r.flags = flags;
  r.blend_ticks = blend;
  return r;
}

// The block is zeroed and then goes through the service constructor, which also resets the pose
// frame that the base constructor leaves alone. The slot count is only asked for: a skeleton with
// a smaller slot_count gets fewer.
OgiAnimator* NewAnimator(const Ogi* ogi, u32 slots) {
  auto* an = static_cast<OgiAnimator*>(qt::ZeroedBlock(sizeof(OgiAnimator)));
  return InitOgiAnimatorService(an, GuestAddress(ogi), slots, 0);
}

}  // namespace

// Times are in ticks, 9000 to the second. Thirty frames at 15 a second last two seconds, 18000
// ticks; double speed halves that to 9000, and a request without an animation has length 0.
QT_TEST(AnimationPlayers, PassLengthsLoopsAndPhase) {
  StartUpValues();
  Animation* a = NewAnimation(30, 15, nullptr, 0);
  AnimationRequest r;
  QT_EXPECT_EQ(InitAnimationRequest(&r, GuestAddress(a), 1.0f)->length, 18000);
  QT_EXPECT_EQ(InitAnimationRequest(&r, GuestAddress(a), 2.0f)->length, 9000);
  QT_EXPECT_EQ(InitAnimationRequest(&r, 0, 1.0f)->length, 0);
  JointAnimationList list{};
  r = Request(a, kAnimationLoop);
  // The second argument picks the joint list (true) or the blend shape list (false). The last one
  // chooses between replacing what plays (false) and queueing behind it (true).
  ApplyAnimationRequest(&list, true, &r, false);
  AnimationPlayer* p = Player(list.joints);
  // The first progress call only anchors the start at its own time, here 1000; time passes from
  // the second call on.
  ProgressAnimation(p, 1000, true);
  ProgressAnimation(p, 40000, true);
  // 40000 - 1000 is 39000 ticks, two whole passes of 18000 and 3000 over. A looping player moves
  // its start on by the whole passes, 1000 + 36000, so elapsed stays inside one pass.
  QT_EXPECT_EQ(p->start, 37000);
  QT_EXPECT_EQ(p->elapsed, 3000);
  r = Request(a, kPlayerStartValue);
  r.start_value = 0.5f;
  ApplyAnimationRequest(&list, true, &r, false);
  p = Player(list.joints);
  QT_EXPECT_EQ(p->next, 0u);  // replaced
  ProgressAnimation(p, 100000, true);
  // A start value of 0.5 sets the start half a pass, 9000 ticks, before the first progress call.
  // Elapsed still reads 0 after that call and takes up the offset at the next: 100300 - 91000 is
  // 9300.
  QT_EXPECT_EQ(p->start, 91000);
  QT_EXPECT_EQ(p->elapsed, 0);
  ProgressAnimation(p, 100300, true);
  QT_EXPECT_EQ(p->elapsed, 9300);
  ProgressAnimation(p, 200000, true);  // past its end, not looping
  // 109000 ticks have gone by since the start, but a player that does not loop holds at its pass
  // length and is marked finished.
  QT_EXPECT_EQ(p->elapsed, 18000);
  QT_EXPECT_NE(p->flags & kPlayerFinished, 0u);
  // Progress is the share still to play, so a finished player gives 0, not 1.
  QT_EXPECT_EQ(CalculateProgress(&list), 0.0f);
  ClearAnimationList(&list, true);
}

QT_TEST(AnimationPlayers, RepeatsAreDroppedUnlessAskedAndBlendsKeepTheOldPlayer) {
  StartUpValues();
  Animation* a = NewAnimation(30, 15, nullptr, 0);
  Animation* b = NewAnimation(30, 15, nullptr, 0);
  JointAnimationList list{};
  AnimationRequest r = Request(a, kAnimationLoop | kPlayerBlends, 4500);
  ApplyAnimationRequest(&list, true, &r, true);
  const u32 first = list.joints;
  // The same request is applied again unchanged: the head address and its empty next link together
  // show that nothing was replaced or added.
  ApplyAnimationRequest(&list, true, &r, true);
  QT_EXPECT_EQ(list.joints, first);
  QT_EXPECT_EQ(Player(first)->next, 0u);  // the repeat is dropped
  r.flags |= kPlayerOwnFlag;
  ApplyAnimationRequest(&list, true, &r, true);
  QT_EXPECT_NE(Player(first)->next, 0u);  // bit 5: appended
  ClearAnimationList(&list, true);

  r = Request(a, kAnimationLoop);
  ApplyAnimationRequest(&list, true, &r, true);
  // Starts the looping player at 1000, so that the blend below has a running player to fade from.
  AdvanceAnimationList(&list, true, 1000);
  const u32 old = list.joints;
  r = Request(b, kPlayerBlends, 4500);
  ApplyAnimationRequest(&list, true, &r, true);
  const u32 blended = Player(old)->next;
  QT_ASSERT_NE(blended, 0u);
  // The blend is timed from the new player's first advance, not from the request: it runs from
  // 2000 to 2000 + 4500 = 6500.
  AdvanceAnimationList(&list, true, 2000);  // the new player starts blending
  AdvanceAnimationList(&list, true, 6499);
  // One tick before the blend ends the old player is still the head, because sampling needs both
  // while the weight is below 1. At 6500 it is unlinked and the new one takes its place.
  QT_EXPECT_EQ(list.joints, old);
  QT_EXPECT_NEAR(Player(blended)->weight, 4499.0f / 4500.0f, 0.0005f);
  AdvanceAnimationList(&list, true, 6500);
  QT_EXPECT_EQ(list.joints, blended);
  QT_EXPECT_EQ(Player(blended)->next, 0u);
  QT_EXPECT_EQ(Player(blended)->weight, 1.0f);
  ClearAnimationList(&list, true);
}

QT_TEST(AnimationPlayers, FramePairsOfLoopingAndHeldPlayers) {
  StartUpValues();
  Animation* a = NewAnimation(10, 10, nullptr, 0);
  // A player that does not loop spreads its length over the gaps between frames: 33000 / 36000 x 9
  // is 8.25. A looping one has an extra gap from the last frame back to the first: 37000 / 40000 x
  // 10 is 9.25, between frames 9 and 0.
  const struct {
    const char* label;
    u32 flags;
    s32 length;
    s32 elapsed;
    u32 first;
    u32 second;
    f32 fraction;
  } cases[] = {{"8.25 of 9", 0, 36000, 33000, 8, 9, 0.25f},
               {"the last frame holds", 0, 36000, 36000, 9, 9, 0.0f},
               {"looping 9.25 wraps", kAnimationLoop, 40000, 37000, 9, 0, 0.25f}};
  for (const auto& c : cases) {
    JointAnimationList list{};
    AnimationRequest r = Request(a, c.flags);
    ApplyAnimationRequest(&list, true, &r, false);
    AnimationPlayer* p = Player(list.joints);
    // Length and elapsed are written straight into the player, so only the choice of frames is
    // tested, without the progress code.
    p->length = c.length;
    p->elapsed = c.elapsed;
    SetAnimationData(p, true);
    const auto* d = GuestPointer<const AnimationData>(p->joint_data);
    // The rows start 16 bytes after the constants, and each row is one 16-bit value, so frame n
    // lies 2 x n bytes in.
    const u32 rows = d->constants + 16;
    if (d->first_row != rows + 2 * c.first || d->second_row != rows + 2 * c.second) QT_FAIL(c.label);
    if (!(p->fraction > c.fraction - 0.001f && p->fraction < c.fraction + 0.001f)) QT_FAIL(c.label);
    ClearAnimationList(&list, true);
  }
}

QT_TEST(KeyframeSampling, AnglesUnwrapThroughZeroAndWeightsBlend) {
  StartUpValues();
  // Row values count 16 units each in a 65536-unit turn: 0x0F00 becomes 61440, which is -4096, and
  // 0x0100 becomes 4096. Blending the raw numbers would pass through half a turn.
  const s16 rows[2] = {0x0F00, 0x0100};
  Animation* a = NewAnimation(2, 1, rows, 4096);
  Animation* still = NewAnimation(2, 1, nullptr, 0);
  const u8 parents[1] = {255};
  Ogi* ogi = NewSkeleton(1, parents);
  JointAnimationList list{};
  AnimationRequest r = Request(a, 0);
  ApplyAnimationRequest(&list, true, &r, false);
  AnimationPlayer* p = Player(list.joints);
  p->length = 2000;
  p->elapsed = 1000;  // frames 0 and 1, fraction 0.5
  SetAnimationData(p, true);
  JointAnimator ja{};
  ja.joint = ogi->joints;
  DoAnimation(&ja, &list, 1.0f);
  QT_EXPECT_EQ(ja.flags & 7u, 7u);
  // -4096 and 4096 halfway: no turn at all (not half a turn about x).
  QT_EXPECT_NEAR(ja.rotation.w, 1.0f, 0.0001f);
  // The constant 4096 stands for 1.0, in translation and scale alike.
  QT_EXPECT_EQ(ja.translation.x, 1.0f);
  QT_EXPECT_EQ(ja.scale.y, 1.0f);

  // The second animation holds 0 in its constants, so the blended translation shows the first
  // one's share directly: 1.0 x 0.75 + 0 x 0.25.
  r = Request(still, kPlayerBlends | kPlayerOwnFlag);
  ApplyAnimationRequest(&list, true, &r, true);
  AnimationPlayer* second = Player(p->next);
  // Set by hand in place of advancing the list; its keyframe cursor must be set up too before the
  // joint is sampled.
  second->weight = 0.25f;
  SetAnimationData(second, true);
  ja = {};
  ja.joint = ogi->joints;
  DoAnimation(&ja, &list, 1.0f);
  QT_EXPECT_NEAR(ja.translation.x, 0.75f, 0.00001f);  // 75 % of the first, 25 % of the second
  ClearAnimationList(&list, true);

  ja = {};
  ja.joint = ogi->joints;
  // A value found nowhere in the keyframes, so a 2 in the result can only come from the joint
  // record.
  OgiJoints(ogi)->translation = {2, 0, 0, 1};
  DoAnimation(&ja, nullptr, 1.0f);  // no list anywhere: the bind pose
  QT_EXPECT_EQ(ja.translation.x, 2.0f);
}

// One angle channel read on its own: a constant gives both angles and moves only the constants,
// rows give the frame pair (unwrapped through 0) and move only the rows; both masks shift.
QT_TEST(KeyframeSampling, AnAngleChannelReadOnItsOwn) {
  constexpr f32 kEighth = 0.78539819f;  // 0x0200 x 16 units: an eighth of a turn
  // One value per source, and each differs, so the angles show which source was read. Bit 0 of the
  // mask decides: set takes the constant, clear takes the two rows.
  const s16 constants[1] = {0x0200};
  const s16 first[1] = {0x0F00};
  const s16 second[1] = {0x0100};
  struct Case {
    const char* label;
    u16 mask;
    f32 a, b;
    u32 constants_moved, rows_moved;
  } cases[] = {
      {"a constant", 0x3, kEighth, kEighth, 2, 0},
      {"rows, through 0", 0x2, -kEighth / 2, kEighth / 2, 0, 2},
  };
  for (const Case& c : cases) {
    // The second mask starts at 0x8 so that its shift shows as 0x4 whichever source is used.
    AngleChannelCursor cursor{c.mask, 0x8, GuestAddress(constants), GuestAddress(first), GuestAddress(second)};
    f32 a = 0.0f, b = 0.0f;
    const f32 answer = AnimateJointRotation(&cursor, &a, &b);
    bool ok = gm::Abs(a - c.a) < 1e-5f && gm::Abs(b - c.b) < 1e-5f && answer == b;
    // Addresses move by 2 bytes, one 16-bit value, and only for the source that was read; moving
    // the other would shift every later channel.
    ok = ok && cursor.constants == GuestAddress(constants) + c.constants_moved;
    ok = ok && cursor.first_row == GuestAddress(first) + c.rows_moved &&
         cursor.second_row == GuestAddress(second) + c.rows_moved;
    ok = ok && cursor.constant_mask == (c.mask >> 1) && cursor.second_mask == 0x4;
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(KeyframeSampling, BlendShapeConstantsCrossFade) {
  StartUpValues();
  Animation* a = NewAnimation(2, 1, nullptr, 0, 2048);
  JointAnimationList list{};
  AnimationRequest r = Request(a, 0);
  ApplyAnimationRequest(&list, false, &r, false);
  AnimationPlayer* p = Player(list.shapes);
  SetAnimationData(p, false);
  const auto* cursor = GuestPointer<const AnimationData>(p->shape_data);
  BlendShapeWeights w{};
  // The constant 2048 is 0.5. A constant is the same in both frames, so the fraction 0.3 has no
  // effect.
  EvaluateBlendShapes(&w, cursor, 1.0f, 0.3f);
  QT_EXPECT_EQ(w.count, 1u);
  QT_EXPECT_EQ(GuestPointer<f32>(w.current)[0], 0.5f);
  // At weight 0.5 the earlier result is mixed in: 1.0 x 0.5 + 0.5 x 0.5 is 0.75.
  f32 previous = 1.0f;
  w.current = GuestAddress(&previous);
  w.count = 0;
  EvaluateBlendShapes(&w, cursor, 0.5f, 0.3f);
  QT_EXPECT_EQ(GuestPointer<f32>(w.current)[0], 0.75f);
  // Ten floats 20 bytes before the ring's end: taken from its start.
  qr::guest::BlendShapeFloatsAllocator() = qr::guest::kBlendShapeFloats + qr::guest::kBlendShapeFloatsSize - 20;
  w = {};
  // Edits the loaded block in place to ask for ten shapes, with all ten mask bits set so that they
  // count as constants. Ten floats need 40 bytes and the ring has 20 left.
  auto* tenfold = const_cast<AnimationGroup*>(GuestPointer<const AnimationGroup>(cursor->block));
  tenfold->flags = 10;
  tenfold->constant_mask = 0x3FF;
  EvaluateBlendShapes(&w, cursor, 1.0f, 0.0f);
  QT_EXPECT_EQ(w.array, qr::guest::kBlendShapeFloats);
  ClearAnimationList(&list, false);
}

QT_TEST(JointTrees, RootsShareANodeAndTheThirteenthChildIsRefused) {
  StartUpValues();
  // Parent 255 marks a root. Joints 0 and 1 are both roots, and joint 2 hangs from joint 1, so its
  // parent is the shared node.
  const u8 two_roots[3] = {255, 255, 1};
  OgiAnimator* an = NewAnimator(NewSkeleton(3, two_roots), 0);
  QT_EXPECT_EQ(TableEntry(an->joints, 0), an->root);
  QT_EXPECT_EQ(TableEntry(an->joints, 1), an->root);
  QT_EXPECT_EQ(GuestPointer<JointNode>(TableEntry(an->joints, 2))->parent, an->root);
  DeleteOgiAnimator(GuestAddress(an));

  u8 fan[14] = {255};
  // Joints 1 to 13 all hang from joint 0, thirteen children for twelve places. Joint 12 takes the
  // last one; joint 13 gets no node, and its table entry stays 0, which users of the table must
  // expect.
  for (u32 i = 1; i < 14; ++i) fan[i] = 0;
  an = NewAnimator(NewSkeleton(14, fan), 0);
  QT_EXPECT_NE(TableEntry(an->joints, 12), 0u);
  QT_EXPECT_EQ(TableEntry(an->joints, 13), 0u);
  QT_EXPECT_EQ(ChildCount(GuestPointer<JointNode>(an->root)), 12u);
  QT_EXPECT_EQ(FindJointNodeById(GuestPointer<JointNode>(an->root), 0, true), nullptr);  // never itself
  QT_EXPECT_EQ(GuestAddress(FindJointNodeById(GuestPointer<JointNode>(an->root), 5, false)),
               TableEntry(an->joints, 5));
  DeleteOgiAnimator(GuestAddress(an));
}

QT_TEST(JointTrees, AZeroBasisRowStaysZero) {
  StartUpValues();
  auto* place = static_cast<ObjectPlace*>(qt::ZeroedBlock(sizeof(ObjectPlace)));
  InitIdentityMatrix(&place->matrix);
  place->position = {0, 0, 0, 1};
  place->rotation = {0, 0, 0, 1};
  Matrix4x4 local;
  InitIdentityMatrix(&local);
  // With the diagonal zeroed the whole first row is zero and has no length to divide by; it must
  // stay zero and not turn into NaN. The second row, of length 3, is scaled to 1.
  local.m[0] = 0.0f;
  local.m[5] = 3.0f;
  KeyPointTransform k{};
  k.flags = 4 | 1;
  k.place = GuestAddress(place);
  k.local = GuestAddress(&local);
  UpdateKeyPointTransform(&k);
  QT_EXPECT_EQ(k.world.m[0], 0.0f);
  QT_EXPECT_EQ(k.world.m[1], 0.0f);
  QT_EXPECT_NEAR(k.world.m[5], 1.0f, 0.000001f);
  // The update clears bit 0 and leaves bit 2 set.
  QT_EXPECT_EQ(k.flags, 4u);
}

QT_TEST(Animators, SlotsProgressAndControllers) {
  StartUpValues();
  const u8 chain[2] = {255, 0};
  const u8 ids[2] = {9, 1};
  Ogi* ogi = NewSkeleton(2, chain, ids);
  ogi->slot_count = 4;
  OgiAnimator* an = NewAnimator(ogi, 8);
  // Eight slots were asked for and the skeleton allows four; the count sits in the eight flag bits
  // above bit 0.
  QT_EXPECT_EQ((an->flags >> 1) & 0xFFu, 4u);
  QT_EXPECT_EQ(TableEntry(an->slots, 1), TableEntry(an->joints, 1));
  StopAnimation(GuestAddress(an), 900, kAnimatorBaseSlot);
  QT_EXPECT_EQ(GuestPointer<JointNode>(an->root)->animations, 0u);  // nothing allocated

  Animation* a = NewAnimation(15, 15, nullptr, 0);  // one second
  AnimationRequest r = Request(a, 0);
  StartAnimation(GuestAddress(an), &r, kAnimatorBaseSlot);
  // The call at 0 anchors the start, and 2250 of 9000 ticks then leave 0.75 to play. The animation
  // runs on the base slot, yet slot 1 reports it.
  ProgressOgiAnimator(an, 0, 0);
  ProgressOgiAnimator(an, 2250, 0);
  QT_EXPECT_NEAR(GetAnimationProgress(GuestAddress(an), 1), 0.75f, 0.001f);
  QT_EXPECT_EQ(GetAnimationProgress(GuestAddress(an), 3), 0.0f);  // names no joint

  QT_EXPECT_TRUE(AddJointController(an, 1, 0x1234));
  // The same controller is refused a second time on a slot, and removing one that was not added
  // also returns false. The node and the controller table hold the same link, so both must change
  // together.
  QT_EXPECT_FALSE(AddJointController(an, 1, 0x1234));
  QT_EXPECT_EQ(GuestPointer<JointNode>(TableEntry(an->slots, 1))->controllers, TableEntry(an->controllers, 1));
  QT_EXPECT_FALSE(RemoveJointController(an, 1, 0x9999));
  QT_EXPECT_TRUE(RemoveJointController(an, 1, 0x1234));
  QT_EXPECT_EQ(GuestPointer<JointNode>(TableEntry(an->slots, 1))->controllers, 0u);
  DeleteOgiAnimator(GuestAddress(an));
}

// The base constructor keeps the pose records; the slot and controller tables are emptied without
// freeing a link.
QT_TEST(Animators, BaseConstructionAndClearedTables) {
  StartUpValues();
  const u8 chain[2] = {255, 0};
  Ogi* ogi = NewSkeleton(2, chain);
  auto* an = static_cast<OgiAnimator*>(qt::ZeroedBlock(sizeof(OgiAnimator)));
  // Marker values put in before construction: they survive the base constructor, and the service
  // constructor at the end sets the frame back to 0.
  an->pose.frame = 77;
  an->shapes.count = 5;
  InitOgiAnimatorBase(an, GuestAddress(ogi), 2, 0);
  QT_EXPECT_EQ(an->pose.frame, 77);
  QT_EXPECT_EQ(an->shapes.count, 5u);
  QT_EXPECT_EQ(an->flags & kAnimatorPosed, kAnimatorPosed);
  QT_ASSERT_NE(TableEntry(an->slots, 1), 0u);
  QT_EXPECT_TRUE(AddJointController(an, 1, 0x1234));
  const u32 link = TableEntry(an->controllers, 1);
  QT_ASSERT_NE(link, 0u);
  ClearSlotJoints(an);
  QT_EXPECT_EQ(TableEntry(an->slots, 0) | TableEntry(an->slots, 1), 0u);
  // Emptying the slot table leaves the controller table as it was; the two are cleared separately.
  QT_EXPECT_EQ(TableEntry(an->controllers, 1), link);
  ClearSlotControllers(an);
  QT_EXPECT_EQ(TableEntry(an->controllers, 1), 0u);
  QT_EXPECT_EQ(GuestPointer<u32>(link)[1], 0x1234u);  // the link is left as it was
  InitOgiAnimatorService(an, GuestAddress(ogi), 2, 0);
  QT_EXPECT_EQ(an->pose.frame, 0);
}

QT_TEST(OgiDrawing, TheStrongestThreeBlendShapesOfAPoseOfThisOrTheLastFrame) {
  StartUpValues();
  const u8 parents[1] = {255};
  Ogi* ogi = NewSkeleton(1, parents);
  ogi->bind_matrices = GuestAddress(qt::ZeroedBlock(64));
  InitIdentityMatrix(OgiBindMatrices(ogi));
  // A zeroed block is enough here, since the draw host function is only recorded and the test
  // looks at its arguments.
  ogi->blend_skin = GuestAddress(qt::ZeroedBlock(64));
  OgiAnimator* an = NewAnimator(ogi, 0);
  TimeClock clock{1, 0, 0};
  qr::guest::FrameCounter() = 10;
  // Evaluating at frame 10 stamps the pose with that frame. The weights are put in afterwards, so
  // the draw reads these and not evaluated ones.
  EvaluateOgiAnimator(an, ogi, &clock, true, 0);
  QT_ASSERT_NE(an->pose.matrices, 0u);
  f32 weights[6] = {0.0f, 0.5f, 0.0f, 0.2f, 0.7f, 0.9f};
  an->shapes.count = 6;
  an->shapes.current = GuestAddress(weights);
  Matrix4x4 world;
  InitIdentityMatrix(&world);
  const struct {
    const char* label;
    u32 frame;
    u32 draws;
  } frames[] = {{"this frame", 10, 1}, {"the last frame", 11, 1}, {"two frames old", 12, 0}};
  // A pose may be one frame old: stamped 10, it is drawn at 10 and 11 and skipped at 12.
  for (const auto& f : frames) {
    qr::guest::FrameCounter() = f.frame;
    qt::ClearCalls();
    SetupOGIRender(GuestAddress(ogi), &world, GuestAddress(an) + 32, GuestAddress(an) + 48, 0x1000, 1);
    if (qt::Calls("orve_graphics_draw_blend_skin") != f.draws) QT_FAIL(f.label);
  }
  // The last case drew nothing, so the counter goes back to the pose's frame, and the cleared log
  // makes the next draw call number 0.
  qr::guest::FrameCounter() = 10;
  qt::ClearCalls();
  SetupOGIRender(GuestAddress(ogi), &world, GuestAddress(an) + 32, GuestAddress(an) + 48, 0x1000, 1);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_blend_skin"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_blend_skin", 0, 7), 3u);
  const s32* indices = GuestPointer<const s32>(static_cast<u32>(qt::CallArg("orve_graphics_draw_blend_skin", 0, 6)));
  const f32* chosen = GuestPointer<const f32>(static_cast<u32>(qt::CallArg("orve_graphics_draw_blend_skin", 0, 5)));
  // The picks come in index order with the zero weights passed over: 0.5, 0.2 and 0.7 at indices
  // 1, 3 and 4. The 0.9 at index 5 is not among them.
  QT_EXPECT_EQ(indices[0], 1);
  QT_EXPECT_EQ(indices[1], 3);
  QT_EXPECT_EQ(indices[2], 4);
  QT_EXPECT_EQ(chosen[2], 0.7f);
  DeleteOgiAnimator(GuestAddress(an));
}
