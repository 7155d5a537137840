// The cutscene skip's motion operations on the kit's packet scene: the interpolation step that
// catches up with a run-ahead's time, and the dry run of a move that finds its end and puts
// everything back.
#include "game/agents/interpolation.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/cutscene_skip.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

constexpr u8 kPlacesItself = 255;

// A linear move from the origin to (8, 0, 0) over one second, a clock unit an eighth of a second:
// the move ends 8 units after its start.
struct Interpolating {
  qt::PacketScene s;
  TimeClock* clock;
  explicit Interpolating(s32 step, s32 elapsed) {
    qr::guest::TimeToTicks() = 0.125f;
    qt::GiveTimedMove(s, Vector4{0.0f, 0.0f, 0.0f, 1.0f}, Vector4{8.0f, 0.0f, 0.0f, 1.0f});
    s.r->packet = qt::KitPacket(kPacketTranslates | (5u << kPacketMotionKindShift)).Build();
    s.r->pose = kPlacesItself;
    clock = GetContextClock(s.context);
    clock->delta = step;
    s.r->packet_start = clock->time - elapsed;
  }
  // The Mover's velocity that a step at `fraction` of the move leaves.
  f32 VelocityAt(f32 fraction) const {
    Mover scratch = *s.agent->mover;
    return FUN_0020efb8_n32(&scratch, s.agent->move_record, fraction);
  }
};

}  // namespace

// The step goes to whole frames of the time the skip moved, the first frame at least, and past
// the end to the frame before the end and then the end; without frames it is the normal step.
QT_TEST(CutsceneSkipMotion, InterpolationCatchesUpInWholeFrames) {
  struct Case {
    const char* label;
    s32 step, elapsed;
    s32 result;
    f32 x;
    f32 velocity_fraction;  // of the last step that moved without finishing
  } cases[] = {
      {"2.5 frames of 2 units: 2 frames", 2, 5, 0, 4.0f, 0.5f},
      {"under a frame: the first frame", 2, 1, 0, 2.0f, 0.25f},
      {"10 of 8 frames: 7, then 8", 1, 10, 1, 8.0f, 0.875f},
      {"exactly at the end", 1, 8, 1, 8.0f, 0.875f},
      {"no frames: the normal step at the time", 0, 3, 0, 3.0f, 0.375f},
  };
  for (const Case& k : cases) {
    Interpolating t(k.step, k.elapsed);
    if (StepSkippedInterpolation(t.s.agent, t.s.r) != k.result) QT_FAIL(k.label);
    if (t.s.context->place->position.x != k.x) QT_FAIL(k.label);
    if (t.s.agent->mover->velocity.x != t.VelocityAt(k.velocity_fraction)) QT_FAIL(k.label);
    if ((t.s.agent->prototype.flags & kAgentInterpolated) == 0) QT_FAIL(k.label);
  }
}

// A dry run is refused without a step, a packet in progress or a mover, with a physics body and
// for motion kinds it cannot run. A move already done ends on the first frame after the whole
// frames that passed; one that never ends within 3,600 frames gives -1. Whatever the answer, the
// mover, the place, the clock and the node's stamp are as before.
QT_TEST(CutsceneSkipMotion, DryRunOfAMove) {
  constexpr u32 kDone = kMoverMoveDone | kMoverTurnDone;
  struct Case {
    const char* label;
    s32 step, elapsed;
    bool running, body;
    u32 kind, mover_flags;
    s32 end;
  } cases[] = {
      {"no step", 0, 0, true, false, 3, kDone, -1},
      {"no packet in progress", 1, 0, false, false, 3, kDone, -1},
      {"a physics body", 1, 0, true, true, 3, kDone, -1},
      {"an interpolation", 1, 0, true, false, 5, kDone, -1},
      {"a pose", 1, 0, true, false, 0, kDone, -1},
      {"done at once, 7 units into frames of 3", 3, 7, true, false, 3, kDone, 9},
      {"done at once, at the start", 2, 0, true, false, 3, kDone, 2},
      {"never done", 1, 0, true, false, 3, 0, -1},
  };
  for (const Case& k : cases) {
    Interpolating t(k.step, k.elapsed);
    t.s.r->packet = qt::KitPacket(k.kind << kPacketMotionKindShift).Build();
    if (k.running) t.s.r->flags |= kRunnerMotionRunning;
    if (k.body) t.s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
    t.s.agent->mover->flags = k.mover_flags;
    const Mover mover = *t.s.agent->mover;
    const ObjectPlace place = *t.s.context->place;
    const s32 now = t.clock->time;
    const u32 stamp = t.s.agent->prototype.base.stamp;
    if (SkippedMoveEndFrame(t.s.agent, t.s.r, k.step) != k.end) QT_FAIL(k.label);
    if (memcmp(&mover, t.s.agent->mover, sizeof(Mover)) != 0) QT_FAIL(k.label);
    if (memcmp(&place, t.s.context->place, sizeof(ObjectPlace)) != 0) QT_FAIL(k.label);
    if (t.clock->time != now || t.s.agent->prototype.base.stamp != stamp) QT_FAIL(k.label);
  }
}
