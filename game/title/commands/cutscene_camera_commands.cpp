// The cutscene camera commands. 595 names the rig's two subjects (an instance, a point or a path
// each); 591 frames a subject at a distance from its size, the field of view and a shot size, off
// to the side by a share of the field of view, tilted and turned by the script's angles, or places
// the camera and its aim along the paths. Angles are 16-bit units; wrapped sums stay in 32 bits.
#include "game/title/commands/cutscene_camera_commands.h"

#include "game/camera/paths.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/platform/float.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/script/token_list.h"
#include "game/world/collision_information.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kGameCameraRig = 544;  // of the game controller
constexpr u32 kNoPath = 255;
// A full turn of 360 degrees is 65536 units, so one degree is 65536 / 360 = 182.04445 and 90
// degrees come to 16384.
constexpr f32 kDegreesToUnits = 182.04445f;
constexpr f32 kPictureAspect = 1.3333334f;  // 4:3
constexpr s32 kDegrees = 1;

// Shot word fields (+12 of 591).
constexpr u32 kFixedTurnShift = 0, kShotSizeShift = 3, kSidePairShift = 6, kSubjectShift = 9,
              kAimShift = 12, kStyleShift = 18;
// This is the top bit of the three-bit fixed-turn field at shift 0. Keyword 618 stores 4 there,
// which sets this bit and leaves the table index in the low two bits at 0.
constexpr u32 kNoFixedTurn = 1u << 2;
constexpr u32 kKeepDistance = 1u << 15;
// Two bits wide (16 and 17), squeezed between the keep-distance bit at 15 and the style field that
// starts at 18.
constexpr u32 kRampShift = 16;
// Set by the parser together with the view in payload +56. Without it Execute fills +56 from the
// rig.
constexpr u32 kFieldOfViewGiven = 1u << 21;
// The keyword table of 591 writes only 0 or 1 to the aim field, so this value has to be in the
// payload before the tokens are parsed.
constexpr u32 kFixedTurnAim = 3;

// The shot sizes: the share of the subject's height against its size value, and the share of the
// framing distance.
constexpr f32 kShotShares[8][2] = {{1.0f, 1.4f}, {1.0f, 0.9f}, {0.9f, 0.75f}, {0.8f, 0.7f},
                                   {0.6f, 0.6f}, {0.4f, 0.5f}, {0.0f, 0.35f}, {0.0f, 0.2f}};
// The divisors of the field of view giving the side angle and the tilt share (pairs 1-3).
constexpr f32 kSideDivisors[3][2] = {{6.0f, 2.0f}, {3.0f, 2.0f}, {2.0f, 1.5f}};
// Degrees, indexed by the low two bits of the shot word. FramingYaw adds the script's own turn
// before converting to units.
constexpr f32 kFixedTurns[4] = {-145.0f, -15.0f, -180.0f, -90.0f};

u32 Field(u32 word, u32 shift) { return (word >> shift) & 7u; }
// The three bits are cleared first, so a later keyword replaces an earlier one instead of mixing
// with it. The value is not masked and must stay below 8, or it would spill into the next field.
// Shift 6 with value 2 clears 0x1C0 and sets 0x80.
void SetField(ScriptCommand* command, u32 shift, u32 value) {
  u32& word = Payload<u32>(command, 12);
  word = (word & ~(7u << shift)) | value << shift;
}

// The rig lies inside the controller record, so it has no pointer of its own to test. Both Execute
// functions give up when there is no controller.
GameCameraRig* GameCamera() {
  u8* controller = GameControllerRecord();
  return controller != nullptr ? reinterpret_cast<GameCameraRig*>(controller + kGameCameraRig)
                               : nullptr;
}

s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }
s32 Degrees(f32 degrees) {
  s32 units;
  AngleFrom(&units, kDegrees, degrees);
  return units;
}

Vector4 PositionOf(InstanceContext* object) { return FUN_0019ab68(object->place)->position; }
// The object wins over the point, which is why NameSubject nulls the object when it stores a
// point. The object's position is looked up at the time of the call, so a shot uses where the
// object is when 591 runs, not when 595 named it.
Vector4 FirstSubject(GameCameraRig* c) {
  return c->first_object != nullptr ? PositionOf(c->first_object) : c->first_point;
}
Vector4 SecondSubject(GameCameraRig* c) {
  return c->second_object != nullptr ? PositionOf(c->second_object) : c->second_point;
}
// With a.x = 2 and b.x = 6 the x of the result is 2. The w is set to 1 and does not come from the
// inputs.
Vector4 HalfDifference(const Vector4& a, const Vector4& b) {
  return Vector4{(b.x - a.x) * 0.5f, (b.y - a.y) * 0.5f, (b.z - a.z) * 0.5f, 1.0f};
}

// Sub-path `index` of the agent's key path; none without a key path or past its sub-paths.
LayoutPath* AgentPath(Agent* agent, u32 index) {
  const KeyPath* k = agent->key_path;
  // The index is a script byte, so it is checked against the total before the table of sub-path
  // addresses is read.
  if (k == nullptr || k->sub_paths == 0 || index >= k->sub_path_total) return nullptr;
  return GuestPointer<LayoutPath>(GuestPointer<u32>(k->sub_paths)[index]);
}

// Pointers to one subject's slots in the rig, with its flag and its clearing function, so that
// NameSubject can serve both subjects. It is built on the stack of 595's Execute and points into
// the rig, so it must not outlive that call.
struct Subject {
  InstanceContext** object;
  Vector4* point;
  LayoutPath** path;
  u32 fixed_flag;
  void (*clear_place)(GameCameraRig*);
};

// A subject named by the agent: a path, else the designated instance, else the designated point.
void NameSubject(GameCameraRig* c, Agent* agent, const Subject& s, u32 designator, u32 selector,
                 u32 path) {
  // A given path ends the search even when AgentPath finds none: null is then stored, and if the
  // other path is null too, 591 takes the framed shot. Object and point are not touched here.
  if (path != kNoPath) {
    *s.path = AgentPath(agent, path);
    return;
  }
  auto* instance =
      CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kDesignatedInstance, designator);
  if (instance != nullptr) {
    s.clear_place(c);
    *s.object = instance;
    return;
  }
  Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
  // A result of 0 means no point was designated. The subject then keeps what it had on entry, and
  // its fixed flag is not set.
  if (CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kDesignatedPoint, selector,
                       &point) == 0)
    return;
  *s.object = nullptr;
  *s.point = point;
  // Reached only for a point. Subjects given by a path or an instance return earlier without
  // setting this flag.
  c->aim_flags |= s.fixed_flag;
}

}  // namespace

// Values 3 to 7 of the field write nothing, so `out` must hold a usable vector before the call.
// Both shots preset it to the origin with w = 1.
void MoveAim(ScriptCommand* command, GameCameraRig* c, Vector4* out) {
  const Vector4 a = FirstSubject(c), b = SecondSubject(c);
  switch (Field(Payload<u32>(command, 12), kSubjectShift)) {
    case 0:
      *out = a;
      break;
    case 1:
      *out = b;
      break;
    case 2:
      *out = HalfDifference(a, b);  // half the difference, not the midpoint
      break;
    default:
      break;
  }
}
QR_RETAIL_PORT(0x00110878, MoveAim);

// The second subject's fixed point here is the first's, as the game reads it.
f32 DistanceFromAim(ScriptCommand* command, GameCameraRig* c, const Vector4* point) {
  // The same subjects as in MoveAim, but chosen by the aim field instead of the subject field, so
  // a shot can frame one subject and measure its turn towards the other.
  const Vector4 a = FirstSubject(c);
  const Vector4 b = c->second_object != nullptr ? PositionOf(c->second_object) : c->first_point;
  Vector4 z;
  switch (Field(Payload<u32>(command, 12), kAimShift)) {
    case 0:
      z = a;
      break;
    case 1:
      z = b;
      break;
    case 2:
      z = HalfDifference(a, b);
      break;
    default:
      z = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
      break;
  }
  return gm::Distance3(*point, z);
}
QR_RETAIL_PORT(0x00110A60, DistanceFromAim);

// Both shots call this before they write their end points and end view, so the new ends are set on
// moves that have already been stopped and given their durations.
void StartScriptedMoves(ScriptCommand* command, ScriptedCameraTarget* target,
                        ScriptedCameraPositioner* positioner, f32 aim_seconds, f32 move_seconds) {
  ScriptedCameraPositioner::Stop(positioner);
  ScriptedCameraTarget::Stop(target);
  target->duration = Ticks(aim_seconds);
  positioner->ramp_ticks = Ticks(0.5f);
  positioner->duration = Ticks(move_seconds);
  positioner->command_value = Payload<f32>(command, 44);
  const u32 w = Payload<u32>(command, 12);
  u32& flags = positioner->move_flags;
  // The low two bits of the move flags take bits 16-17 of the shot word. Keyword 619 gives 1, 620
  // gives 2, and both together give 3, as the parser only adds these bits.
  flags = (flags & ~3u) | ((w >> kRampShift) & 3u);
  const u32 style = Field(w, kStyleShift);
  // Styles 0 and 1 set the curve of the aim and of the camera alike: 0 for none, or smoothstep. A
  // style of 2 to 7 leaves both curves as the flags already had them.
  if (style <= 1) {
    const u32 curve = style == 1 ? scripted_flag::kSmoothstep : 0u;
    target->move_flags = (target->move_flags & ~(7u << scripted_flag::kTargetCurveShift)) |
                         curve << scripted_flag::kTargetCurveShift;
    flags = (flags & ~(7u << scripted_flag::kPositionerCurveShift)) |
            curve << scripted_flag::kPositionerCurveShift;
  }
  // The flag is cleared as well as set, since the positioner belongs to the rig and would
  // otherwise carry the switch over from an earlier shot.
  flags = (w & kKeepDistance) != 0 ? (flags | scripted_flag::kKeepDistance)
                                   : (flags & ~scripted_flag::kKeepDistance);
}
QR_RETAIL_PORT(0x00110C90, StartScriptedMoves);

// Pair 0 keeps both angles at 0 and the secant at 1. For pair 1 and a view of 60 degrees the side
// angle is 60 / 6 = 10 degrees, the tilt share 60 / 2 = 30 degrees and the secant 1 / cos 10,
// about 1.015. Pairs 4 to 7 give a secant of 0, which reduces FramingDistance to the script's own
// distance.
void FramingAngles(ScriptCommand* command, GameCameraRig* c, const s32* view, s32* side,
                   s32* tilt_share, f32* secant) {
  const u32 pair = Field(Payload<u32>(command, 12), kSidePairShift);
  *side = 0;
  *tilt_share = 0;
  *secant = 1.0f;
  if (pair >= 1 && pair <= 3) {
    *side = *view;
    DivideAngle(side, kSideDivisors[pair - 1][0]);
    *tilt_share = *view;
    DivideAngle(tilt_share, kSideDivisors[pair - 1][1]);
    *secant = 1.0f / CosOfAngle(side);
  } else if (pair >= 4) {
    *secant = 0.0f;
  }
  // Mirroring after the secant is taken changes nothing in it, as the cosine is the same for both
  // signs. The negation goes through u32 because negating the lowest s32 would overflow.
  if ((c->aim_flags & aim_flag::kMirror) != 0)
    *side = static_cast<s32>(0u - static_cast<u32>(*side));
}
QR_RETAIL_PORT(0x00110E00, FramingAngles);

void FramingYaw(s32* turn, ScriptCommand* command, GameCameraRig* c, const s32* tilt_share,
                f32 distance, f32 aim_distance) {
  const u32 w = Payload<u32>(command, 12);
  u32 y;
  if (Field(w, kAimShift) == kFixedTurnAim) {
    // With bit 2 set, only the script's turn counts. Otherwise field value 3 and a script turn of
    // 0 give -90 degrees, about -16384 units.
    const f32 base = (w & kNoFixedTurn) != 0 ? 0.0f : kFixedTurns[Field(w, kFixedTurnShift) & 3u];
    y = static_cast<u32>(FloatToInt((base + Payload<f32>(command, 36)) * kDegreesToUnits));
  } else {
    // A zero aim distance gives a sine share that is not a number: its arcsine is 0x80000000,
    // nothing in 16-bit units.
    s32 lean;
    // The law of sines in the triangle of camera, framed point and aim: the tilt share is the
    // angle at the camera, the lean the angle at the aim. For a distance of 2, a tilt share of 30
    // degrees and an aim distance of 4 the sine is 2 * 0.5 / 4 = 0.25, so the lean is about 14.5
    // degrees.
    ArcSin16_n32(&lean, distance * SinOfAngle(tilt_share) / aim_distance);
    y = 0u - (static_cast<u32>(Degrees(Payload<f32>(command, 36))) + static_cast<u32>(lean) +
              static_cast<u32>(*tilt_share));
  }
  // The whole turn changes sign, the script's part included, to match the side angle that
  // FramingAngles mirrors under the same flag.
  if ((c->aim_flags & aim_flag::kMirror) != 0) y = 0u - y;
  *turn = static_cast<s32>(y);
}
QR_RETAIL_PORT(0x00110FA8, FramingYaw);

void ShotShares(ScriptCommand* command, f32* size_share, f32* frame_share) {
  // Field yields 0 to 7 and the table has eight rows, so the index needs no check. Keyword 602
  // stores 3, which gives shares of 0.8 and 0.7.
  const u32 size = Field(Payload<u32>(command, 12), kShotSizeShift);
  *size_share = kShotShares[size][0];
  *frame_share = kShotShares[size][1];
}
QR_RETAIL_PORT(0x0011FD98, ShotShares);

// The height above the subject's position that the shot is centred on. A box 2 high with a size
// share of 1 and no script offset gives 1 + 2 * 0.25 = 1.5. The script's value counts in quarters
// of the box height, so adding 1 raises the result by h / 4.
f32 FramedHeight(ScriptCommand* command, InstanceContext* subject, f32 size_share) {
  const BoundingBox* box = LocalBox(&subject->collision);
  const f32 h = box->max.y - box->min.y;
  return h * 0.5f + h * ((size_share + Payload<f32>(command, 32)) * 0.25f);
}
QR_RETAIL_PORT(0x0011FEA8, FramedHeight);

f32 FramedSize(InstanceContext* subject, f32 size_share) {
  const BoundingBox* box = LocalBox(&subject->collision);
  const f32 h = box->max.y - box->min.y;
  // A blend of a quarter of the height and the size value kept in the w of the box minimum. With h
  // = 2, w = 0.8 and a share of 0.6 this is 0.6 * 0.5 + 0.4 * 0.8 = 0.62.
  return size_share * (h * 0.25f) + (1.0f - size_share) * box->min.w;
}
QR_RETAIL_PORT(0x0011FEF0, FramedSize);

// The size is divided by the frame share of half the picture height seen at distance 1, which
// follows from the tangent and the 4:3 shape. With secant 1, size 0.5, share 0.5 and tangent 1
// that is 0.5 / (0.25 * 1.5), about 1.33. The script's distance is added outside the absolute
// value, so a negative one brings the camera nearer.
f32 FramingDistance(ScriptCommand* command, f32 secant, f32 size, f32 frame_share, f32 tan_view) {
  return Payload<f32>(command, 20) +
         gm::Abs(secant * size / (frame_share * 0.5f * (tan_view * 2.0f / kPictureAspect)));
}
QR_RETAIL_PORT(0x0011FF40, FramingDistance);

void Cmd595_CutsceneCameraTargets_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  GameCameraRig* c = GameCamera();
  if (c == nullptr) return;
  auto* agent = reinterpret_cast<Agent*>(runner->agent);
  // The reset runs before either subject is named, so the names below are written onto the reset
  // rig.
  GameCameraRigResetScript(c);
  const Subject first{&c->first_object, &c->first_point, &c->first_path, aim_flag::kFirstFixed,
                      &GameCameraRigClearFirstPlace};
  const Subject second{&c->second_object, &c->second_point, &c->second_path, aim_flag::kSecondFixed,
                       &GameCameraRigClearSecondPlace};
  NameSubject(c, agent, first, Payload<u8>(command, 12), Payload<u8>(command, 14),
              Payload<u8>(command, 20));
  NameSubject(c, agent, second, Payload<u8>(command, 13), Payload<u8>(command, 15),
              Payload<u8>(command, 21));
  const u32 options = Payload<u32>(command, 16);
  u32& flags = c->aim_flags;
  // Both switches are written on or off by each 595. FramingAngles and FramingYaw read the mirror
  // flag later, when 591 composes a shot.
  flags = (options & 1u) != 0 ? (flags | aim_flag::kMirror) : (flags & ~aim_flag::kMirror);
  flags = (options & 2u) != 0 ? (flags | aim_flag::kAimAlways) : (flags & ~aim_flag::kAimAlways);
}

void Cmd595_CutsceneCameraTargets_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  static const struct {
    u16 key;
    u32 offset;
  } kDesignators[] = {{263, 12}, {264, 13}, {272, 14}, {273, 15}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (const auto& d : kDesignators) {
      if (t->key == d.key) {
        u8& code = Payload<u8>(command, d.offset);
        code = static_cast<u8>(TokenDesignator(t, code));
      }
    }
    if (t->key == 313) {
      // Only the low eight bits are kept, and 255 reads back as no path, so the usable indices are
      // 0 to 254.
      Payload<u8>(command, 20) = static_cast<u8>(t->value);
    } else if (t->key == 314) {
      Payload<u8>(command, 21) = static_cast<u8>(t->value);
    } else if (IsKeyword(t, 220)) {
      // Keyword 220 turns mirroring on, while 221 below turns bit 1 off. No token here sets bit 1,
      // so aim-always holds only if the payload starts with it.
      Payload<u32>(command, 16) |= 1u;
    } else if (IsKeyword(t, 221)) {
      Payload<u32>(command, 16) &= ~2u;
    }
  });
}

namespace {

// The path shot: both ends on the paths, or one on a path and the other at the chosen subject.
void PathShot(ScriptCommand* command, GameCameraRig* c) {
  ScriptedCameraTarget& target = c->target;
  ScriptedCameraPositioner& positioner = c->positioner;
  LayoutPath* v = c->second_path;
  LayoutPath* w = c->first_path;
  StartScriptedMoves(command, &target, &positioner, Payload<f32>(command, 24),
                     Payload<f32>(command, 28));
  Vector4 t{0.0f, 0.0f, 0.0f, 1.0f};
  const f32 along_aim = Payload<f32>(command, 48), along_position = Payload<f32>(command, 52);
  // The caller guarantees at least one path, so equal pointers mean one shared path, not two
  // nulls. The camera then stands on the path and aims one direction vector ahead: point (1, 0, 0)
  // with direction (0, 0, 1) gives the aim (1, 0, 1). The separate camera position value is not
  // used in this case.
  if (v == w) {
    Vector4 p, d;
    PathPointAt(w, &p, along_aim);
    PathDirectionAt(w, &d, along_aim);
    positioner.end = p;
    target.end = Vector4{p.x + d.x, p.y + d.y, p.z + d.z, 1.0f};
  } else if (v != nullptr && w != nullptr) {
    // The first subject's path carries the aim and the second's the camera, each with its own
    // parameter.
    PathPointAt(w, &target.end, along_aim);
    PathPointAt(v, &positioner.end, along_position);
  } else if (w != nullptr) {
    // With a single path, the end without one takes the subject chosen by the shot word, or the
    // origin for field values 3 to 7.
    MoveAim(command, c, &t);
    PathPointAt(w, &target.end, along_aim);
    positioner.end = t;
  } else {
    MoveAim(command, c, &t);
    PathPointAt(v, &positioner.end, along_position);
    target.end = t;
  }
  positioner.end_view = Payload<s32>(command, 56);
}

// The framed shot: the subject at the framing distance, turned and tilted, off to the side.
void FramedShot(ScriptCommand* command, GameCameraRig* c, s32 view) {
  const u32 w = Payload<u32>(command, 12);
  // The framing is worked out from the rig's current field of view, passed in by Execute. The view
  // the move ends on is payload +56, written at the end.
  const f32 tan_view = TanOfAngle(&view);
  Vector4 t{0.0f, 0.0f, 0.0f, 1.0f};
  StartScriptedMoves(command, &c->target, &c->positioner, Payload<f32>(command, 24),
                     Payload<f32>(command, 28));
  MoveAim(command, c, &t);
  s32 side, tilt_share;
  f32 secant;
  FramingAngles(command, c, &view, &side, &tilt_share, &secant);
  f32 size_share, frame_share;
  ShotShares(command, &size_share, &frame_share);
  const u32 subject = Field(w, kSubjectShift);
  // Subject choice 2 takes its size and height from the first object, although its position comes
  // from both subjects.
  InstanceContext* u =
      subject == 1 ? c->second_object : (subject == 0 || subject == 2 ? c->first_object : nullptr);
  f32 size = 0.0f, height = 0.0f;
  // For choices 3 to 7 size and height stay 0, so the distance is the script's value alone.
  if (subject <= 2) {
    if (u != nullptr) {
      size = FramedSize(u, size_share);
      height = FramedHeight(command, u, size_share);
    } else {
      // A fixed point has no box to measure. It counts as size 1, and the script's value is then a
      // height in world units, not in quarters of a box.
      size = 1.0f;
      height = Payload<f32>(command, 32);
    }
  }
  const f32 distance = FramingDistance(command, secant, size, frame_share, tan_view);
  const f32 aim_distance = DistanceFromAim(command, c, &t);
  s32 turn;
  FramingYaw(&turn, command, c, &tilt_share, distance, aim_distance);

  // The camera starts straight behind the subject on the negative z axis, is tilted and turned by
  // the angles, and is then carried into the rig's aim frame. Swapping the two transforms would
  // give another place.
  Vector4 o{0.0f, 0.0f, -distance, 1.0f};
  Matrix4x4 r;
  // The turn taken in 16-bit units: the arcsine's 0x80000000 adds nothing and no precision is lost.
  const s32 x = Degrees(Payload<f32>(command, 16)), y = static_cast<s16>(turn), z = 0;
  MatrixFromAngles(&r, &x, &y, &z);
  TransformVector_(&r, &o, &o);
  // Must run before the aim frame is read on the next line.
  GameCameraRigMakeFrame(c);
  TransformVector_(&c->aim_frame, &o, &o);

  // The vector from the camera back to the framed point. Turning it by the negated side angle
  // makes the camera look past the subject, which moves it off the picture's centre. With a side
  // angle of 0 the aim is exactly the framed point raised by the height.
  Vector4 back{-o.x, -o.y, -o.z, 1.0f};
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  const s32 unside = static_cast<s32>(0u - static_cast<u32>(side));
  TurnAboutAxis(&back, &up, &unside, 1);

  Vector4& position = c->positioner.end;
  position = Vector4{t.x + o.x, height + t.y + o.y, t.z + o.z, 1.0f};
  c->target.end = Vector4{position.x + back.x, position.y + back.y, position.z + back.z, 1.0f};
  c->positioner.end_view = Payload<s32>(command, 56);
}

}  // namespace

void Cmd591_CutsceneCameraMove_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                       ExecutionState*) {
  GameCameraRig* c = GameCamera();
  if (c == nullptr) return;
  const s32 view = c->positioner.base.field_of_view;
  // The view is written into the command's own payload while the flag stays clear, so a later run
  // of the same command takes the rig's view afresh.
  if ((Payload<u32>(command, 12) & kFieldOfViewGiven) == 0) Payload<s32>(command, 56) = view;
  // Assigned even when null, so a framed shot also drops the paths an earlier shot left on the
  // moves.
  c->positioner.path = c->second_path;
  c->target.path = c->first_path;
  if (c->second_path != nullptr || c->first_path != nullptr) {
    PathShot(command, c);
  } else {
    FramedShot(command, c, view);
  }
}

void Cmd591_CutsceneCameraMove_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  static const struct {
    u16 key;
    u32 offset;
  } kValues[] = {{118, 16}, {269, 20}, {577, 24}, {578, 28}, {276, 32},
                 {277, 36}, {582, 44}, {315, 48}, {316, 52}};
  // Keywords that set a three-bit field of the shot word.
  static const struct {
    u16 keyword;
    u8 shift, value;
  } kFields[] = {{595, kFixedTurnShift, 0}, {596, kFixedTurnShift, 1}, {597, kFixedTurnShift, 2},
                 {598, kFixedTurnShift, 3}, {618, kFixedTurnShift, 4}, {599, kShotSizeShift, 0},
                 {600, kShotSizeShift, 1},  {601, kShotSizeShift, 2},  {602, kShotSizeShift, 3},
                 {603, kShotSizeShift, 4},  {604, kShotSizeShift, 5},  {605, kShotSizeShift, 6},
                 {606, kShotSizeShift, 7},  {607, kSidePairShift, 0},  {608, kSidePairShift, 1},
                 {609, kSidePairShift, 2},  {615, kSidePairShift, 3},  {612, kSubjectShift, 0},
                 {613, kSubjectShift, 1},   {614, kSubjectShift, 2},   {616, kAimShift, 0},
                 {617, kAimShift, 1},       {168, kStyleShift, 0},     {246, kStyleShift, 1}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->kind == kTokenDesignator && t->key == kTokenDesignatorKey) {
      for (const auto& f : kFields) {
        if (t->value == f.keyword) SetField(command, f.shift, f.value);
      }
      // These three keywords add bits instead of going through SetField, so no later keyword takes
      // them back.
      if (t->value == 245) Payload<u32>(command, 12) |= kKeepDistance;
      if (t->value == 619) Payload<u32>(command, 12) |= 1u << kRampShift;
      if (t->value == 620) Payload<u32>(command, 12) |= 2u << kRampShift;
      // Keyword tokens stop here and are not compared with the value keys below.
      return;
    }
    for (const auto& v : kValues) {
      // The token's word is copied unconverted, and floats are read back from the same bits by
      // Payload<f32>.
      if (t->key == v.key) Payload<u32>(command, v.offset) = t->value;
    }
    if (t->key == 583) {
      // Converted while parsing, unlike the values above: 90 degrees are stored as 16384. The flag
      // then keeps Execute from overwriting the result.
      Payload<s32>(command, 56) = FloatToInt(TokenFloat(t) * kDegreesToUnits);
      Payload<u32>(command, 12) |= kFieldOfViewGiven;
    }
  });
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd595_CutsceneCameraTargets, &Cmd595_CutsceneCameraTargets_Execute,
                             &Cmd595_CutsceneCameraTargets_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd591_CutsceneCameraMove, &Cmd591_CutsceneCameraMove_Execute,
                             &Cmd591_CutsceneCameraMove_ParseTokens);
