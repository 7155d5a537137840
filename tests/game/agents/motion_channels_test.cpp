// A motion record's channels (phase steps, waveforms, sign rules), putting back a stuck body and
// the link that holds one instance on another.
#include "game/agents/interpolation.h"
#include "game/agents/trajectory.h"
#include "game/agents/wobble.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

// The float's raw word, so that a check can tell -0.0 from 0.0, which compare equal as numbers.
u32 Bits(f32 v) { return __builtin_bit_cast(u32, v); }

}  // namespace

// Runs each case on all three channels, through the general StepCycle and through the channel's
// own form, and holds both to the same phase and value.
QT_TEST(MotionChannels, StepCycle) {
  struct Case {
    const char* label;
    u32 wave, sign_rule;
    f32 rate, amplitude, dt;
    // A turn is 65536 phase units, about 10430.4 to the radian. Rate 1 over 0.5 advances half a
    // radian, 5215.2, kept as 5215; over 6.5 it advances 67797, which wraps to 2261.
    s32 phase, expected_phase;
    f32 expected;
  } cases[] = {
      {"waveform 0: 0 without its sign rule, the phase still advancing", 0, 1, 1.0f, 1.0f, 0.5f, 0, 5215, 0.0f},
      {"spin: the phase in radians", kWaveTurn, 0, 1.0f, 1.0f, 0.5f, 0, 5215, 5215.0f * 9.58738e-5f},
      {"sine at a quarter turn", kWaveSine, 0, 1.0f, 0.3f, 0.0f, 16384, 16384, 0.3f},
      {"sign rule 1 makes it negative", kWaveSine, 1, 1.0f, 0.3f, 0.0f, 16384, 16384, -0.3f},
      {"and keeps a negative one", kWaveSine, 1, 1.0f, -0.3f, 0.0f, 16384, 16384, -0.3f},
      {"sign rule 2 makes it positive", kWaveSine, 2, 1.0f, -0.3f, 0.0f, 16384, 16384, 0.3f},
      {"the phase wraps at a turn", 0, 0, 1.0f, 1.0f, 6.5f, 0, 67797 - 65536, 0.0f},
      {"an advance out of range adds nothing", 0, 0, 1e30f, 1.0f, 1.0f, 700, 700, 0.0f},
      {"square wave, even half", kWaveSquare, 0, 1.0f, 2.0f, 0.0f, 1000, 1000, 2.0f},
      {"square wave, odd half", kWaveSquare, 0, 1.0f, 2.0f, 0.0f, 20000, 20000, -2.0f},
  };
  // Each channel's own retail form steps that channel and no other.
  using ChannelForm = f32 (*)(f32, f32, const WobbleBlock*, s32*);
  // Indexed by channel in the loop below, so the order of the entries matters.
  const struct {
    u32 address;
    ChannelForm form;
  } forms[3] = {{0x00236418u, &StepCycleChannel0}, {0x002365A0u, &StepCycleChannel1},
                {0x00236728u, &StepCycleChannel2}};
  // Checks the table itself first: an address paired with the wrong function would fail here,
  // before any stepping.
  for (const auto& f : forms) {
    if (qt::RetailPortIndex(f.address) != qt::PortIndex(f.form)) QT_FAIL("a channel form's retail address");
  }
  for (const Case& k : cases) {
    for (u32 channel = 0; channel < 3; ++channel) {
      WobbleBlock block{};
      // Only the tested channel gets a rate, waveform and sign rule; the other two stay zero. A
      // form that read a neighbour's rate would leave the phase where it was.
      block.rate[channel] = k.rate;
      // The waveforms sit three bits apart from bit 3 and the sign rules two bits apart from bit
      // 20: channel 2 has its waveform at bit 9 and its rule at bit 24.
      block.wobble = (k.wave << (3 + 3 * channel)) | (k.sign_rule << (20 + 2 * channel));
      // Each call advances the phase it is given, so each gets its own copy. Sharing one would
      // step it twice, to about 10430 instead of 5215.
      s32 phase = k.phase, fixed_phase = k.phase;
      const f32 v = StepCycle(k.dt, k.amplitude, &block, &phase, channel);
      const f32 fixed = forms[channel].form(k.dt, k.amplitude, &block, &fixed_phase);
      const struct {
        f32 value;
        s32 phase;
      } answers[2] = {{v, phase}, {fixed, fixed_phase}};
      for (const auto& a : answers) {
        if (a.phase != k.expected_phase) QT_FAIL(k.label);
        // The tolerance alone would accept -0.0 for 0.0; comparing bit 31 as well makes waveform 0
        // under sign rule 1 give a positive zero.
        if (gm::Abs(a.value - k.expected) > 1e-6f || Bits(a.value) >> 31 != Bits(k.expected) >> 31) QT_FAIL(k.label);
      }
    }
  }
}

// Each case differs in whether the instance moves, but the counter, the stop call, the frozen flag
// and the momentum must come out the same in all of them, even with bit 14 clear.
QT_TEST(MotionChannels, PutBackStuckBody) {
  s32 quarter = 16384;
  Vector4 turned{};
  RotationFromYaw(&turned, &quarter);
  const Vector4 unturned{0.0f, 0.0f, 0.0f, 1.0f};
  struct Case {
    const char* label;
    bool put_back;   // modes bit 14
    Vector4 goal;    // the trajectory's goal position
    bool goal_turned;  // the goal's rotation a quarter turn, else unturned
    // When one of these is set, the matrix holds the true value and the plain field a wrong one.
    u64 stale;       // the place's newer-matrix flags: its position or quaternion out of date
    bool moved;
  } cases[] = {
      {"bit 14 clear: the instance stays", false, {7.0f, 8.0f, 9.0f, 1.0f}, true, 0, false},
      {"already at the goal", true, {1.0f, 2.0f, 3.0f, 1.0f}, false, 0, false},
      {"put back at the goal", true, {7.0f, 8.0f, 9.0f, 1.0f}, false, 0, true},
      {"turned back to the goal's rotation", true, {1.0f, 2.0f, 3.0f, 1.0f}, true, 0, true},
      {"at the goal by its newer translation", true, {1.0f, 2.0f, 3.0f, 1.0f}, false,
       kPlaceTranslationNewer, false},
      {"unturned by its newer matrix", true, {1.0f, 2.0f, 3.0f, 1.0f}, false, kPlaceMatrixNewer,
       false},
  };
  for (const Case& k : cases) {
    qt::PacketScene s;  // standing at (1, 2, 3), unturned
    ObjectPlace* place = s.context->place;
    // The matrix must be made from the true pose before the fields are spoiled below; made
    // afterwards, it would take over the wrong values.
    RotateAndTranslate(place);
    // The matrix still says (1, 2, 3). Code that trusted this field would see a distance to the
    // goal and move an instance that is already there.
    if (k.stale == kPlaceTranslationNewer) place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    if (k.stale == kPlaceMatrixNewer) place->rotation = turned;
    place->flags |= k.stale;
    auto* pose = reinterpret_cast<TrajectoryPose*>(s.agent->trajectory);
    auto* motion = qt::NewRecord<TrajectoryMotion>();
    motion->flags = k.put_back ? 1u << 14 : 0u;
    pose->active_motion = motion;
    pose->position = k.goal;
    pose->rotation = k.goal_turned ? turned : unturned;
    u32* counter = GuestPointer<u32>(GuestAddress(s.agent->trajectory) + 264);
    *counter = 0xABCD1234u;
    auto* body = qt::NewRecord<DynamicBody>();
    reinterpret_cast<RigidBody*>(body)->momentum.x = 5.0f;
    // Cleared just before the call, so that a set bit afterwards comes from the call and serves as
    // the sign of a move.
    s.context->flags &= ~kContextOnMovedList;
    PutBackStuckBody(s.agent->trajectory, s.agent, s.context, body);
    if (((s.context->flags & kContextOnMovedList) != 0) != k.moved) QT_FAIL(k.label);
    // This holds for the unmoved cases too: with the newer translation, x was spoiled to 0 and
    // must read 1 again, so the field is refreshed even though nothing moves.
    if (k.put_back && place->position.x != k.goal.x) QT_FAIL(k.label);
    if (!k.put_back && place->position.x != 1.0f) QT_FAIL(k.label);
    const Vector4& q = k.put_back && k.goal_turned ? turned : unturned;
    if (k.put_back && gm::Abs(place->rotation.y - q.y) > 1e-6f) QT_FAIL(k.label);
    // Only the low half of the word is cleared; the upper 0xABCD must survive.
    if (*counter != 0xABCD0000u) QT_FAIL(k.label);
    // Exactly one call for each case, which relies on the count starting afresh with each scene.
    if (qt::Calls("AgentMotionStopped") != 1) QT_FAIL(k.label);
    if ((reinterpret_cast<RigidBody*>(body)->flags & kBodyFrozen) == 0) QT_FAIL(k.label);
    if (reinterpret_cast<RigidBody*>(body)->momentum.x != 0.0f) QT_FAIL(k.label);
  }
  // With flag bit 18 the second place is where it goes back to, read from its newer matrix, and
  // the flag is cleared.
  qt::PacketScene s;
  auto* second = qt::NewRecord<ObjectPlace>();
  ConstructTransGeoPoint(second);
  second->position = Vector4{4.0f, 4.0f, 4.0f, 1.0f};
  second->rotation = turned;
  // Marks the fields as newer so that the next call builds the matrix from (4, 4, 4) and the
  // quarter turn.
  second->flags |= kPlacePositionNewer | kPlaceRotationNewer;
  RotateAndTranslate(second);
  // Decoy values, written after the matrix is made: an x of 9 in the result would mean the fields
  // were read instead of the matrix.
  second->position = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
  second->rotation = unturned;
  second->flags |= kPlaceTranslationNewer | kPlaceMatrixNewer;
  s.agent->saved_place = second;
  s.agent->prototype.flags |= kNodeMovesSecondPlace;
  auto* pose = reinterpret_cast<TrajectoryPose*>(s.agent->trajectory);
  auto* motion = qt::NewRecord<TrajectoryMotion>();
  motion->flags = 1u << 14;
  pose->active_motion = motion;
  PutBackStuckBody(s.agent->trajectory, s.agent, s.context, qt::NewRecord<DynamicBody>());
  QT_EXPECT_EQ(s.context->place->position.x, 4.0f);
  QT_EXPECT_TRUE(gm::Abs(s.context->place->rotation.y - turned.y) < 1e-6f);
  QT_EXPECT_EQ(s.agent->prototype.flags & kNodeMovesSecondPlace, 0u);
}

// Follows the lookup one stage at a time, from holder to node to link list to entry, expecting
// null wherever a stage is absent.
QT_TEST(MotionChannels, AttachmentOf) {
  InstanceContext* holder = qt::NewPlacedContext(nullptr, 0.0f, 0.0f, 0.0f);
  InstanceContext* held = qt::NewPlacedContext(nullptr, 1.0f, 0.0f, 0.0f);
  InstanceContext* other = qt::NewPlacedContext(nullptr, 2.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(AttachmentOf(holder, held), nullptr);  // no attachment node
  // The holder had no node until now; this call makes it, with its link list still null.
  AttachmentNode* node = AttachmentsOf(holder);
  QT_EXPECT_EQ(AttachmentOf(holder, held), nullptr);  // no link list
  node->links = InitLinkList(qt::NewRecord<AttachmentLinkList>());
  AttachmentLink* link =
      InitAttachmentLink(static_cast<AttachmentLink*>(MemoryAllocate(sizeof(AttachmentLink))), holder, held);
  // Asserted, since the lookups below mean nothing unless the link went in.
  QT_ASSERT_EQ(AddLinkToList(node->links, link), 1);
  QT_EXPECT_EQ(AttachmentOf(holder, held), link);
  // The list is no longer empty, so this shows that the held instance is matched and not just the
  // first link returned.
  QT_EXPECT_EQ(AttachmentOf(holder, other), nullptr);
}
