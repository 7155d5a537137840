// The camera rig base over recording parts, the lens node on camera-view instances the factory
// makes (blends, rig changes), the tuning initialisers, the view frustum and the two small
// operations.
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_rig.h"
#include "game/camera/camera_shake.h"
#include "game/camera/camera_tuning.h"
#include "game/camera/main_camera.h"
#include "game/camera/point_follower.h"
#include "game/camera/rig_parts.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/objects/model_instances.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_link.h"

namespace {

// A log of the parts' calls, one letter (and an argument digit) a call, per part.
struct PartLog {
  // Nothing writes a terminator after the text. The buffer has to be all zero before the first
  // call, which is why tests that go through several rows clear the logs for each row.
  char text[64];
  u32 size;
};
PartLog g_logs[4];  // module data: fresh in every test
enum : u32 { kLookLog, kPositionLog, kTargetLog, kPositionerLog };
void Note(u32 log, char a, char b = 0) {
  PartLog& l = g_logs[log];
  // Room for two letters and the closing zero is required even when one letter comes, so the last
  // byte stays 0. A call that does not fit is dropped without a sign.
  if (l.size + 2 >= sizeof l.text) return;
  l.text[l.size++] = a;
  if (b != 0) l.text[l.size++] = b;
}
// The whole text is compared, so an extra call, a missing one or a changed order within one part
// all fail.
bool LogIs(u32 log, const char* expected) { return strcmp(g_logs[log].text, expected) == 0; }

// A follower that logs: S snap, R reset, A advance, M0/M1 mode (no subtype / a subtype), T rate,
// L0/L1 lock; the position follower's calls go to its own log (its word +8 holds the log).
u32 LogOf(CameraPointFollower* f) { return f->words_08[0]; }
void FSnap(CameraPointFollower* f, const Vector4*, Vector4* goal) {
  Note(LogOf(f), 'S');
  f->point = *goal;
}
void FReset(CameraPointFollower* f) { Note(LogOf(f), 'R'); }
void FAdvance(CameraPointFollower* f, const TimeClock*, const Vector4*, Vector4*) { Note(LogOf(f), 'A'); }
void FMode(CameraPointFollower* f, const void* subtype) { Note(LogOf(f), 'M', subtype != nullptr ? '1' : '0'); }
void FRate(CameraPointFollower* f, f32 rate) {
  Note(LogOf(f), 'T');
  f->rate = rate;
}
void FLock(CameraPointFollower* f, u32 locked) { Note(LogOf(f), 'L', locked != 0 ? '1' : '0'); }
bool FRelocate(CameraPointFollower* f, u32, LinkView*) {
  Note(LogOf(f), 'X');
  // The call is logged before the answer, so a follower that refuses still shows that it was
  // asked.
  return f->words_08[1] == 0;  // word +12 set: refuses
}
void FDestroy(CameraPointFollower* f, u32 flags) { Note(LogOf(f), 'D', static_cast<char>('0' + flags)); }

// A target that logs U update, N node (answers 2.5), X relocate, D destroy; Start logs B.
void TStart(CameraTarget*) { Note(kTargetLog, 'B'); }
void TUpdate(CameraTarget* t, const TimeClock*) {
  Note(kTargetLog, 'U');
  // Fixed goals: tests count on a look z of 3.0 here and a position y of 6.0 from the positioner
  // below.
  t->look_at = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
}
f32 TNode(CameraTarget*, CameraNode*) {
  Note(kTargetLog, 'N');
  return 2.5f;
}
bool TRelocate(CameraTarget*, u32, LinkView*) {
  Note(kTargetLog, 'X');
  return true;
}
void TDestroy(CameraTarget*, u32 flags) { Note(kTargetLog, 'D', static_cast<char>('0' + flags)); }

// A positioner that logs B start, J adjust (its measure kept at +0), U update, X relocate;
// HoldsOrientation answers word +8.
void PStart(CameraPositioner*, InstanceContext*, CameraTarget*) { Note(kPositionerLog, 'B'); }
void PUpdate(CameraPositioner* p, const TimeClock*, CameraTarget*) {
  Note(kPositionerLog, 'U');
  p->position = Vector4{4.0f, 6.0f, 8.0f, 1.0f};
}
void PAdjust(CameraPositioner* p, CameraNode*, CameraTarget*, f32 measure) {
  Note(kPositionerLog, 'J');
  // The measure is kept as raw bits in an integer word, and a test must cast the bits back to f32
  // to read it.
  p->spare = __builtin_bit_cast(u32, measure);
}
bool PRelocate(CameraPositioner*, u32, LinkView*) {
  Note(kPositionerLog, 'X');
  return true;
}
bool PHolds(CameraPositioner* p) { return p->words_08[0] != 0; }

CameraPointFollower* LoggingFollower(u32 log) {
  static u32 table;
  // Zero means not built yet. The followers of a test share one table and differ only in the log
  // number in words_08[0], so one set of functions serves both the look and the position follower.
  if (table == 0) {
    table = qt::ClassTable::New(9)
                .Entry(kDestructorSlot, &FDestroy)
                .Entry(follower_slot::kSnap, &FSnap)
                .Entry(follower_slot::kResetMode, &FReset)
                .Entry(follower_slot::kAdvance, &FAdvance)
                .Entry(follower_slot::kSetMode, &FMode)
                .Entry(follower_slot::kSetRate, &FRate)
                .Entry(follower_slot::kSetLocked, &FLock)
                .Entry(follower_slot::kRelocate, &FRelocate)
                .address();
  }
  auto* f = qt::NewRecord<CameraPointFollower>();
  f->table = table;
  f->words_08[0] = log;
  return f;
}

CameraTarget* LoggingTarget() {
  auto* t = static_cast<CameraTarget*>(MemoryAllocate(sizeof(CameraTarget) + 12));
  memset(t, 0, sizeof(CameraTarget));
  // With this set, and follower_allowed in the positioner, a smoothing rig advances its followers
  // instead of snapping them. Tests clear both to get the other path.
  t->changed = 1;
  t->table = qt::ClassTable::New(6)
                 .Entry(kDestructorSlot, &TDestroy)
                 .Entry(target_slot::kStart, &TStart)
                 .Entry(target_slot::kUpdate, &TUpdate)
                 .Entry(target_slot::kSetCameraNode, &TNode)
                 .Entry(target_slot::kRelocate, &TRelocate)
                 .address();
  return t;
}

CameraPositioner* LoggingPositioner() {
  auto* p = qt::NewRecord<CameraPositioner>();
  p->field_of_view = 4000;
  p->follower_allowed = 1;
  p->orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // No destructor is entered in this table, so a test must not let a rig own and delete this
  // positioner.
  p->table = qt::ClassTable::New(7)
                 .Entry(positioner_slot::kStart, &PStart)
                 .Entry(positioner_slot::kUpdate, &PUpdate)
                 .Entry(positioner_slot::kAdjust, &PAdjust)
                 .Entry(positioner_slot::kRelocate, &PRelocate)
                 .Entry(positioner_slot::kHoldsOrientation, &PHolds)
                 .address();
  return p;
}

CameraRig* LoggingRig() {
  auto* rig = ConstructCameraRig(qt::NewRecord<CameraRig>());
  rig->look_follower = LoggingFollower(kLookLog);
  rig->position_follower = LoggingFollower(kPositionLog);
  rig->target = LoggingTarget();
  rig->positioner = LoggingPositioner();
  return rig;
}

// A camera node carrying a record with the flags, the subtype words and the rates.
CameraNode* NodeWithRecord(u32 flags, u32 look, u32 position) {
  auto* node = qt::NewRecord<CameraNode>();
  auto* record = qt::NewRecord<MainCamera>();
  // The subtypes are bare words such as 0x40, not addresses of anything. That is enough for the
  // logging followers, which only compare them with null; a follower that reads its subtype would
  // need a real one.
  record->camera_flags = flags;
  record->look_subtype = look;
  record->position_subtype = position;
  record->values[2] = 3.0f;
  record->values[3] = 7.0f;
  node->camera = record;
  return node;
}

// At 9000 ticks a second the step of 900 is a tenth of a second.
const TimeClock kFrame{1u, 9000, 900};

LinkView* NewLink(bool carries) {
  auto* link = qt::NewRecord<LinkView>();
  link->flags = carries ? kLinkViewPassesAttached : 0u;
  return link;
}

}  // namespace

QT_TEST(CameraRig, UpdateRunsThePartsByTheFlagsAndTheHint) {
  struct Case {
    const char* label;
    u32 rig_flags;
    u32 hint_flags;  // of the subject's record; ~0u: no subject
    u32 look_subtype, position_subtype;
    u8 changed, allowed, locked;
    const char *look, *position, *target, *positioner;
  };
  using namespace rig_flag;
  // Without smoothing both followers snap. With it they advance, then get a mode by subtype and a
  // rate: T when the hint supplies one, R when it falls back. kNoHints leaves out the node, the
  // adjustment and the modes, even with a subject present. The position follower is first told its
  // lock; unlocked it is also reset before the advance (L0RA), locked it is not (L1A).
  const Case cases[] = {
      {"smoothing off: both copy", 0, ~0u, 0, 0, 1, 1, 0, "S", "S", "UN", "JU"},
      {"hints off", kSmoothing | kNoHints, 0x3000, 1, 1, 1, 1, 0, "AR", "L0RA", "U", "U"},
      {"look rate without look subtype", kSmoothing, 0x3000, 0, 0x40, 1, 1, 0, "AM0T", "L0RAM1T", "UN", "JU"},
      {"hint without rates", kSmoothing, 0, 0x40, 0, 1, 1, 0, "AM1R", "L0RAM0R", "UN", "JU"},
      {"no subject", kSmoothing, ~0u, 0, 0, 1, 1, 0, "AM0R", "L0RAM0R", "UN", "JU"},
      {"target unchanged, follower not allowed", kSmoothing, ~0u, 0, 0, 0, 0, 0, "S", "S", "UN", "JU"},
      {"rate locked", kSmoothing, ~0u, 0, 0, 1, 1, 1, "AM0R", "L1AM0R", "UN", "JU"},
  };
  for (const Case& c : cases) {
    // Module data is fresh for each test but not for each row, so the logs of the row before have
    // to be wiped.
    memset(g_logs, 0, sizeof g_logs);
    CameraRig* rig = LoggingRig();
    rig->flags = c.rig_flags;
    // ~0u stands for no subject because 0 is itself a case: a record present with no rate flags.
    if (c.hint_flags != ~0u) rig->subject = NodeWithRecord(c.hint_flags, c.look_subtype, c.position_subtype);
    rig->target->changed = c.changed;
    rig->positioner->follower_allowed = c.allowed;
    rig->positioner->rate_locked = c.locked;
    CameraRigUpdate(rig, &kFrame);
    // Each part has a log of its own, so the rows fix the order of calls within a part but not the
    // order between parts.
    if (!LogIs(kLookLog, c.look) || !LogIs(kPositionLog, c.position) || !LogIs(kTargetLog, c.target) ||
        !LogIs(kPositionerLog, c.positioner)) {
      QT_FAIL(c.label);
    }
  }
}

QT_TEST(CameraRig, UpdateHandsTheMeasureOnAndCopiesThePointsWithoutSmoothing) {
  CameraRig* rig = LoggingRig();
  // Real followers replace the logging ones, as FAdvance only logs and never moves its point.
  rig->look_follower = InitCameraPointFollower(qt::NewRecord<CameraPointFollower>());
  rig->position_follower = InitCameraPointFollower(qt::NewRecord<CameraPointFollower>());
  CameraRigUpdate(rig, &kFrame);
  // The 2.5 is what TNode answered: the rig carries the target's measure over to the positioner's
  // adjustment.
  QT_EXPECT_BITS(__builtin_bit_cast(f32, rig->positioner->spare), 2.5f);
  QT_EXPECT_BITS(rig->look_follower->point.z, 3.0f);
  QT_EXPECT_BITS(rig->position_follower->point.y, 6.0f);
  // Smoothing on: a tenth of a second at rate 5 goes half the way from the origin.
  rig->flags = rig_flag::kSmoothing;
  rig->look_follower->point = rig->position_follower->point = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // Both parts write the same goals again, so half the way is 3.0 / 2 = 1.5 for the look point and
  // 6.0 / 2 = 3.0 for the position.
  CameraRigUpdate(rig, &kFrame);
  QT_EXPECT_NEAR(rig->look_follower->point.z, 1.5f, 1e-5f);
  QT_EXPECT_NEAR(rig->position_follower->point.y, 3.0f, 1e-5f);
  QT_EXPECT_NEAR(rig->positioner->position.y, 3.0f, 1e-5f);  // the eased point written back
}

QT_TEST(CameraRig, StartSnapsTheFollowersToTheStartedParts) {
  memset(g_logs, 0, sizeof g_logs);
  CameraRig* rig = LoggingRig();
  // One letter in each log means one call to each part: target and positioner are started and the
  // followers snapped, with no advance or mode call. No instance is needed for this.
  CameraRigStart(rig, nullptr);
  QT_EXPECT_TRUE(LogIs(kTargetLog, "B"));
  QT_EXPECT_TRUE(LogIs(kLookLog, "S"));
  QT_EXPECT_TRUE(LogIs(kPositionerLog, "B"));
  QT_EXPECT_TRUE(LogIs(kPositionLog, "S"));
}

QT_TEST(CameraRig, RelocateAsksEveryPartOnlyForAnAttachedLink) {
  memset(g_logs, 0, sizeof g_logs);
  CameraRig* rig = LoggingRig();
  QT_EXPECT_FALSE(CameraRigRelocate(rig, 0, NewLink(false)));
  // Without the link's flag the rig refuses by itself, before any of these parts is asked.
  QT_EXPECT_EQ(g_logs[kLookLog].size + g_logs[kTargetLog].size + g_logs[kPositionerLog].size, 0u);
  rig->look_follower->words_08[1] = 1;  // the first part refuses
  QT_EXPECT_FALSE(CameraRigRelocate(rig, 0, NewLink(true)));
  // The refusal of the first part must not cut the round short. A chain of && over the calls would
  // leave the later logs empty; the rig has to call all four and join the answers afterwards.
  QT_EXPECT_TRUE(LogIs(kLookLog, "X") && LogIs(kPositionLog, "X"));
  QT_EXPECT_TRUE(LogIs(kTargetLog, "X") && LogIs(kPositionerLog, "X"));
  // The logs are not cleared again, so the last call is judged by its answer alone.
  rig->look_follower->words_08[1] = 0;
  QT_EXPECT_TRUE(CameraRigRelocate(rig, 0, NewLink(true)));
}

QT_TEST(CameraRig, GetViewTakesThePositionerOrTheMatrix) {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  m.m[12] = 5.0f;
  // A unit quaternion whose w of 0.5 differs from the 1.0 of the identity, so w alone tells where
  // an orientation came from.
  const Vector4 held{0.5f, 0.5f, 0.5f, 0.5f};
  struct Case {
    const char* label;
    bool target, positioner, holds;
    s32 view;
    f32 x, qw;  // position x and orientation w of the view
    bool held_changes;
  };
  // View and position come from the positioner when there is one (4000 and 4.0), otherwise from
  // the default and the matrix (8192 and 5.0). The held orientation is used only with a target,
  // when the positioner is missing or says it holds. A turning positioner supplies its own
  // orientation, which also becomes the held one.
  const Case cases[] = {{"no parts", false, false, false, 8192, 5.0f, 1.0f, false},
                        {"positioner only", false, true, true, 4000, 4.0f, 1.0f, false},
                        {"target without positioner holds", true, false, false, 8192, 5.0f, 0.5f, false},
                        {"positioner holding", true, true, true, 4000, 4.0f, 0.5f, false},
                        {"positioner turning", true, true, false, 4000, 4.0f, 1.0f, true}};
  for (const Case& c : cases) {
    CameraRig* rig = ConstructCameraRig(qt::NewRecord<CameraRig>());
    rig->held_orientation = held;
    if (c.target) rig->target = LoggingTarget();
    if (c.positioner) {
      rig->positioner = LoggingPositioner();
      rig->positioner->position.x = 4.0f;
      rig->positioner->words_08[0] = c.holds ? 1u : 0u;
    }
    Vector4 q, p;
    const s32 view = CameraRigGetView(rig, &m, &q, &p);
    if (view != c.view || p.x != c.x || q.w != c.qw || (rig->held_orientation.w != 0.5f) != c.held_changes) {
      QT_FAIL(c.label);
    }
  }
}

QT_TEST(CameraRig, DestructionDeletesOnlyOwnedParts) {
  memset(g_logs, 0, sizeof g_logs);
  CameraRig* rig = LoggingRig();
  // Only two of the four parts are marked as owned. The position follower is dropped without a
  // destructor call, and the positioner's pointer is merely cleared.
  rig->flags = rig_flag::kOwnsLookFollower | rig_flag::kOwnsTarget;
  CameraRigDropCameraFollower(rig);
  QT_EXPECT_EQ(rig->position_follower, nullptr);
  QT_EXPECT_EQ(g_logs[kPositionLog].size, 0u);
  // Cleared so that the check below proves that destruction writes the base class's table back.
  rig->table = 0;
  DestroyCameraRig(rig, 0);
  // An owned part is destroyed through its own table with flags 3, while the rig itself gets 0 and
  // is still read afterwards.
  QT_EXPECT_TRUE(LogIs(kLookLog, "D3"));
  QT_EXPECT_TRUE(LogIs(kTargetLog, "D3"));
  QT_EXPECT_EQ(rig->look_follower, nullptr);
  QT_EXPECT_EQ(rig->positioner, nullptr);
  QT_EXPECT_EQ(rig->table, qr::guest::kCameraRigMethods);
  // The ownership bits outlive the parts: the pointers are null now, but the flags are unchanged.
  QT_EXPECT_EQ(rig->flags, rig_flag::kOwnsLookFollower | rig_flag::kOwnsTarget);
}

QT_TEST(CameraRig, BasePositionerStartsAtTheDefaultViewAndRelocatesOnlyForAttachedLinks) {
  // The default view is written before construction, because the constructor takes its field of
  // view from this word.
  qr::guest::CameraViewWord() = 8192;
  auto* p = ConstructCameraPositioner(qt::NewRecord<CameraPositioner>());
  QT_EXPECT_EQ(p->field_of_view, 8192);
  QT_EXPECT_BITS(p->orientation.w, 1.0f);
  QT_EXPECT_EQ(p->follower_allowed, 1u);
  QT_EXPECT_EQ(p->table, qr::guest::kCameraPositionerMethods);
  p->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  QT_EXPECT_FALSE(CameraPositionerRelocate(p, 0, NewLink(false)));
  QT_EXPECT_BITS(p->position.x, 1.0f);
}

namespace {

// A rig of the kit's own (its positioner's view fixed) that logs its starts and updates.
u32 g_rig_starts, g_rig_updates;  // module data: fresh in every test
void KitRigStart(CameraRig*, InstanceContext*) { ++g_rig_starts; }
void KitRigUpdate(CameraRig*, const TimeClock*) { ++g_rig_updates; }
// Destruction only leaves a mark and frees nothing, so a test can still read the rig to see
// whether it was destroyed.
void KitRigDestroy(CameraRig* rig, u32) { rig->words_34[0] = 1; }

CameraRig* KitRig(s32 view, f32 x) {
  static u32 table;
  if (table == 0) {
    table = qt::ClassTable::New(6)
                .Entry(kDestructorSlot, &KitRigDestroy)
                .Entry(rig_slot::kStart, &KitRigStart)
                .Entry(rig_slot::kUpdate, &KitRigUpdate)
                .address();
  }
  auto* rig = ConstructCameraRig(qt::NewRecord<CameraRig>());
  // The kit's table goes in after construction, so that it is the one the lens node calls through.
  // It has three entries, enough for a rig that is started, updated and destroyed.
  rig->table = table;
  // This positioner gets no table. That works because the rig has no target, so its orientation is
  // taken without asking whether it holds; a kit rig with a target would need the table.
  auto* p = qt::NewRecord<CameraPositioner>();
  p->field_of_view = view;
  p->orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  p->position = Vector4{x, 0.0f, 0.0f, 1.0f};
  rig->positioner = p;
  return rig;
}

struct Camera {
  InstanceContext* instance;
  CameraViewNode* lens;
};

Camera NewCamera() {
  static bool framework;  // module data: fresh in every test
  // A test may make several cameras, one a row, but the framework is set up just once for all of
  // them.
  if (!framework) qt::InitInstanceFramework();
  framework = true;
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  InstanceContext* c = CreateCameraViewInstance(qt::NewTestChunk(), nullptr);
  return Camera{c, reinterpret_cast<CameraViewNode*>(GetGameNode_(&c->nodes, kLensNodeClass))};
}

TimeClock At(s32 time) { return TimeClock{1u, time, 300}; }

}  // namespace

QT_TEST(CameraLensNode, CameraViewInstancesCarryOne) {
  qr::guest::CameraViewWord() = 8192;
  Camera camera = NewCamera();
  CameraViewNode* lens = camera.lens;
  QT_ASSERT_NE(lens, nullptr);
  QT_EXPECT_EQ(lens->base.table, qr::guest::kCameraLensNodeMethods);
  QT_EXPECT_EQ(NodeClass(&lens->base), kLensNodeClass);
  QT_EXPECT_EQ(CallClassTableAt(lens, GameNode::kTableWord, lens_node_slot::kType),
               kLensNodeTypeId);
  QT_EXPECT_EQ(lens->field_of_view, 8192);
  // A new lens starts with the changed bit alone, so it owns no rig and no blend curve is set.
  QT_EXPECT_EQ(lens->flags, kLensChanged);
  QT_EXPECT_BITS(lens->near_distance, 0.1f);
  QT_EXPECT_BITS(lens->far_distance, 1500.0f);
  QT_EXPECT_EQ(lens->active, nullptr);
  // Without a rig a frame only records the clock.
  TimeClock clock = At(4500);
  // The changed bit is cleared first, to show that an update without a rig does not raise it
  // again.
  lens->flags = 0;
  QT_EXPECT_EQ(NodeUpdate(&lens->base, &clock), 1);
  QT_EXPECT_EQ(lens->flags, 0u);
  QT_EXPECT_EQ(lens->base.stamp, 4500u);
}

// The host side sets the display's standard for these two.
QT_TEST(CameraLensOnPal, AspectIsOne) { QT_EXPECT_BITS(NewCamera().lens->aspect, 1.0f); }
QT_TEST(CameraLensOnNtsc, AspectNarrows) { QT_EXPECT_BITS(NewCamera().lens->aspect, 0.96f); }

QT_TEST(CameraLensNode, BlendMixesTheTwoRigsByTheCurve) {
  struct Case {
    const char* label;
    s32 ticks;
    u32 curve;
    s32 elapsed;
    s32 view;
    f32 x;
    bool ended;
  };
  // The mixed field of view goes to radians and back; under rounding toward zero the round trip
  // lands one unit below the exact mix (12,287 for the half way from 8,192 to 16,384).
  const Case cases[] = {{"first frame shows the active rig", 9000, 0, 0, 8192, 0.0f, false},
                        {"linear half", 9000, 0, 4500, 12287, 4.0f, false},
                        {"smoothstep half", 9000, 2, 4500, 12287, 4.0f, false},
                        {"linear quarter", 9000, 1, 2250, 10239, 2.0f, false},
                        {"smoothstep quarter", 9000, 2, 2250, 9471, 1.25f, false},
                        {"at the end the next rig is the active one", 9000, 0, 9000, 16384, 8.0f, true},
                        {"duration 0 ends at once", 0, 0, 0, 16384, 8.0f, true}};
  for (const Case& c : cases) {
    Camera camera = NewCamera();
    CameraRig* active = KitRig(8192, 0.0f);
    CameraRig* next = KitRig(16384, 8.0f);
    CameraLensNodeSetRig(camera.lens, active, 0);
    // Setting the active rig has started it once, so the counts are cleared to leave just the
    // start made by BlendTo.
    g_rig_starts = g_rig_updates = 0;
    QT_EXPECT_EQ(CameraLensNodeBlendTo(camera.lens, next, c.ticks, c.curve), next);
    QT_EXPECT_EQ(g_rig_starts, 1u);
    // The blend's time runs from this first update and not from the call to BlendTo. 18000 is far
    // from 0, so time counted from zero would end the blend at once.
    TimeClock clock = At(18000);
    NodeUpdate(&camera.lens->base, &clock);
    clock = At(18000 + c.elapsed);
    // A row with no elapsed time is judged on the first update alone, which shows that a blend of
    // duration 0 needs no second frame.
    if (c.elapsed != 0) NodeUpdate(&camera.lens->base, &clock);
    // The position is read from the instance's own matrix, so the row also covers the lens writing
    // its result back to the instance.
    const f32 x = camera.instance->place->matrix.m[12];
    const bool ended = camera.lens->active == next && camera.lens->next == nullptr;
    if (camera.lens->field_of_view != c.view || ended != c.ended) QT_FAIL(c.label);
    QT_EXPECT_NEAR(x, c.x, 2e-4f);
    QT_EXPECT_EQ(camera.lens->flags & kLensChanged, kLensChanged);
  }
}

QT_TEST(CameraLensNode, SetRigAndBlendToWithTheActiveRig) {
  Camera camera = NewCamera();
  CameraRig* active = KitRig(8192, 0.0f);
  CameraRig* next = KitRig(16384, 8.0f);
  g_rig_starts = 0;
  QT_EXPECT_EQ(CameraLensNodeBlendTo(camera.lens, active, 100, 0), nullptr);  // no active: it becomes one
  QT_EXPECT_EQ(camera.lens->active, active);
  // Starts are counted throughout: one when the rig becomes active, none when it is blended to
  // itself, one for the next rig and one more when SetRig restarts the active one, 3 in all.
  QT_EXPECT_EQ(g_rig_starts, 1u);
  QT_EXPECT_EQ(CameraLensNodeBlendTo(camera.lens, active, 100, 0), nullptr);  // itself: nothing
  QT_EXPECT_EQ(g_rig_starts, 1u);
  CameraLensNodeBlendTo(camera.lens, next, 100, 2);
  // The curve shares the flags word with the ownership and changed bits, in a field three bits
  // wide.
  QT_EXPECT_EQ((camera.lens->flags >> kLensCurveShift) & 7u, 2u);
  // SetRig with the active rig: it stays, the blend is dropped, it is started again.
  QT_EXPECT_EQ(CameraLensNodeSetRig(camera.lens, active, 1), active);
  QT_EXPECT_EQ(camera.lens->next, nullptr);
  QT_EXPECT_EQ(camera.lens->blend_start, 0);
  QT_EXPECT_EQ(g_rig_starts, 3u);
  // An owned active rig is destroyed when another takes its place.
  camera.lens->flags |= kLensOwnsActive;
  CameraLensNodeSetRig(camera.lens, next, 0);
  QT_EXPECT_EQ(active->words_34[0], 1u);
  QT_EXPECT_EQ(camera.lens->flags & kLensOwnsActive, 0u);
}

QT_TEST(CameraLensNode, ARunningBlendEndsBeforeTheNextOne) {
  Camera camera = NewCamera();
  CameraRig* a = KitRig(8192, 0.0f);
  CameraRig* b = KitRig(10000, 2.0f);
  CameraRig* c = KitRig(12000, 4.0f);
  CameraLensNodeSetRig(camera.lens, a, 0);
  CameraLensNodeBlendTo(camera.lens, b, 9000, 0);
  // Marks the rig being blended to as owned, so that the test can follow what becomes of the mark.
  camera.lens->flags |= kLensOwnsNext;
  TimeClock clock = At(900);
  NodeUpdate(&camera.lens->base, &clock);
  QT_EXPECT_EQ(CameraLensNodeBlendTo(camera.lens, c, 9000, 0), c);
  // The unfinished blend is settled at once: its goal becomes the active rig although just one
  // frame has run, and the new blend starts from there.
  QT_EXPECT_EQ(camera.lens->active, b);
  // Ownership moves along with the rig, from next to active. If the bit stayed behind it would
  // wrongly cover the rig now being blended to.
  QT_EXPECT_EQ(camera.lens->flags & (kLensOwnsActive | kLensOwnsNext), kLensOwnsActive);
  // Zero until the next update, which sets the start of the new blend.
  QT_EXPECT_EQ(camera.lens->blend_start, 0);
}

QT_TEST(CameraTuning, InitialisersWriteOnlyForTheStartUpPair) {
  struct Case {
    s32 initialise, priority;
    bool writes;
  };
  // Each refused row misses the pair by one argument, and the 2 shows that the first is compared
  // with 1 and not just tested for being set. The writing row has to stay last, because the value
  // checks after the loop read what it left.
  const Case cases[] = {{0, 0xFFFF, false}, {1, 0xFFFE, false}, {2, 0xFFFF, false}, {1, 0xFFFF, true}};
  for (const Case& c : cases) {
    memset(qr::guest::CameraTuningAngles(), 0, qr::guest::kCameraTuningAnglesSize);
    memset(qr::guest::CameraTuningGlobals(), 0, qr::guest::kCameraTuningGlobalsSize);
    qr::guest::CameraViewWord() = 0;
    InitCameraTuningAngles(c.initialise, c.priority);
    InitCameraTuningGlobals(c.initialise, c.priority);
    // One entry stands for each area. It has to be an entry whose written value is not 0: angle 7
    // becomes 2730, whereas angle 6 is written as 0 and could not tell the two outcomes apart.
    QT_EXPECT_EQ(*CameraTuningAngle(7) != 0, c.writes);
    QT_EXPECT_EQ(*CameraTuningWord(0x30A5B0) != 0, c.writes);
    QT_EXPECT_EQ(qr::guest::CameraViewWord() != 0, c.writes);
  }
  static const s32 kAngles[25] = {8191,  18,    24576, -24576, 16384, 1820,  0,     2730,  131072,
                                  16384, 910,   65536, 16384,  910,   131072, 32768, 32768, 32768,
                                  10922, 21845, -8192, 13653,  1274,  32768, 16384};
  for (u32 k = 0; k < 25; ++k) QT_EXPECT_EQ(*CameraTuningAngle(k), kAngles[k]);
  struct Word {
    // Words in this area are looked up by guest address, unlike the angles above, which go by
    // index.
    u32 address;
    s32 value;
  };
  const Word words[] = {{0x30A528, 8191},  {0x30A538, 0x40000000}, {0x30A548, 32768}, {0x30A558, 10922},
                        {0x30A560, 21845}, {0x30A568, -8192},      {0x30A570, 13653}, {0x30A578, 1274},
                        {0x30A590, 1820},  {0x30A598, 9102},       {0x30A5A0, 4551},  {0x30A5A8, 36408},
                        {0x30A5B0, 31857}, {0x30A5C8, 10922},      {0x30A5D0, 7281}};
  for (const Word& w : words) QT_EXPECT_EQ(*CameraTuningWord(w.address), w.value);
  // The same area holds floats among its integers, so this word is read as one and compared bit
  // for bit.
  QT_EXPECT_BITS(*reinterpret_cast<f32*>(CameraTuningWord(0x30A534)), 0.01f);
  QT_EXPECT_EQ(qr::guest::CameraViewWord(), 8192u);
  const Vector4* vectors = reinterpret_cast<const Vector4*>(qr::guest::CameraTuningVectors());
  QT_EXPECT_BITS(vectors[2].y, 3.5f);
  QT_EXPECT_BITS(vectors[7].z, 14.4f);
  QT_EXPECT_BITS(reinterpret_cast<const Vector4*>(qr::guest::CameraAheadVector())->z, -1.0f);
  QT_EXPECT_BITS(TheCameraShake()->damping, 0.1f);
}

namespace {
f32 PlaneDistance(const Vector4& plane, f32 x, f32 y, f32 z) {
  // Zero on the plane, with the sign telling the side. The size is a true distance only when the
  // plane's normal has length 1, so the checks below use just zero and sign.
  return plane.x * x + plane.y * y + plane.z * z + plane.w;
}
}  // namespace

QT_TEST(CameraTuning, FrustumPlanesPassThroughTheCorners) {
  const s32 view = 16384;  // 90 degrees: tan 45 = 1
  Vector4 narrow[6], wide[6];
  ViewFrustumPlanes(2.0f, 10.0f, 0.5f, 1.0f, narrow, &view);
  ViewFrustumPlanes(2.0f, 10.0f, 0.5f, 5.0f, wide, &view);
  const f32 e = 1e-4f;
  struct Corner {
    f32 x, y;
  };
  // Corners at the near distance 2: half the height is 2 * tan 45 = 2, and the 0.5 makes half the
  // width 1. The factor 5 below has two meanings: for the narrow set's far corners it is 10 / 2,
  // for the wide set it is the scale given above.
  const Corner corners[] = {{1.0f, 2.0f}, {-1.0f, 2.0f}, {1.0f, -2.0f}, {-1.0f, -2.0f}};
  for (const Corner& c : corners) {
    QT_EXPECT_NEAR(PlaneDistance(narrow[0], c.x, c.y, 2.0f), 0.0f, e);
    QT_EXPECT_NEAR(PlaneDistance(narrow[5], 5.0f * c.x, 5.0f * c.y, 10.0f), 0.0f, e);
    QT_EXPECT_NEAR(PlaneDistance(wide[0], 5.0f * c.x, 5.0f * c.y, 2.0f), 0.0f, e);
  }
  // Near and far face opposite ways and are the same in both sets.
  QT_EXPECT_NEAR(narrow[0].z + narrow[5].z, 0.0f, e);
  // Steps of 5 visit planes 0 and 5 alone, near and far; the side planes 1 to 4 do depend on the
  // scale.
  for (u32 k = 0; k <= 5; k += 5) {
    QT_EXPECT_NEAR(narrow[k].z, wide[k].z, e);
    QT_EXPECT_NEAR(narrow[k].w, wide[k].w, e);
  }
  // Each side plane holds the eye and two corners of its own set.
  struct Side {
    u32 plane;
    Corner a, b;
  };
  // Planes 1 and 2 are the sides at x 1 and -1, planes 3 and 4 those at y 2 and -2. Corner `a` is
  // tried on the narrow set and `b` on the wide one.
  const Side sides[] = {{1, {1, -2}, {1, 2}}, {2, {-1, 2}, {-1, -2}}, {3, {1, 2}, {-1, 2}}, {4, {-1, -2}, {1, -2}}};
  for (const Side& s : sides) {
    // The eye is at the origin, where the distance is just w, so w = 0 means that the plane passes
    // through it.
    QT_EXPECT_NEAR(narrow[s.plane].w, 0.0f, e);
    QT_EXPECT_NEAR(PlaneDistance(narrow[s.plane], s.a.x, s.a.y, 2.0f), 0.0f, e);
    QT_EXPECT_NEAR(PlaneDistance(wide[s.plane], 5.0f * s.b.x, 5.0f * s.b.y, 2.0f), 0.0f, e);
    // The narrow set's far corner lies inside the wide side plane (same side as the axis).
    QT_EXPECT_GT(PlaneDistance(wide[s.plane], 0.0f, 0.0f, 2.0f) * PlaneDistance(wide[s.plane], s.a.x, s.a.y, 2.0f), 0.0f);
  }
}

QT_TEST(CameraTuning, InvertRotationAndTimeReached) {
  struct Quaternion {
    Vector4 in, out;
  };
  // The result is the conjugate at unit length: (0, 3, 0, 4) has length 5 and gives (0, -0.6, 0,
  // 0.8). A zero quaternion has no length to divide by and has to come back as zero, not NaN.
  const Quaternion qs[] = {{{0, 0, 0, 2}, {0, 0, 0, 1}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 3, 0, 4}, {0, -0.6f, 0, 0.8f}}};
  for (const Quaternion& q : qs) {
    Vector4 v = q.in;
    InvertRotation(&v);
    QT_EXPECT_NEAR(v.x, q.out.x, 1e-6f);
    QT_EXPECT_NEAR(v.y, q.out.y, 1e-6f);
    QT_EXPECT_NEAR(v.w, q.out.w, 1e-6f);
  }
  struct Reach {
    s32 a, e, b, c;
    bool reached;
  };
  // The rows fit a >= b - e / c with the quotient cut toward zero: 8 - 7 / 2 = 5, so 5 is reached
  // and 4 is not, and 0 - (-9 / 3) = 3. A divisor of 0 must still give an answer. For the smallest
  // integer over -1 the arithmetic wraps and the threshold is that same smallest integer, which 0
  // reaches. It is spelled -2147483647 - 1 because 2147483648 does not fit an int.
  const Reach reaches[] = {{10, 20, 20, 2, true},          {9, 20, 20, 2, false},  {5, 7, 8, 2, true},
                           {4, 7, 8, 2, false},            {3, -9, 0, 3, true},    {2, -9, 0, 3, false},
                           {-1, 9, 0, 0, false},           {0, -2147483647 - 1, 0, -1, true},
                           {-2147483647 - 1, 1, 0, 1, false}};
  for (const Reach& r : reaches) {
    const TimeClock clock{0u, 0, r.e};
    QT_EXPECT_EQ(TimeReached(r.a, &clock, r.b, r.c), r.reached);
  }
}
