// The camera view (lens) node: runs the camera's rigs and writes their view into the camera.
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_rig.h"
#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/world/chunk_link.h"
#include "game/platform/ports.h"

namespace {

// One full turn is 65536 angle units, so these factors are 2π/65536 and its inverse: 16384 units
// are about 1.5708 radians.
constexpr f32 kUnitsToRadians = 9.58738e-5f;
constexpr f32 kRadiansToUnits = 10430.378f;
constexpr u32 kCurveMask = 7u << kLensCurveShift;

u32 Curve(const CameraViewNode* node) { return (node->flags >> kLensCurveShift) & 7u; }

void DestroyRig(CameraRig* rig) { RigDestroy(rig, 3); }

// The blend ends: an owned active rig goes, the next rig becomes the active one and its ownership
// moves with it.
void EndBlend(CameraViewNode* node) {
  // The old active rig has to go before the pointer is overwritten, and only an owned one is
  // destroyed; a rig the lens doesn't own is just forgotten.
  if ((node->flags & kLensOwnsActive) != 0 && node->active != nullptr) DestroyRig(node->active);
  node->active = node->next;
  node->next = nullptr;
  node->blend_start = 0;
  // The shift by one hands ownership over only while kLensOwnsNext is the bit directly above
  // kLensOwnsActive. The next bit itself stays set, which has no effect while next is null,
  // because each release tests the pointer too.
  node->flags = (node->flags & ~kLensOwnsActive) | ((node->flags & kLensOwnsNext) >> 1);
}

// Accepts null, so callers can pass either rig pointer without testing it first.
void StartRig(CameraViewNode* node, CameraRig* rig) {
  if (rig != nullptr) RigStart(rig, node->base.owner);
}

void ReleaseLensMessage(GameNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }

}  // namespace

// Builds the node in place on the caller's memory. The lens table is written after InitGameNode_
// so that it is the one that stays, and the starting flags own neither rig.
CameraViewNode* InitCameraViewNode(void* memory) {
  auto* node = static_cast<CameraViewNode*>(memory);
  InitGameNode_(&node->base);
  node->base.table = qr::guest::kCameraLensNodeMethods;
  node->flags = kLensChanged;
  node->field_of_view = kDefaultFieldOfView;
  node->aspect = Platform::Graphics::IsPalDisplay() ? 1.0f : 0.96f;
  node->near_distance = 0.1f;
  node->far_distance = 1500.0f;
  node->active = nullptr;
  node->next = nullptr;
  node->blend_start = 0;
  node->blend_ticks = 0;
  return node;
}

// Destroys only the rigs whose ownership bit is set and clears both pointers before the base node
// is torn down with the caller's flags.
void DestroyCameraLensNode(CameraViewNode* node, u32 flags) {
  node->base.table = qr::guest::kCameraLensNodeMethods;
  if ((node->flags & kLensOwnsActive) != 0 && node->active != nullptr) {
    DestroyRig(node->active);
    node->flags &= ~kLensOwnsActive;
  }
  node->active = nullptr;
  if ((node->flags & kLensOwnsNext) != 0 && node->next != nullptr) {
    DestroyRig(node->next);
    node->flags &= ~kLensOwnsNext;
  }
  node->next = nullptr;
  DestroyNode_(&node->base, flags);
}

// Writes the current view into the matrix and returns the field of view in angle units. The next
// rig is evaluated first, then the active one, and the two are mixed only while t lies strictly
// between 0 and 1. The active rig must not be null; UpdateCameraLensNode tests that before
// calling.
s32 CameraLensBlend(CameraViewNode* node, const TimeClock* clock, Matrix4x4* matrix) {
  f32 t = 0.0f;
  s32 next_view = 0;
  Vector4 next_orientation{}, next_position{};
  if (node->next != nullptr) {
    const s32 now = clock->time;
    s32 elapsed = 0;
    // A start of 0 means the blend is still waiting for its first update, which stamps the time
    // here. BlendTo therefore needs no clock, and that first update has t = 0 and shows the active
    // rig alone.
    if (node->blend_start == 0) {
      node->blend_start = now;
    } else {
      elapsed = now - node->blend_start;
    }
    // A blend of zero or fewer ticks fails this test at once and ends on its first update, which
    // also keeps the division below from a zero divisor.
    if (elapsed < node->blend_ticks) {
      RigUpdate(node->next, clock);
      next_view = CameraRigGetView(node->next, matrix, &next_orientation, &next_position);
      const f32 k = qr::guest::TimeToTicks();
      // The factor k stands in both terms, so t is elapsed over blend_ticks: 30 of 120 gives 0.25.
      // Curve 2 eases both ends and turns that into 0.1875 - 0.03125 = 0.15625.
      t = (static_cast<f32>(elapsed) * k) / (static_cast<f32>(node->blend_ticks) * k);
      if (Curve(node) == 2) t = 3.0f * t * t - 2.0f * t * t * t;
    } else {
      // Ending the blend before the active rig is updated makes the incoming rig the one evaluated
      // below, so it is still updated once in this pass; t = 1 then skips the mix.
      EndBlend(node);
      t = 1.0f;
    }
  }
  RigUpdate(node->active, clock);
  Vector4 orientation, position;
  s32 view = CameraRigGetView(node->active, matrix, &orientation, &position);
  if (t > 0.0f && t < 1.0f) {
    Vector4 mixed;
    FUN_00187890_n32(&mixed, &orientation, &next_orientation, t);
    orientation = mixed;
    // The angles are mixed in radians and turned back into units: 8192 and 16384 at t = 0.5 give
    // about 12288.
    const f32 a = static_cast<f32>(view) * kUnitsToRadians;
    const f32 b = static_cast<f32>(next_view) * kUnitsToRadians;
    view = FloatToInt(((1.0f - t) * a + t * b) * kRadiansToUnits);
    position.x += t * (next_position.x - position.x);
    position.y += t * (next_position.y - position.y);
    position.z += t * (next_position.z - position.z);
    position.w = 1.0f;
  }
  Rotate_(matrix, &orientation);
  // The translation row is written after Rotate_, so it holds this position whatever Rotate_
  // leaves there.
  matrix->m[12] = position.x;
  matrix->m[13] = position.y;
  matrix->m[14] = position.z;
  matrix->m[15] = position.w;
  return view;
}

// The rig work is skipped when bit 0 of the clock's flags is clear, but UpdateNode runs either
// way.
s32 UpdateCameraLensNode(CameraViewNode* node, TimeClock* clock) {
  InstanceContext* camera = node->base.owner;
  // A node without a rig (or not yet on an instance) has nothing to show.
  if ((clock->flags & 1u) != 0 && node->active != nullptr && camera != nullptr &&
      camera->place != nullptr) {
    ObjectPlace* place = camera->place;
    RotateAndTranslate(place);
    // The blend works on a copy taken after RotateAndTranslate; the place receives the result only
    // through SetPlaceMatrix.
    Matrix4x4 m = place->matrix;
    node->field_of_view = CameraLensBlend(node, clock, &m);
    node->flags |= kLensChanged;
    SetPlaceMatrix(place, &m);
    CreateContextRef(camera);
  }
  return UpdateNode(&node->base, clock);
}

namespace {

// No blend pending: the next rig goes (destroyed when the lens owns it).
void DropNextRig(CameraViewNode* node) {
  // Clearing blend_start along with the rig matters: a leftover value would make the next BlendTo
  // take the lens for one in mid-blend.
  if ((node->flags & kLensOwnsNext) != 0 && node->next != nullptr) DestroyRig(node->next);
  node->flags &= ~kLensOwnsNext;
  node->next = nullptr;
  node->blend_start = 0;
}

}  // namespace

// Cuts to a rig without blending and cancels a pending blend, even when the rig is already active.
// A newly set rig is not owned by the lens, while setting the same rig again keeps its ownership
// bit. Null leaves the lens without a rig, and updates then skip the view.
CameraRig* CameraLensNodeSetRig(CameraViewNode* node, CameraRig* rig, u32 start) {
  if (rig != node->active) {
    if ((node->flags & kLensOwnsActive) != 0 && node->active != nullptr) DestroyRig(node->active);
    node->active = rig;
    node->flags &= ~kLensOwnsActive;
  }
  DropNextRig(node);
  if (start != 0) StartRig(node, rig);
  return node->active;
}

// Returns the rig being blended to, or null when the lens had no active rig, in which case the
// given rig becomes active at once with no blend.
CameraRig* CameraLensNodeBlendTo(CameraViewNode* node, CameraRig* rig, s32 ticks, u32 curve) {
  if (node->active != nullptr) {
    if (node->blend_start != 0) {
      // A running blend is completed first, so the new one starts from the rig that was coming in
      // and not from the one going out.
      EndBlend(node);
    } else if (rig == node->active) {
      return node->next;
    }
    node->blend_ticks = ticks;
    node->blend_start = 0;
    node->next = rig;
    // The old curve bits are cleared before the new ones are added, and the mask keeps a large
    // curve value out of the neighbouring flags: 10 is stored as 2.
    node->flags = (node->flags & ~(kLensOwnsNext | kCurveMask)) | (curve & 7u) << kLensCurveShift;
    StartRig(node, rig);
    return node->next;
  }
  if (rig != nullptr) {
    node->active = rig;
    node->flags &= ~kLensOwnsActive;
  }
  DropNextRig(node);
  StartRig(node, rig);
  return node->next;
}
QR_RETAIL_PORT(0x00270918, CameraLensNodeBlendTo);  // also known as `CameraLensNode::BlendTo`

// Restarts both rigs but leaves blend_start alone, so a running blend keeps its timing.
void RestartCameraLensNode(CameraViewNode* node, TimeClock* clock, s32) {
  StartRig(node, node->active);
  StartRig(node, node->next);
  node->base.stamp = static_cast<u32>(clock->time);
}

bool CameraLensNodeRelocate(CameraViewNode* node, u32 argument, LinkView* link) {
  if ((link->flags & kLinkViewPassesAttached) == 0) return false;
  bool result = true;
  // RigRelocate stands left of the &&, so the next rig is relocated even when the active one
  // answered false. A lens with no rigs answers true.
  if (node->active != nullptr) result = RigRelocate(node->active, argument, link) && result;
  if (node->next != nullptr) result = RigRelocate(node->next, argument, link) && result;
  return result;
}

u32 CameraLensNodeType(CameraViewNode*) { return kLensNodeTypeId; }
u32 CameraLensNodeClass(CameraViewNode*) { return kLensNodeClass; }

namespace {
const ClassTableSlot kCameraLensNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &ReleaseLensMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyCameraLensNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &SetContextIfNone),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &CameraLensNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &RestartCameraLensNode),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &UpdateCameraLensNode),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
    QR_SLOT_METHOD(lens_node_slot::kType, 0, &CameraLensNodeType),
    QR_SLOT_METHOD(lens_node_slot::kRelocate, 0, &CameraLensNodeRelocate),
};
}  // namespace
QR_CLASS_TABLE(CameraLensNode, qr::guest::kCameraLensNodeMethods, kCameraLensNodeSlots);

QR_RETAIL_PORT(0x0027C0E0, CameraLensNodeSetRig);
