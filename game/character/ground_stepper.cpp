/*
 * Moves a playable character by filling the shared contact set around its reference point,
 * resolving the wanted move against it and storing the result as the place position. The move
 * gains the carry of a moving hull, loses whatever runs against the platform push, and is then
 * slid to a final point that feeds the ground record, body correction, touches, surface messages
 * and squeeze tests. The single step and the co-op leader's step share these helpers, the latter
 * repeating them per substep over one gathering while steering the partner's follow point through
 * its link. Marking and resolving need the volumes gathered first, and the outcomes need the final
 * point stored, all between BeginContacts and EndContacts.
 */
#include "game/character/ground_stepper.h"

#include "game/agents/place_sync.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/character_shared.h"
#include "game/character/ground_touches.h"
#include "game/character/body_push.h"
#include "game/character/ground_contact.h"
#include "game/character/limb_push_out.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/flow/game_controller.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/movement_node.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/physics/contact_slides.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"

namespace {

using gm::FloatConstant;

constexpr FloatConstant kPushScale{0x3F8020C5u};      // 1.001
constexpr FloatConstant kSqueezeSlack{0x3E800000u};   // 0.25
constexpr FloatConstant kCarryMin{0x38D1B717u};       // 1e-4
constexpr FloatConstant kLiftLimit{0x3DCCCCCDu};      // 0.1
constexpr FloatConstant kRiseTest{0x3DCCCCCDu};       // 0.1
// Compared with a squared length, so a bounce needs an offset longer than 0.01.
constexpr FloatConstant kBounceMin{0x38D1B717u};      // 1e-4 (squared length)
// Serves twice: as a limit on the squared push, which a push longer than about 0.447 passes, and
// as the fraction of that square the remaining gap must stay under.
constexpr FloatConstant kSqueezeMove{0x3E4CCCCDu};    // 0.2
constexpr FloatConstant kForcedMin{0x3851B717u};      // 5e-5
constexpr FloatConstant kGatherMargin{0x3DCCCCCDu};   // 0.1
constexpr FloatConstant kFollowDistance{0x3FA66666u}; // 1.3
constexpr FloatConstant kProbeDown{0x3D4CCCCDu};      // 0.05
constexpr FloatConstant kAboveHit{0x3A83126Fu};       // 0.001
constexpr FloatConstant kBelowLeader{0x3EE66666u};    // 0.45
constexpr FloatConstant kFlatNormal{0x3F7D70A4u};     // 0.99
constexpr f32 kPartnerFall = 120.0f;
constexpr f32 kForcedSpeed = 15.0f;

constexpr u32 kGrounded = 0x4;
constexpr u32 kCrouching = 0x1;
constexpr u32 kClearOfVolumes = 0x800000;
constexpr u32 kWideCrouch = 0x800;  // crouch part state: the wide hull while crouching
constexpr u32 kGroundKind = 0xF00;
constexpr u32 kMovingHull = 0x300;
constexpr u32 kTouchesSurfaces = 0x10;  // instance flags' low byte: surface messages and water
// The two masks differ only in bit 0x1000, which a character in mode 13 or 14 leaves out of its
// gathering.
constexpr u32 kMaskSingle = 0x5B010;
constexpr u32 kMaskCoopPose = 0x5A010;
constexpr u32 kSphereVolumes = 0x800;
constexpr u32 kFollowCameraClass = 22;
constexpr u32 kFollowCameraGathered = 1888;
constexpr u32 kAttachmentClass = 6;
constexpr u32 kMovementClass = 0;
constexpr u32 kTitleState = 7;
constexpr u32 kWatchingState = 13;
constexpr s32 kWallGrabType = 3;
// Room for the own instance, the type-0 character's and the longest linked list; SingleExclusions
// must not add another entry without raising this.
constexpr s32 kMostExcluded = 2 + kMaxLinked;
constexpr f32 kSlideDensity = 1.0f;

InstanceCreationHelperPlayableCharacter* Body(PlayableCharacterContext* a) {
  return CharacterBody(a);
}
InstanceContext* Instance(PlayableCharacterContext* a) { return a->common.base.owner; }
CharacterCollisionProfile* Profile(PlayableCharacterContext* a) {
  return static_cast<CharacterCollisionProfile*>(a->collision_profile);
}

// These helpers set w to 1 whatever the operands hold, for points and differences alike, so w says
// nothing about which of the two a vector is.
Vector4 Add(const Vector4& a, const Vector4& b) {
  return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}
Vector4 Sub(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}
Vector4 Scale(const Vector4& a, f32 s) { return Vector4{a.x * s, a.y * s, a.z * s, 1.0f}; }
f32 Length(const Vector4& a) { return gm::Sqrt(gm::Dot3(a, a)); }
Vector4 Row(const Matrix4x4& m, u32 r) {
  return Vector4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], 1.0f};
}

// The place position raised by the body height offset (the position refreshed from a newer
// translation first).
Vector4 ReferencePoint(PlayableCharacterContext* a) {
  ObjectPlace* place = Instance(a)->place;
  SyncPlacePosition(place);
  Vector4 r = place->position;
  // WriteReferencePoint takes the same offset off again, so a change of height_offset between the
  // two moves the place unless the point is changed with it.
  r.y += a->height_offset;
  return r;
}

bool InCoopPose(PlayableCharacterContext* a) {
  const u32 mode = ModeOf(a);
  return mode == 13 || mode == 14;
}

// The wide hull in motion modes 7 and 11 and while crouching with the crouch part's wide bit.
const CollisionHull* GatheringHull(PlayableCharacterContext* a) {
  const u32 mode = ModeOf(a);
  const auto* crouch = static_cast<const CrouchPart*>(a->crouch_part);
  const bool wide_crouch = (Body(a)->requests & kCrouching) != 0 && crouch != nullptr &&
                           (crouch->state & kWideCrouch) != 0;
  return mode == 7 || mode == 11 || wide_crouch ? &Profile(a)->low : &Profile(a)->standing;
}

// Goes by the crouch bit alone, unlike GatheringHull: modes 7 and 11 gather with the low hull but
// keep the standing cap, and a crouch without the wide bit gathers with the standing hull but uses
// the low cap.
f32 StepCap(PlayableCharacterContext* a) {
  return (Body(a)->requests & kCrouching) != 0 ? Profile(a)->low_half_width
                                               : Profile(a)->half_width;
}
f32 SphereRadius(PlayableCharacterContext* a) {
  return (Body(a)->requests & kCrouching) != 0 ? Profile(a)->low_height : Profile(a)->height;
}

u8* GameController() { return GuestPointer<u8>(qr::guest::GameControllerCopy3()); }

// The own instance; for type 1 the type-0 character's; then the instances the attachment node
// lists.
s32 SingleExclusions(PlayableCharacterContext* a, u32* list) {
  InstanceContext* self = Instance(a);
  s32 n = 0;
  list[n++] = GuestAddress(self);
  if (CharacterType(a) == 1) {
    u8* controller = GameController();
    // Without a controller a zero still takes the slot and is counted, so the list length for type
    // 1 does not depend on it.
    list[n++] = controller != nullptr
                    ? GuestAddress(HolderTarget(reinterpret_cast<ReferenceRecord**>(
                          controller + game_controller::kCharacterSlots)))
                    : 0;
  }
  const auto* attachments =
      reinterpret_cast<const AttachmentNode*>(GetGameNode_(&self->nodes, kAttachmentClass));
  if (attachments != nullptr) {
    u32 count = LinkedCount(attachments);
    // The caller's array has room for kMaxLinked entries after the first two, so a longer list is
    // cut here.
    if (count > kMaxLinked) count = kMaxLinked;
    for (u32 i = 0; i < count; ++i) list[n++] = GuestAddress(attachments->linked[i]);
  }
  return n;
}

void Squeeze(PlayableCharacterContext* a, ContactSet* set) {
  // The event goes out first; the squeeze counts against the character only when no object took
  // it.
  if (FUN_001363e8(a, set) != 0) FUN_00136740(a);
}

// Passable volumes by the collision bit, and the stood-on moving hull's volume left out of the
// slide while it carries.
void MarkVolumes(PlayableCharacterContext* a, ContactSet* set, u32 collision_bit, bool carried) {
  if (collision_bit != 0) FUN_00135568(a, set, collision_bit);
  // The single step passes true only for a carry longer than 1e-4, so a moving hull that is
  // standing still stays in the slide; the leader's substeps pass true regardless.
  if ((a->state & kGroundKind) != kMovingHull || !carried) return;
  auto* stood = static_cast<InstanceContext*>(HolderTarget(&a->first_holder));
  if (stood != nullptr) FUN_002886e8(set, stood, a->stood_hull, kVolumeNoSlide);
}

// The result of the platform push and the slide of one pass.
struct Pushed {
  Vector4 push;   // U, cut to the step cap
  f32 squared;    // X, |U|^2 after the cut
  Vector4 first;  // Q, the first-resolved point
};

// The platform push from R + C, its squeeze test, the step cap and the slide of the move away from
// the push.
Pushed PushAndSlide(PlayableCharacterContext* a, ContactSet* set, const Vector4& r,
                    const Vector4& carry, Vector4* h) {
  Pushed p{};
  // The push is looked for where the carry would take the character, while the slide below still
  // begins at the uncarried point.
  const Vector4 start = Add(r, carry);
  f32 depth = 0.0f;
  FUN_00285220(set, &start, &p.push, 1, 0, 1, &depth);
  p.push = Scale(p.push, kPushScale);
  p.squared = gm::Dot3(p.push, p.push);
  if (depth > 1.0f && depth - p.squared > kSqueezeSlack) Squeeze(a, set);
  const f32 cap = StepCap(a);
  // With a cap of 0.3 and a push of 0.5, the square 0.25 exceeds 0.09, so the push is scaled by
  // 0.6 and the square is set to 0.09. Both fields must change together because callers test the
  // square.
  if (p.squared > cap * cap) {
    p.push = Scale(p.push, cap / gm::Sqrt(p.squared));
    p.squared = cap * cap;
  }
  // Without a push there is no direction to normalise, so this return also keeps the division
  // below away from zero. The final slide then starts from the unmoved point.
  if (p.squared == 0.0f) {
    p.first = r;
    return p;
  }
  const Vector4 n = Scale(p.push, 1.0f / gm::Sqrt(p.squared));
  const f32 into = gm::Dot3(n, *h);
  // Takes out only the part of the move that runs against the push: with n (1, 0, 0) and a move of
  // (-0.5, 0, 0.3), into is -0.5 and the move becomes (0, 0, 0.3). A move along or away from the
  // push is kept whole.
  if (into < 0.0f) *h = Sub(*h, Scale(n, into));
  Vector4 scratch{0.0f, 0.0f, 0.0f, 1.0f};
  // Slides the point along the push itself, with the grounded argument 0 and the normal discarded;
  // only the final slide supplies the ground normal.
  FUN_00286f48_n32(set, &r, &p.push, &p.first, &scratch, 0, kSlideDensity);
  return p;
}

// The final point E becomes the place position (lowered by the body height offset) when it differs.
void WriteReferencePoint(PlayableCharacterContext* a, const Vector4& e) {
  // With an offset of 0.9, a resolved height of 2.9 is stored as a place height of 2.0.
  const Vector4 at{e.x, e.y - a->height_offset, e.z, e.w};
  StoreInstancePosition(Instance(a), &at);
}

// The body points' correction moves the place by D unless D is within 5e-5 of 0.
void CorrectBodyPoints(PlayableCharacterContext* a, ContactSet* set, const Vector4& e,
                       const Vector4& h, Vector4* d, u32 grounded) {
  if (FUN_00287798(set, &e, &h, d, static_cast<s32>(grounded)) == 0) return;
  // The components are tested one by one, so (0, 0.0001, 0) is applied while (0.00004, 0.00004,
  // 0.00004) is dropped.
  if (gm::Abs(d->x) <= kForcedMin && gm::Abs(d->y) <= kForcedMin && gm::Abs(d->z) <= kForcedMin)
    return;
  ObjectPlace* place = Instance(a)->place;
  SyncPlacePosition(place);
  // The correction is a displacement, so it is added to the place position directly, without the
  // height offset. The sync comes first because the place may hold a newer translation.
  const Vector4 at{place->position.x + d->x, place->position.y + d->y, place->position.z + d->z,
                   place->position.w};
  StoreInstancePosition(Instance(a), &at);
}

// Surface messages and the water test, for instances that take them and outside the title and
// watching states.
void SurfaceOutcomes(PlayableCharacterContext* a, ContactSet* set) {
  if ((Instance(a)->flags & kTouchesSurfaces) == 0) return;
  const u8* controller = GameController();
  // A missing controller counts as state 0, which is neither of the excluded states, so the
  // messages still go out.
  const u32 state = controller != nullptr ? GameFlowState(controller) : 0;
  if (state == kTitleState || state == kWatchingState) return;
  FUN_00135a68(a, set);
  FUN_00135bc8(a, set);
}

// Set when grounded, not crouching, in no mode 6, 7, 10 or 11 and with the place's point in no
// volume.
void UpdateClearOfVolumes(PlayableCharacterContext* a, ContactSet* set) {
  InstanceCreationHelperPlayableCharacter* body = Body(a);
  const u32 mode = ModeOf(a);
  // The volume query stands last so that it runs only once the cheaper state and mode tests have
  // passed.
  const bool clear = (body->state & kGrounded) != 0 && (body->requests & kCrouching) == 0 &&
                     mode != 6 && mode != 7 && mode != 10 && mode != 11 &&
                     FUN_00287fd8(set, Instance(a)->place) == 0;
  body->requests = clear ? body->requests | kClearOfVolumes : body->requests & ~kClearOfVolumes;
}

// The lift correction of a character not grounded before: the reference point raised or lowered
// by at most 0.1 unless that puts it into a volume.
void LiftCorrection(PlayableCharacterContext* a, ContactSet* set, Vector4* r, f32 lift) {
  // A lift of 0.25 is cut to 0.1, while -0.03 passes unchanged.
  const f32 c = lift < -kLiftLimit ? -kLiftLimit : (lift > kLiftLimit ? f32(kLiftLimit) : lift);
  const Vector4 test{r->x, r->y + c, r->z, r->w};
  if (FUN_00284560_n32(set, &test, kSphereVolumes, 0.0f) != 0) return;
  // Offset and point move by the same amount, so the place position they imply stays where it was.
  // Changing one alone would shift the character when the final point is written back.
  a->height_offset += c;
  r->y += c;
}

// The carry of a moving hull, added to the move; the turn with its yaw into `turn_out`.
bool Carry(PlayableCharacterContext* a, Vector4* h, Vector4* carry, f32 turn, f32* turn_out) {
  f32 yaw = 0.0f;
  *carry = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // The outputs are left alone when nothing carries, so the zeroes set beforehand are what callers
  // then see as the carry.
  const bool carried = FUN_00135730(a, carry, &yaw) != 0;
  if (carried) {
    *h = Add(*h, *carry);
    // A wanted turn of 0.1 on a hull that turned by 0.02 gives 0.12. The result overwrites
    // turn_out; it is not added to what was there.
    turn += yaw;
  } else {
    *carry = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  }
  *turn_out = turn;
  return carried;
}

}  // namespace

void TurnPlaceAboutY(InstanceContext* instance, s32 angle) {
  ObjectPlace* place = instance->place;
  SyncPlaceRotation(place);
  Vector4 turn;
  RotationFromYaw(&turn, &angle);
  // The old rotation is copied because the product is written over the same quaternion it is read
  // from.
  const Vector4 old = place->rotation;
  RotateVecByVec(&place->rotation, &turn, &old);
  // If the matrix flag stayed set, the next rotation sync would rebuild the quaternion from the
  // old matrix and lose this turn.
  place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
  CreateContextRef(instance);
}

void FUN_00139678_n32(PlayableCharacterContext* a, const Vector4* move, const f32* turn_in,
                      f32* turn_out, u32 collision_bit, f32 lift, f32 dt) {
  ContactSet* set = BeginContacts();
  InstanceCreationHelperPlayableCharacter* body = Body(a);
  // Read once before anything moves: the later resolves go by how the character entered the step,
  // even though the ground record is renewed part way through.
  const u32 grounded = body->state & kGrounded;
  InstanceContext* instance = Instance(a);
  ChunkData* chunk = instance->chunk;
  Vector4 r = ReferencePoint(a);

  Vector4 h{};
  // h is the working move that the carry, push and sphere correction change. The caller's move is
  // kept apart and still goes to the sphere resolve and the ground record.
  FUN_00138b00_n32(a, move, &h, dt);
  Vector4 carry{};
  Carry(a, &h, &carry, *turn_in, turn_out);

  const CollisionHull* hull = GatheringHull(a);
  // Comparing the counts before and after shows whether the triangle gathering added anything; if
  // so, the follow camera node, when there is one, is told.
  const s32 before = set->a.count + set->b.count;
  GatherTriangleContacts(set, chunk, &r, &h, hull);
  if (set->a.count + set->b.count != before) {
    if (GameNode* camera = GetGameNode_(&instance->nodes, kFollowCameraClass))
      *GuestPointer<f32>(GuestAddress(camera) + kFollowCameraGathered) = 1.0f;
  }
  u32 excluded[kMostExcluded];
  const s32 excluded_count = SingleExclusions(a, excluded);
  const u32 mask = InCoopPose(a) ? kMaskCoopPose : kMaskSingle;
  GatherInstanceContacts(set, chunk, &r, &h, &mask, excluded, excluded_count, hull);
  // Must follow both gatherings, since it flags volumes already in the set, and precede the push
  // and slides that are to heed the flags.
  MarkVolumes(a, set, collision_bit, Length(carry) > kCarryMin);
  if (grounded == 0) LiftCorrection(a, set, &r, lift);

  const Pushed p = PushAndSlide(a, set, r, carry, &h);
  // Built after the lift correction so that it holds the adjusted height; the squeeze test near
  // the end measures from this same point.
  const Vector4 sphere_start = Add(r, carry);
  Vector4 correction{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_00285648_n32(set, &sphere_start, move, &correction, SphereRadius(a), StepCap(a));
  h = Add(h, correction);

  Vector4 e{};
  Vector4 normal{0.0f, 0.0f, 0.0f, 1.0f};
  // The final slide starts from the pushed point, not from r, so the push is already spent and h
  // holds only the remaining move.
  const s32 contact =
      FUN_00286f48_n32(set, &p.first, &h, &e, &normal, static_cast<s32>(grounded), kSlideDensity);
  WriteReferencePoint(a, e);
  FUN_00138700(a, contact, &e, move, &normal, set);

  Vector4 d = Sub(e, r);
  // A rise that got less than half as far as wanted halves the vertical speed: with 0.2 wanted and
  // 0.05 reached, a speed of 6 becomes 3. Wanted rises of 0.1 or less are left alone.
  if (h.y > kRiseTest && d.y < 0.5f * h.y) a->velocity.y *= 0.5f;
  CorrectBodyPoints(a, set, e, h, &d, grounded);
  auto* walk = static_cast<WalkController*>(a->walk_part);
  const Vector4 off = Sub(d, h);
  const f32 off_squared = gm::Dot3(off, off);
  // The length test also keeps the division below away from zero. Half the restitution is passed
  // on, and only in walk state 9.
  if (walk != nullptr && (walk->state & 0xF) == 9 && off_squared > kBounceMin) {
    const Vector4 unit = Scale(off, 1.0f / gm::Sqrt(off_squared));
    FUN_001604b8_n32(walk, &unit, 0.5f);
  }
  FUN_001358d0(a, set);
  SurfaceOutcomes(a, set);
  FUN_00134780_n32(a, set, dt);
  UpdateClearOfVolumes(a, set);
  if (p.squared > kSqueezeMove) {
    // The reference point is read again because the body correction may have moved the place. For
    // a push of 0.6 the square is 0.36, so a gap shorter than about 0.27 counts as a squeeze: the
    // character hardly left the spot it was pushed from.
    const Vector4 gap = Sub(ReferencePoint(a), sphere_start);
    if (gm::Dot3(gap, gap) < kSqueezeMove * p.squared) Squeeze(a, set);
  }
  if (CharacterType(a) == kWallGrabType) FUN_00135d90(a, set);
  EndContacts();
}

namespace {

// Both ends of the leader's search box grown to hold the partner's follow point, then by the move.
void GatherForPair(PlayableCharacterContext* a, ContactSet* set, const Vector4& r, const Vector4& f,
                   PlayableCharacterContext* partner, const Vector4* move) {
  InstanceContext* instance = Instance(a);
  const Vector4 reach{0.5f, 2.0f, 0.5f, 1.0f};
  // The half-sizes are 0.5 sideways and 2 in height. With the leader at x 0 and the follow point
  // at x 1.3, the box spans -0.5 to 1.8 before the margin is added.
  BoundingBox box{Sub(r, reach), Add(r, reach)};
  const Vector4 low = Sub(f, reach), high = Add(f, reach);
  GrowBoxByPoint(&box, &low);
  GrowBoxByPoint(&box, &high);
  // Grown by the whole frame's move, not one substep's, because the substeps share this single
  // gathering.
  GrowBox(&box, Length(*move) + kGatherMargin);
  const CollisionHull* hull = GatheringHull(a);
  FUN_002847f0(set, instance->chunk, &box, hull);
  const Vector4 middle{(r.x + f.x) * 0.5f, (r.y + f.y) * 0.5f, (r.z + f.z) * 0.5f, 1.0f};
  const Vector4 sweep{1.0f, 1.0f, 1.0f, 1.0f};
  const u32 mask = kSolidNodeKinds;  // the leader's gathering also meets type-8 instances
  // Without a partner the second entry is 0, and the count passed below stays 2.
  const u32 excluded[2] = {GuestAddress(instance),
                           partner != nullptr ? GuestAddress(partner->common.base.owner) : 0};
  GatherInstanceContacts(set, instance->chunk, &middle, &sweep, &mask, excluded, 2, hull);
}

// The push out of the volumes holding the partner's follow point, flattened; 0 when none holds it.
Vector4 PartnerPush(PlayableCharacterContext* a, ContactSet* set, const Vector4& f) {
  Vector4 push{0.0f, 0.0f, 0.0f, 1.0f};
  if (FUN_00284560_n32(set, &f, 0, 0.0f) == 0) return push;
  f32 depth = 0.0f;
  FUN_00285220(set, &f, &push, 1, 1, 0, &depth);
  const f32 length = Length(push);
  // The depth is compared with the full push, before its height is dropped. The squeeze is charged
  // to the leader, whose context this is.
  if (depth > 1.0f && depth - length > kSqueezeSlack) Squeeze(a, set);
  if (length != 0.0f) push.y = 0.0f;
  return push;
}

// Where the partner's follow point goes after a substep: behind the leader, on what lies below its
// previous point (or falling), within 0.45 below and 0.5 above the leader's first-resolved height.
void FollowPartner(PlayableCharacterContext* a, ContactSet* set, CoopLink* partner_link,
                   const Vector4& behind, const Vector4& leader_z, f32 leader_height, f32 dt) {
  partner_link->distance = kFollowDistance;
  const Vector4 f = partner_link->target;
  const f32 vs = partner_link->carried.y;  // +516: the partner's vertical speed
  Vector4 hit{0.0f, 0.0f, 0.0f, 1.0f}, normal{0.0f, 1.0f, 0.0f, 1.0f};
  u32 owner = 0;
  const f32 found = FUN_00287cc8_n32(set, &f, &hit, &normal, nullptr, &owner, 0.5f, kProbeDown);
  const bool hit_something = found != gm::kLargeFloat;
  f32 y, v;
  if (!hit_something) {
    // The height advances with the old speed before gravity is taken off: at 1/60 s a partner at
    // rest keeps its height this substep and leaves with a speed of -2.
    y = f.y + dt * vs;
    v = vs - kPartnerFall * dt;
  } else {
    y = hit.y + kAboveHit;
    v = 0.0f;
    // Ground owned by an instance with a movement node hands its vertical delta on as the
    // partner's speed; on other ground the speed is 0.
    if (auto* carrier = GuestPointer<InstanceContext>(owner)) {
      if (auto* node =
              reinterpret_cast<MovementNode*>(GetGameNode_(&carrier->nodes, kMovementClass))) {
        Vector4 delta{};
        GetMovementNodeDelta(node, &delta);
        v = delta.y;
      }
    }
  }
  // With the leader's height at 10 the follow point stops at 9.55, and it keeps its earlier speed
  // rather than the one just worked out.
  if (y < leader_height - kBelowLeader) {
    y = leader_height - kBelowLeader;
    v = vs;
  }
  // Cleared on every call, so a forced move lasts until the next substep has used it and is
  // renewed only while the partner is still too high.
  a->forced_move = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  if (y > leader_height + 0.5f) {
    if (v > 0.0f) v = vs;
    if (hit_something) {
      if (a->velocity.y < vs) a->velocity.y = vs;
      // A normal without height has no slope to climb: push along the facing as on flat ground.
      const Vector4 up_slope = normal.y < kFlatNormal && normal.y != 0.0f
                                   ? Vector4{normal.x, normal.y - 1.0f / normal.y, normal.z, 1.0f}
                                   : leader_z;
      // For a unit normal the slope vector is perpendicular to it: (0.6, 0.8, 0) gives (0.6,
      // -0.45, 0), whose dot product with the normal is 0.36 - 0.36 = 0. The leader is therefore
      // moved along the surface and not into it.
      a->forced_move = Scale(up_slope, kForcedSpeed * dt);
    }
    y = leader_height + 0.5f;
  }
  partner_link->target = Vector4{behind.x, y, behind.z, 1.0f};
  partner_link->carried.y = v;
}

}  // namespace

void FUN_0013a470_n32(PlayableCharacterContext* a, const Vector4* move, const f32* turn_in,
                      f32* turn_out, u32 collision_bit, s32 substeps, f32 dt) {
  const s32 n = substeps < 1 ? 1 : substeps;
  const f32 parts = static_cast<f32>(n);
  // A move of 0.6 in 3 substeps becomes 0.2 in each; the turn and the time are divided alike, so
  // speeds stay the same.
  Vector4 step_move{move->x / parts, move->y / parts, move->z / parts, 1.0f};
  const f32 step_turn = *turn_in / parts, step_dt = dt / parts;
  PlayableCharacterContext* partner =
      CharacterLink_Second(static_cast<const CoopLink*>(a->coop_link));
  auto* partner_link = partner != nullptr ? static_cast<CoopLink*>(partner->coop_link) : nullptr;
  InstanceContext* instance = Instance(a);
  const u32 grounded = Body(a)->state & kGrounded;

  ContactSet* set = BeginContacts();
  Vector4 r = ReferencePoint(a);
  // With no partner the leader's own point stands in for the follow point, which leaves the box at
  // its plain size.
  GatherForPair(a, set, r, partner_link != nullptr ? partner_link->target : r, partner, move);
  Vector4 normal{0.0f, 0.0f, 0.0f, 1.0f};
  for (s32 k = 0; k < n; ++k) {
    FUN_002887e0(set);
    r = ReferencePoint(a);
    // Copied before this substep's turn, so the follow point is placed by the facing the leader
    // had at its start.
    const Vector4 leader_z = Row(instance->place->matrix, 2);
    const Vector4 push =
        partner_link != nullptr ? PartnerPush(a, set, partner_link->target) : Vector4{0, 0, 0, 1};
    Vector4 h{};
    FUN_00138b00_n32(a, &step_move, &h, step_dt);
    Vector4 carry{};
    Carry(a, &h, &carry, step_turn, turn_out);
    // A forced move from the previous follow step replaces the prepared move, carry included. The
    // partner's push is added afterwards so that it survives the replacement.
    if (Length(a->forced_move) > kForcedMin) h = a->forced_move;
    h = Add(h, push);
    s32 angle = 0;
    AngleFrom(&angle, 0, *turn_out);
    // The turn is applied inside the substep, so the next one starts from the new facing. Turns
    // that convert to a zero angle leave the place untouched.
    if (angle != 0) TurnPlaceAboutY(instance, angle);
    MarkVolumes(a, set, collision_bit, true);

    const Pushed p = PushAndSlide(a, set, r, carry, &h);
    Vector4 e{};
    const s32 contact =
        FUN_00286f48_n32(set, &p.first, &h, &e, &normal, static_cast<s32>(grounded), kSlideDensity);
    WriteReferencePoint(a, e);
    FUN_00138700(a, contact, &e, &step_move, &normal, set);
    Vector4 d = Sub(e, r);
    CorrectBodyPoints(a, set, e, h, &d, grounded);
    FUN_001358d0(a, set);
    SurfaceOutcomes(a, set);
    FUN_00134780_n32(a, set, step_dt);

    // A leader that began the frame grounded gets the vertical part of the move in the first
    // substep only.
    if (grounded != 0) step_move.y = 0.0f;
    if (partner_link == nullptr) continue;
    // Measured from where the substep began, not from the resolved point: from (0, 1, 0) facing
    // (0, 0, 1) it lies at (0, 1, -1.3).
    const Vector4 behind = Sub(r, Scale(leader_z, kFollowDistance));
    FollowPartner(a, set, partner_link, behind, leader_z, p.first.y, step_dt);
    FUN_001365e8_n32(a, set, &r, Length(push));
  }
  // UpdateClearOfVolumes is not run in this step, so the bit is cleared rather than left over from
  // an earlier single step.
  Body(a)->requests &= ~kClearOfVolumes;
  EndContacts();
}

QR_RETAIL_PORT(0x00139678, FUN_00139678_n32);
QR_RETAIL_PORT(0x0013A470, FUN_0013a470_n32);
