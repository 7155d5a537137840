/*
 * Keeps two snapshots of an instance's matrix, one frame apart, and derives its velocity from
 * them. The update normally moves the current snapshot to the start one, takes a new current one
 * and stores the frame's length. Until a first capture has been made, the getters make one
 * themselves, so they can be called before any update. A capture sets both snapshots alike, which
 * gives a velocity of zero.
 */
#include "game/instances/movement_node.h"

#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"

namespace {

constexpr gm::FloatConstant kSixtieth{0x3C888889u};  // 1/60

// The instance's matrix, brought up to date.
const Matrix4x4* InstanceMatrix(MovementNode* node) {
  // Null when the node has no owner or the owner has no place; callers then leave their matrix
  // unchanged.
  InstanceContext* c = node->base.owner;
  if (c == nullptr || c->place == nullptr) return nullptr;
  // The matrix is rebuilt from the place before it is handed out, since the stored one may lag
  // behind.
  RotateAndTranslate(c->place);
  return &c->place->matrix;
}

void CaptureIfNeeded(MovementNode* node) {
  if ((node->flags & kMovementCaptured) == 0) CaptureMovementNodeTransform(node);
}

}  // namespace

MovementNode* InitMovementNode(MovementNode* node) {
  InitGameNode_(&node->base);
  node->base.table = qr::guest::kMovementNodeMethods;
  node->step = 0.0f;
  // With Captured clear, the first getter or update fills the matrices, which are not initialised
  // here.
  node->flags = (node->flags | 1u) & ~kMovementCaptured;
  return node;
}

void DestroyMovementNode(MovementNode* node, u32 flag) {
  node->base.table = qr::guest::kMovementNodeMethods;
  DestroyNode_(&node->base, flag);
}

void CaptureMovementNodeTransform(MovementNode* node) {
  // A capture has no measured frame behind it, so a nominal step stands in and keeps the later
  // division finite.
  node->step = kSixtieth;
  // A node without an instance keeps its matrices; nothing else can be captured.
  if (const Matrix4x4* m = InstanceMatrix(node)) gm::CopyMatrix(&node->start, m);
  if (const Matrix4x4* m = InstanceMatrix(node)) gm::CopyMatrix(&node->current, m);
  node->flags |= kMovementCaptured;
}

Matrix4x4* GetStartMatrix(MovementNode* node) {
  CaptureIfNeeded(node);
  return &node->start;
}

Matrix4x4* GetCurrentMatrix(MovementNode* node) {
  CaptureIfNeeded(node);
  return &node->current;
}

f32 GetStep(MovementNode* node) {
  CaptureIfNeeded(node);
  return node->step;
}

// Works on the translation row, elements 12 to 14: x going from 2.0 to 2.5 over a step of 1/60
// gives 0.5 * 60 = 30 units a second.
void GetMovementNodeDelta(MovementNode* node, Vector4* out) {
  CaptureIfNeeded(node);
  const f32* now = &node->current.m[12];
  const f32* then = &node->start.m[12];
  *out = Vector4{now[0], now[1], now[2], now[3]};
  // A frame of no time has no velocity (the reciprocal of 0 would make infinities).
  if (node->step == 0.0f) {
    out->x = out->y = out->z = 0.0f;
    return;
  }
  const f32 r = 1.0f / node->step;
  out->x = (out->x - then[0]) * r;
  out->y = (out->y - then[1]) * r;
  out->z = (out->z - then[2]) * r;
}

s32 UpdateMovementNode(MovementNode* node, TimeClock* clock) {
  // A stopped clock captures afresh on each update, so the instance reads as standing still even
  // if it was moved meanwhile.
  if ((clock->flags & kClockRunning) == 0 || (node->flags & kMovementCaptured) == 0) {
    CaptureMovementNodeTransform(node);
  } else {
    // Must come before the new matrix is taken, or the previous position would be lost and both
    // snapshots would match.
    gm::CopyMatrix(&node->start, &node->current);
    // If the instance is gone, current stays equal to start and the velocity is zero.
    if (const Matrix4x4* m = InstanceMatrix(node)) gm::CopyMatrix(&node->current, m);
    // A running clock with a delta of 0 stores 0 here, the case GetMovementNodeDelta tests for
    // before dividing.
    node->step = static_cast<f32>(clock->delta) * qr::guest::TimeToTicks();
  }
  return UpdateNode(&node->base, clock);
}

u32 MovementNodeClass(MovementNode*) { return kMovementNodeClass; }
s32 MovementNodeTypeCode(MovementNode*) { return kMovementNodeTypeCode; }

namespace {
const ClassTableSlot kMovementNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyMovementNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &SetContextIfNone),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &MovementNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &NodeIgnoresRestart),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &UpdateMovementNode),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
};
}  // namespace
QR_CLASS_TABLE(MovementNode, qr::guest::kMovementNodeMethods, kMovementNodeSlots);

QR_RETAIL_PORT(0x00192AF0, GetStartMatrix);
QR_RETAIL_PORT(0x00192B38, GetCurrentMatrix);
QR_RETAIL_PORT(0x00192B80, GetStep);
