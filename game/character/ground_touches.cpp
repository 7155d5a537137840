/*
 * Turns a character's contact with an instance into numbered events and an optional call on the
 * touched model node, records the surface it stands on, and marks hull volumes it may pass. A
 * touch runs from the instance's kind bit through a code, chosen from pose, mode, normal and speed
 * or from the normal alone, to a posted event. The surface is kept in both the agent and its model
 * node and handed down the co-op links, so these copies must change together. Volume marking works
 * on an already gathered contact set and must come before the slides that read it.
 */
#include "game/character/ground_touches.h"

#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/libc/string.h"
#include "game/objects/object_contexts.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_set.h"
#include "game/platform/eabi.h"
#include "game/platform/ports.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kModelNodeClass = 1;
constexpr u32 kSurfaceCodeWord = 304;
constexpr u32 kSurfaceCode = 96;  // the surface record's u16
constexpr u32 kGroundKind = 0xF00;
constexpr u32 kOnInstance = 0x200;  // 0x200 hull, 0x300 moving hull
constexpr u32 kCharacterBit = 0x1000;
constexpr u32 kWantsTouchCalls = 0x8000;
// Entry 27 of a table with 8 bytes per entry: 27 * 8 = 216.
constexpr u32 kTouchCallOperation = 216;  // operation 27 of the touched model node's class
constexpr u32 kKindOrder[9] = {0x1000,  0x2000,  0x4000,  0x100000, 0x8000,
                               0x10000, 0x20000, 0x40000, 0x10};

bool Leader(PlayableCharacterContext* c) { return (CharacterBody(c)->requests & kPoseLeader) != 0; }
bool Follower(PlayableCharacterContext* c) {
  return (CharacterBody(c)->requests & kPoseFollower) != 0;
}
// Bit 0x100 is left out of the mask, so 0x200 and 0x300 both match, while triangle ground (0x100)
// does not.
bool OnInstance(const PlayableCharacterContext* c) { return (c->state & 0xE00) == kOnInstance; }

constexpr u32 kNodeContextWord = 24;  // a node's object context, a character node's agent
constexpr u32 kPassingModes[2] = {13, 14};

// A character in a motion mode that lets it pass what its kind bit would stop.
bool PassesAsCharacter(InstanceContext* instance) {
  GameNode* node = GetGameNode_(&instance->nodes, kCharacterNodeClass);
  if (node == nullptr) return false;
  auto* agent = *GuestPointer<PlayableCharacterContext*>(GuestAddress(node) + kNodeContextWord);
  if (agent == nullptr) return false;
  const u32 mode = ModeOf(agent);
  return mode == kPassingModes[0] || mode == kPassingModes[1];
}

GameNode* ModelNode(PlayableCharacterContext* c) {
  return GetGameNode_(&c->common.base.owner->nodes, kModelNodeClass);
}

// The first kind bit of the touched context's node mask, in the order the notifications read
// them (0x10 only for the full notification); 0 for none.
u32 KindBit(InstanceContext* touched, bool with_low_bit) {
  const u32 mask = touched->nodes.classes;
  const u32 count = with_low_bit ? 9 : 8;
  for (u32 i = 0; i < count; ++i) {
    // Order decides when several bits are set: a mask of 0x3000 gives 0x1000, and the event
    // carries that one bit alone.
    if ((mask & kKindOrder[i]) != 0) return kKindOrder[i];
  }
  return 0;
}

// An object event with the code, from `sender`, flags `bit`, posted to `target`.
void Notify(InstanceContext* target, InstanceContext* sender, u32 code, u32 bit) {
  auto* caller = QR_NEW(ObjectEventCaller, "TouchNotification");
  if (caller == nullptr) return;  // this notification is lost
  // A missing sender becomes a null reference; the event is still posted.
  ReferenceRecord* from = sender != nullptr ? AddReference(sender) : nullptr;
  InitObjectEventCaller(caller, code, &from, bit);
  PostEvent(&caller->head, target);
}

void CallTouchedNode(PlayableCharacterContext* c, InstanceContext* touched) {
  if ((touched->flags & kWantsTouchCalls) == 0) return;
  GameNode* node = GetGameNode_(&touched->nodes, kModelNodeClass);
  if (node == nullptr) return;
  const u32 table = *GuestPointer<u32>(GuestAddress(node) + 20);
  const ClassEntry* entry = GuestPointer<const ClassEntry>(table + kTouchCallOperation);
  EabiRegisters regs;
  // Zeroed first so that the registers not filled below reach the callee as 0.
  memset(&regs, 0, sizeof regs);
  // The entry's adjustment is widened with its sign, so a negative one moves the object address
  // back.
  regs.ints[0] = GuestAddress(node) + static_cast<u32>(static_cast<s32>(entry->adjust));
  regs.ints[1] = GuestAddress(c->common.base.owner);
  CallEabiTrampoline(entry->function, GuestAddress(regs.ints), GuestAddress(regs.floats));
}

bool MotionModeCode(u32 p) {
  return p == 7 || p == 8 || p == 10 || p == 11 || p == 12 || p == 13 || p == 14;
}

// The codes of a touch: the first, and a second (0 none) for the double notifications.
void Codes(PlayableCharacterContext* c, const Vector4* normal, u32* first, u32* second) {
  *second = 0;
  // The follower test comes before the mode test, so a follower reports 9 even in a mode that has
  // its own code.
  if (Follower(c)) {
    *first = 9;
    return;
  }
  const u32 p = ModeOf(c);
  if (MotionModeCode(p)) {
    *first = p;
    return;
  }
  const f32 ny = normal->y, vy = c->velocity.y;
  // The comparison is exact, so callers must pass normals already snapped to straight up or down;
  // a height of -0.99 falls through to the side code.
  if (ny == -1.0f && vy < -1.0f) {
    *first = 4;
  } else if (ny == 1.0f && vy >= 0.0f) {
    *first = 5;
  } else {
    *first = p == 6 ? 6 : 3;
    return;
  }
  // Reached only with a first code of 4 or 5. In mode 6, a normal of (0, -1, 0) and a vertical
  // speed of -3 give 4 and then 6.
  if (p == 6) *second = 6;
}

}  // namespace

GameNode* FUN_0013f5c8(PlayableCharacterContext* c, CollisionSurface* surface) {
  GameNode* node = nullptr;
  // Down the chain of leaders, at most eight links (a damaged cycle of links cannot hold the
  // frame).
  for (u32 guard = 0; c != nullptr && guard < 8; ++guard) {
    c->surface = surface;
    // Overwritten for each link, so the caller gets the model node of the last character reached,
    // or null if that one has none.
    node = ModelNode(c);
    if (node != nullptr) {
      *GuestPointer<s32>(GuestAddress(node) + kSurfaceCodeWord) =
          surface != nullptr ? *GuestPointer<u16>(GuestAddress(surface) + kSurfaceCode) : -1;
    }
    // The surface is handed on only while the current character leads; the first one that does not
    // ends the walk after its own record is set.
    if (!Leader(c)) break;
    c = CharacterLink_Second(static_cast<const CoopLink*>(c->coop_link));
  }
  return node;
}

void CharacterAgent_LetGoOfStanding(PlayableCharacterContext* c) {
  // Only ground on an instance is let go. A triangle record, with its surface and stamp, is left
  // as it is.
  if (!OnInstance(c)) return;
  c->state &= ~kGroundKind;
  if (c->first_holder != nullptr && HolderTarget(&c->first_holder) != nullptr) {
    RemoveReference(&c->first_holder);
    c->first_holder = nullptr;
  }
  c->surface = nullptr;
  c->ground_stamp = 0;
  if (GameNode* node = ModelNode(c)) *GuestPointer<s32>(GuestAddress(node) + kSurfaceCodeWord) = -1;
  if (Leader(c)) {
    const auto* link = static_cast<const CoopLink*>(c->coop_link);
    // The null surface clears the follower's record and sets its node's code to -1, and it travels
    // on if that follower leads another.
    if (PlayableCharacterContext* f = CharacterLink_Second(link)) FUN_0013f5c8(f, nullptr);
  }
}

s32 FUN_0013f748(PlayableCharacterContext* c, InstanceContext* instance) {
  if (!OnInstance(c)) return 0;
  // Standing on a hull that has no reference matches only a null instance.
  if (c->first_holder == nullptr) return instance == nullptr ? 1 : 0;
  return HolderTarget(&c->first_holder) == instance ? 1 : 0;
}

void FUN_00132018(PlayableCharacterContext* c, InstanceContext* touched, const Vector4* normal) {
  InstanceContext* self = c->common.base.owner;
  if (touched == self) return;
  const u32 bit = KindBit(touched, true);
  // A touched instance with none of the listed kinds gets neither an event nor the node call,
  // unlike in FUN_00132748, where the node call is still made.
  if (bit == 0) return;
  if (bit == kCharacterBit && c->coop_link != nullptr) {
    PlayableCharacterContext* f = CharacterLink_Second(static_cast<const CoopLink*>(c->coop_link));
    if (f != nullptr && f->common.base.owner == touched)
      return;  // a leader does not tell its follower
  }
  u32 first = 0, second = 0;
  Codes(c, normal, &first, &second);
  Notify(touched, self, first, bit);
  if (second != 0) Notify(touched, self, second, bit);
  // Between characters the touch is told both ways: the toucher is sent a plain code 3 from the
  // other, whatever code went out.
  if (bit == kCharacterBit) Notify(self, touched, 3, kCharacterBit);
  CallTouchedNode(c, touched);
}

void FUN_00132748(PlayableCharacterContext* c, InstanceContext* touched, const Vector4* normal) {
  InstanceContext* self = c->common.base.owner;
  if (touched == self) return;
  if (const u32 bit = KindBit(touched, false)) {
    const u32 code = normal->y == -1.0f ? 4u : (normal->y == 1.0f ? 5u : 3u);
    Notify(touched, self, code, bit);
  }
  CallTouchedNode(c, touched);
}

void FUN_001377c8(PlayableCharacterContext* c, InstanceContext* touched, u32, const Vector4* v,
                  const Vector4* direction) {
  // Only the height of the direction is normalised, since the tests below need nothing else of it.
  const f32 k = RSQRT_n32(direction, gm::kNormaliseEps);
  const f32 y = direction->y * k;
  Vector4 normal = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  // A direction of (0, -2, 0.5) has a normalised height of about -0.97, so at a vertical speed of
  // -3 it snaps to straight down. At a speed of -0.5 the default normal is kept.
  if (y < Exact(-0.9f) && v->y < -1.0f) {
    normal = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
  } else if (y > Exact(0.9f)) {
    normal = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  }
  FUN_00132748(c, touched, &normal);
}

u32 FUN_00131f20(PlayableCharacterContext* c, const Vector4* normal) {
  u32 first = 0, second = 0;
  Codes(c, normal, &first, &second);
  if (second == 0) return first;
  // Folds the double notification into a single code: 4 with 6 gives 15, and 5 with 6 gives 16.
  return first == 4 ? 15u : 16u;
}

bool ObjectMaskWord(InstanceContext* instance, u32* mask) {
  GameNode* main = AgentNodeOf(instance);
  // On either failure the mask is left unwritten, so callers must test the result before using it.
  if (main == nullptr) return false;
  const auto* x = *GuestPointer<ObjectInstanceContextBase*>(GuestAddress(main) + kNodeContextWord);
  if (x == nullptr || x->holder == nullptr) return false;
  *mask = x->holder->instance_flags;
  return true;
}

void FUN_00135568(PlayableCharacterContext*, ContactSet* set, u32 k) {
  // Bit 0 means no collision bit, and a shift of a 32-bit mask by 32 or more is undefined, so both
  // are turned away here.
  if (k == 0 || k >= 32) return;
  const s32 count =
      set->a.count < static_cast<s32>(kVolumesPerList) ? set->a.count : kVolumesPerList;
  for (s32 i = 0; i < count; ++i) {
    ContactVolume& v = set->a.volumes[i];
    if ((v.kind & kVolumeHull) == 0) continue;
    auto* instance = GuestPointer<InstanceContext>(v.owner);
    u32 mask = 0;
    if (instance == nullptr || !ObjectMaskWord(instance, &mask)) continue;  // no object to judge by
    // With k 5 and a mask of 0x20 the bit is set and the volume stays as gathered; with a mask of
    // 0x10 it is only detected. A character in mode 13 or 14 is only detected either way, and the
    // volume's other kind bits are kept.
    if (((mask >> k) & 1u) == 0 || PassesAsCharacter(instance)) v.kind |= kVolumeDetectOnly;
  }
}

QR_RETAIL_PORT(0x0013F5C8, FUN_0013f5c8);
QR_RETAIL_PORT(0x00132F20, CharacterAgent_LetGoOfStanding);
QR_RETAIL_PORT(0x0013F748, FUN_0013f748);
QR_RETAIL_PORT(0x00132018, FUN_00132018);
QR_RETAIL_PORT(0x00132748, FUN_00132748);
QR_RETAIL_PORT(0x001377C8, FUN_001377c8);
QR_RETAIL_PORT(0x00131F20, FUN_00131f20);
QR_RETAIL_PORT(0x00135568, FUN_00135568);
