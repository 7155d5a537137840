// The title's node controllers: constructors, destroys and the class tables' empty operations.
#include "game/title/controllers/title_controllers.h"

#include "game/agents/agent_sounds.h"
#include "game/agents/place_sync.h"
#include "game/agents/trail_arguments.h"
#include "game/animation/ogi_node.h"
#include "game/character/surface_sound_part.h"
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/platform/say.h"
#include "game/platform/ports.h"
#include "game/sound/instance_sounds.h"
#include "game/title/conditions/title_condition_reads.h"

// One record under two names: the skate controller the scripts make is the surface-sound part the
// rides read.
static_assert(offsetof(SkateController, head.owner) == offsetof(CharacterSurfacePart, node));
static_assert(offsetof(SkateController, trail_ids) == offsetof(CharacterSurfacePart, trail_ids));
static_assert(offsetof(SkateController, sound_ids) == offsetof(CharacterSurfacePart, sounds));
static_assert(offsetof(SkateController, surface) == offsetof(CharacterSurfacePart, surface));
// The part may be shorter than the controller, never longer: code reading through the part view
// must stay inside the 1008 bytes of the controller.
static_assert(sizeof(CharacterSurfacePart) <= sizeof(SkateController));

namespace {

// Shared bodies for operations that do nothing. The forwarding wrappers below give each table slot
// a function of its own.
void EmptyOperation(NodeController*) {}
void EmptyFrame(NodeController*, u32) {}

}  // namespace

MaskController* MaskController_Construct(void* memory, u32 owner, u32 kind) {
  auto* c = static_cast<MaskController*>(memory);
  // The head comes first and receives the class table, owner and kind. The table is the one
  // registered below for this class, so calls through the head reach the mask operations.
  InitNodeControllerHead(&c->head, qr::guest::kMaskControllerMethods, owner, kind);
  for (auto& trail : c->trails) ConstructTrailArguments(trail);
  for (u32 i = 0; i < 3; ++i) c->trail_ids[i] = 0xFFFF;
  c->state = 0;
  for (s32& handle : c->trail_handles) handle = -1;
  // Clears bits 2 to 7, which hold the id count, the suspended bit and the remembered visibility,
  // and keeps bits 0 and 1. For example 0xFF becomes 0x03. With the count at 0, no id counts as
  // listed.
  c->flags &= 0x03;
  return c;
}
QR_RETAIL_PORT(0x116CB8, MaskController_Construct);

SplineController* SplineController_Construct(void* memory, u32 owner, u32 kind) {
  auto* c = static_cast<SplineController*>(memory);
  InitNodeControllerHead(&c->head, qr::guest::kSplineControllerMethods, owner, kind);
  // The starting values are the first three floats of a table in guest memory, not constants of
  // this code. The third becomes the kept path distance.
  const f32* defaults = GuestPointer<const f32>(qr::guest::kDefaultBbox);
  for (u32 i = 0; i < 3; ++i) c->values[i] = defaults[i];
  c->one = 1.0f;
  // Neutral settings: gain and turn rate of 1 change nothing they multiply, and a drop of 0 leaves
  // the tangent's y as it is.
  c->speed_gain = 1.0f;
  c->turn_rate = 1.0f;
  c->tangent_drop = 0.0f;
  return c;
}
QR_RETAIL_PORT(0x121EB8, SplineController_Construct);

SkateController* SkateController_Construct(void* memory, u32 owner, u32 kind) {
  auto* c = static_cast<SkateController*>(memory);
  InitNodeControllerHead(&c->head, qr::guest::kSkateControllerMethods, owner, kind);
  for (auto& trail : c->trails) ConstructTrailArguments(trail);
  // +16..+57: the trail ids and the first 13 sound ids.
  for (u32 offset = 16; offset < 58; offset += 2)
    *GuestPointer<u16>(GuestAddress(c) + offset) = 0xFFFF;
  for (s32& word : c->words_3c0) word = -1;
  // One byte holds both counts, so this empties the trail list and the sound list together.
  c->counts = 0;
  // Only the paused bit is cleared here. The two ride bits are left for Start, which therefore has
  // to run before the first Frame.
  c->flags &= ~1u;
  return c;
}
QR_RETAIL_PORT(0x121F40, SkateController_Construct);

void JointAimController_Destroy(JointAimController* c, u32 flags) {
  // A destroyed aimer must not stay listed with its model's animator, which would call it again.
  JointAimer_DetachFromModel(&c->aimer);
  // Puts the aimer back on the plain joint hook's table once it is detached. This comes before the
  // base Destroy, which frees the memory holding the aimer when bit 0 of the flags is set.
  c->aimer.table = qr::guest::kJointHookMethods;
  NodeController_Destroy(reinterpret_cast<NodeController*>(c), flags);
}
QR_RETAIL_PORT(0x11DE78, JointAimController_Destroy);

void MaskController_Destroy(MaskController* c, u32 flags) {
  // Runs from record 13 down to 0, the reverse of construction. The test comes before the
  // decrement, so index 0 is included and the unsigned counter never indexes past the array. The
  // records lie inside the controller, so they must go before the base Destroy can free it.
  for (u32 i = kMaskTrailRecords; i-- > 0;) DestroyTrailArguments(c->trails[i], 0);
  NodeController_Destroy(&c->head, flags);
}
QR_RETAIL_PORT(0x11DF88, MaskController_Destroy);

void SplineController_Destroy(SplineController* c, u32 flags) {
  // The spline's own fields are plain numbers with nothing to release, so only the head is torn
  // down.
  NodeController_Destroy(&c->head, flags);
}
QR_RETAIL_PORT(0x11E038, SplineController_Destroy);

void SkateController_Destroy(SkateController* c, u32 flags) {
  for (u32 i = kSkateTrailRecords; i-- > 0;) DestroyTrailArguments(c->trails[i], 0);
  NodeController_Destroy(&c->head, flags);
}
QR_RETAIL_PORT(0x11E108, SkateController_Destroy);

void SkateController_Start(SkateController* c) {
  c->reserved_3e4 = 0;
  // 6 is the ride bit and the previous-ride bit together. With both clear, the first Frame sees no
  // ride before it; the paused bit is kept.
  c->flags &= ~6u;
}
QR_RETAIL_PORT(0x122068, SkateController_Start);

void SkateController_Frame(SkateController* c, u32) {
  namespace tc = title_conditions;
  // Copies bit 1 into bit 2 before bit 1 is rewritten below; in the other order both would show
  // the same frame. A ride that ends this frame takes the flags from 0x02 to 0x06 here and to 0x04
  // below.
  c->flags = static_cast<u8>((c->flags & ~kSkatePreviousRide) | ((c->flags & kSkateRide) << 1));
  const u8* controller = GameControllerRecord();
  const u32 state = controller != nullptr ? GameFlowState(controller) : 0;
  const bool paused = state == game_controller::kTitle || state == game_controller::kWatching;
  c->flags = static_cast<u8>((c->flags & ~kSkatePaused) | (paused ? kSkatePaused : 0));
  // While paused, or when the character is on no ride of type 3, the ride bit keeps its last
  // value. A pause during a ride takes 0x02 to 0x07 and holds it there, so no start or end of a
  // ride appears.
  if (!paused) {
    const u32 ride = tc::Word(qr::guest::ActiveCharacterAgent(), tc::kCharacterRide);
    if (ride != 0 && tc::RideType(ride) == kSkateRideState) {
      // A ride on a surface counts only while this controller holds a surface record too.
      const bool on = c->surface != 0 && tc::Byte(ride, kRideOnSurface) != 0;
      c->flags = static_cast<u8>((c->flags & ~kSkateRide) | (on ? kSkateRide : 0));
    }
  }
  // With a surface held, the contact sound may go on. Everything below serves the case without
  // one.
  if (c->surface != 0) return;
  auto* node = GuestPointer<InstanceNodeType0>(c->head.owner);
  // 0xFF means that no contact voice plays. Leaving here also leaves the ride bits as the code
  // above set them, since they are cleared only after a voice is stopped.
  if (node == nullptr || node->contact_voice == 0xFF) return;
  // Called through the node's class table, so the node's own class decides how the sound stops.
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kMotionStopped);
  c->flags &= static_cast<u8>(~(kSkateRide | kSkatePreviousRide));
}
QR_RETAIL_PORT(0x119748, SkateController_Frame);

void PlayCharacterSound(SkateController* c, u32 slot, f32 first, f32 second) {
  // The range test must come first, as it guards the array read beside it. 0xFFFF marks an empty
  // entry.
  if (slot >= kSkateSoundSlots || c->sound_ids[slot] == 0xFFFF) return;
  InstanceContext* owner = AgentContext(GuestPointer<InstanceNodeType0>(c->head.owner));
  // The place's position is brought up to date before it is read; without this the sound could
  // start where the owner used to be.
  SyncPlacePosition(owner->place);
  const Vector4 position = owner->place->position;
  // The last two arguments are swapped against this function's own order: `second`, the volume,
  // goes in before `first`, the pitch factor.
  PlaySound_(c->sound_ids[slot], 0, owner->chunk, &position,
             static_cast<s32>(GetListenerAcousticSetting()), -1, second, first);
}

// The empty operations keep one port per retail address.
void JointAimController_Start(NodeController* c) { EmptyOperation(c); }
QR_RETAIL_PORT(0x11DEB8, JointAimController_Start);
void JointAimController_Frame(NodeController* c, u32 pass) { EmptyFrame(c, pass); }
QR_RETAIL_PORT(0x11DEC0, JointAimController_Frame);
// The one restart here that does work. It detaches the aimer as Destroy does but leaves its table
// alone, because the controller lives on.
void JointAimController_Restart(JointAimController* c) { JointAimer_DetachFromModel(&c->aimer); }
QR_RETAIL_PORT(0x11DEC8, JointAimController_Restart);
void JointAimController_Stop(NodeController* c) { EmptyOperation(c); }
QR_RETAIL_PORT(0x11DEE8, JointAimController_Stop);
void MaskController_Restart(NodeController* c) { EmptyOperation(c); }
QR_RETAIL_PORT(0x1219C0, MaskController_Restart);
void SplineController_Start(NodeController* c) { EmptyOperation(c); }
QR_RETAIL_PORT(0x121F28, SplineController_Start);
void SplineController_Restart(NodeController* c) { EmptyOperation(c); }
QR_RETAIL_PORT(0x121F30, SplineController_Restart);
void SplineController_Stop(NodeController* c) { EmptyOperation(c); }
QR_RETAIL_PORT(0x121F38, SplineController_Stop);
void SkateController_Restart(NodeController* c) { EmptyOperation(c); }
QR_RETAIL_PORT(0x1222B0, SkateController_Restart);
void SkateController_Stop(NodeController* c) { EmptyOperation(c); }
QR_RETAIL_PORT(0x1222B8, SkateController_Stop);

const ClassTableSlot kJointAimControllerSlots[] = {
    QR_SLOT_METHOD(kNodeControllerDestroySlot, 0, &JointAimController_Destroy),
    QR_SLOT_METHOD(kNodeControllerStartSlot, 0, &JointAimController_Start),
    QR_SLOT_METHOD(kNodeControllerFrameSlot, 0, &JointAimController_Frame),
    QR_SLOT_METHOD(kNodeControllerRestartSlot, 0, &JointAimController_Restart),
    QR_SLOT_METHOD(kNodeControllerStopSlot, 0, &JointAimController_Stop),
};
QR_CLASS_TABLE(JointAimController, qr::guest::kJointAimControllerMethods, kJointAimControllerSlots);
// The only one of the four lists with a Describe slot; the others stop at the five common
// operations.
const ClassTableSlot kMaskControllerSlots[] = {
    QR_SLOT_METHOD(kNodeControllerDestroySlot, 0, &MaskController_Destroy),
    QR_SLOT_METHOD(kNodeControllerStartSlot, 0, &MaskController_Start),
    QR_SLOT_METHOD(kNodeControllerFrameSlot, 0, &MaskController_Frame),
    QR_SLOT_METHOD(kNodeControllerRestartSlot, 0, &MaskController_Restart),
    QR_SLOT_METHOD(kNodeControllerStopSlot, 0, &MaskController_Stop),
    QR_SLOT_METHOD(kNodeControllerDescribeSlot, 0, &MaskController_Describe),
};
// Registers the list at the guest address that the constructor writes into the head. The two must
// stay the same, or calls through a mask's head would miss these operations.
QR_CLASS_TABLE(MaskController, qr::guest::kMaskControllerMethods, kMaskControllerSlots);
const ClassTableSlot kSplineControllerSlots[] = {
    QR_SLOT_METHOD(kNodeControllerDestroySlot, 0, &SplineController_Destroy),
    QR_SLOT_METHOD(kNodeControllerStartSlot, 0, &SplineController_Start),
    QR_SLOT_METHOD(kNodeControllerFrameSlot, 0, &SplineController_Frame),
    QR_SLOT_METHOD(kNodeControllerRestartSlot, 0, &SplineController_Restart),
    QR_SLOT_METHOD(kNodeControllerStopSlot, 0, &SplineController_Stop),
};
QR_CLASS_TABLE(SplineController, qr::guest::kSplineControllerMethods, kSplineControllerSlots);
const ClassTableSlot kSkateControllerSlots[] = {
    QR_SLOT_METHOD(kNodeControllerDestroySlot, 0, &SkateController_Destroy),
    QR_SLOT_METHOD(kNodeControllerStartSlot, 0, &SkateController_Start),
    QR_SLOT_METHOD(kNodeControllerFrameSlot, 0, &SkateController_Frame),
    QR_SLOT_METHOD(kNodeControllerRestartSlot, 0, &SkateController_Restart),
    QR_SLOT_METHOD(kNodeControllerStopSlot, 0, &SkateController_Stop),
};
QR_CLASS_TABLE(SkateController, qr::guest::kSkateControllerMethods, kSkateControllerSlots);
