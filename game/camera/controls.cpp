// The controls node's frame (node class 11, game/character/controls_node.h) and the pad controls:
// the movement stick turned into a move relative to the camera or the chunk's frame, then into the
// character's input fields; the digital actions copied; the follow camera's pad read. A character
// driven by the game flow takes its input from its own movement.
#include "game/camera/controls.h"
#include "game/camera/follow_node.h"
#include "game/camera/camera_tuning.h"
#include "game/character/character_shared.h"
#include "game/character/controls_node.h"
#include "game/core/class_table.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kInstanceNodeSlot = 1;  // its vector at +192 is the last step
constexpr f32 kNoInput = 5e-5f;
// The square of kNoInput, because it is compared with squared lengths.
constexpr f32 kNoLength = 2.5e-9f;

// The character an instance's agent node holds (its word +24), or null.
PlayableCharacterContext* CharacterOf(InstanceContext* character) {
  return CharacterAgentOf(character);
}
bool Masked(u32 mask, u32 bit) { return (mask & bit) != 0; }

// Drops the row's height and rescales the rest to length 1: (3, 5, 4) becomes (0.6, 0, 0.8). A row
// that is almost vertical has no level direction and gives a zero vector instead of a division by
// nearly nothing.
Vector4 Flat(const f32* row) {
  Vector4 v{row[0], 0.0f, row[2], 1.0f};
  const f32 q = v.x * v.x + v.z * v.z;
  if (!(q > kNoLength)) return Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const f32 k = 1.0f / gm::Sqrt(q);
  return Vector4{v.x * k, 0.0f, v.z * k, 1.0f};
}
Vector4 Normalised(const Vector4& v) {
  const f32 q = gm::LengthSquared3(&v);
  if (!(q > kNoLength)) return Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const f32 k = 1.0f / gm::Sqrt(q);
  return Vector4{v.x * k, v.y * k, v.z * k, 1.0f};
}

// The quaternion of the rotation whose rows are (U x d, U, d).
Vector4 FrameTurn(const Vector4& up, const Vector4& d) {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  const Vector4 right = gm::Cross3(up, d, 1.0f);
  const Vector4 rows[3] = {right, up, d};
  for (u32 r = 0; r < 3; ++r) {
    m.m[4 * r] = rows[r].x;
    m.m[4 * r + 1] = rows[r].y;
    m.m[4 * r + 2] = rows[r].z;
  }
  Vector4 q;
  GetRotationVec_(&q, &m);
  return q;
}

// RotateAndTranslate runs on the placement before it is handed out, so callers should fetch it
// here rather than read the matrix from the instance directly. Null covers both a missing instance
// and a missing placement.
ObjectPlace* PlaceOf(InstanceContext* c) {
  if (c == nullptr || c->place == nullptr) return nullptr;
  RotateAndTranslate(c->place);
  return c->place;
}

FollowNode* FollowNodeOf(InstanceContext* c) {
  return c != nullptr ? reinterpret_cast<FollowNode*>(GetGameNode_(&c->nodes, kFollowNodeClass))
                      : nullptr;
}
// A character without a follow node counts as not locked.
bool CameraLocked(InstanceContext* c) {
  const FollowNode* f = FollowNodeOf(c);
  return f != nullptr && (f->camera.options & follow_option::kLocked) != 0;
}

// Takes a guest address, with 0 meaning no handler. The call goes through the handler's own class
// table, so it works for whichever kind of handler is installed.
void DeleteHandler(u32 handler) {
  if (handler != 0) {
    CallClassTableAt(GuestPointer<void>(handler), ControlsHandler::kTableWord,
                     controls_handler_slot::kDestroy, 3u);
  }
}

// All three handler tables in this file use this destructor. It puts the base class table back
// first, then hands the flags on to the bindings.
void DestroyHandler(ControlsHandler* c, u32 flags) {
  c->table = qr::guest::kControlsHandlerMethods;
  ButtonBindings::Destroy(&c->bindings, flags);
}
// Update of the plain handler: it moves nothing, though ControlsNodeUpdate still reads the action
// buttons through its bindings.
void HandlerDoesNothing(ControlsHandler*, const TimeClock*, const GamePad*, InstanceContext*) {}
QR_RETAIL_PORT(0x0017B330, ReplaceControlsHandler);

}  // namespace

// Despite its name, `table` is the guest address of the new handler, which the node owns from here
// on and deletes later. The old handler is gone before the address is stored, so the two must be
// different objects. Passing 0 returns the node to its embedded controls.
void ReplaceControlsHandler(GameNode* controls, u32 table) {
  auto* node = reinterpret_cast<ControlsNode*>(controls);
  DeleteHandler(node->handler);
  node->handler = table;
}

// Builds one frame facing `direction` and one facing `forward`, both about the same up axis, and
// combines the first with the inverse of the second. What remains is the turn from forward to
// direction; when the two agree it is the identity.
Vector4 ControlsTurnToward(const Vector4* direction, const Vector4* up, const Vector4* forward) {
  const Vector4 q1 = FrameTurn(*up, Normalised(*direction));
  Vector4 q2 = FrameTurn(*up, Normalised(*forward));
  InvertRotation(&q2);
  Vector4 r;
  RotateVecByVec(&r, &q1, &q2);
  return r;
}

// Writes the move and turn into the input fields, skipping each field whose mask bit is set so
// that a value placed there by other code survives. The move is cut to length 1 but never
// stretched: length 2 is halved, length 0.5 stays.
void ControlsGiveTurn(const Vector4* turn, const Vector4* move, CharacterInput* input) {
  const f32 a = gm::Sqrt(gm::LengthSquared3(move));
  Vector4 q = *turn, axis{};
  s32 angle = 0;
  FUN_001872e0(&q, &axis, &angle, 0);
  const u32 mask = input->mask;
  const f32 k = a > 1.0f ? 1.0f / a : 1.0f;
  if (!Masked(mask, kInputMoveX)) input->move_x = move->x * k;
  if (!Masked(mask, kInputMoveZ)) input->move_z = move->z * k;
  if (!Masked(mask, kInputTurn)) {
    // An angle word of 16384 gives 16384 * 9.58738e-5 = 1.5708 radians, and dividing by pi makes
    // it 0.5, so a half turn is 1. The angle carries no side by itself; an axis pointing down
    // makes it negative.
    f32 t = static_cast<f32>(angle) * 9.58738e-5f / gm::kPi;
    if (axis.y < 0.0f) t = -t;
    input->turn = t;
  }
}

void ControlsMove(InstanceContext* character, PlayableCharacterContext* agent,
                  const Vector4* direction, f32 magnitude) {
  ObjectPlace* place = PlaceOf(character);
  if (place == nullptr) return;
  const Matrix4x4& m = place->matrix;
  const Vector4 up{m.m[4], m.m[5], m.m[6], 1.0f};
  const Vector4 forward{m.m[8], m.m[9], m.m[10], 1.0f};
  // `r` is the turn still to be made, while `p` below is the character's present orientation with
  // that turn added. The input fields receive `r`, and the world move is taken from `p`.
  const Vector4 r = ControlsTurnToward(direction, &up, &forward);
  Vector4 q, p;
  GetRotationVec_(&q, &m);
  RotateVecByVec(&p, &q, &r);
  const f32 k = FUN_0011c028_n32(&p, 0.0f, gm::kLengthEps);
  p = Vector4{p.x * k, p.y * k, p.z * k, p.w * k};
  Matrix4x4 turn;
  InitIdentityMatrix(&turn);
  Rotate_(&turn, &p);
  // The forward row of the turned frame, scaled by the magnitude, is the move in world space.
  const Vector4 move{turn.m[8] * magnitude, turn.m[9] * magnitude, turn.m[10] * magnitude, 1.0f};
  ControlsGiveTurn(&r, &move, &agent->input);
  // The agent keeps the move at full length; only the copy in the input fields is cut to 1.
  agent->move = move;
}

Vector4 ControlsStickInWorld(const ObjectPlace* place, const f32* rotation, const Vector4* v) {
  const Vector4 up{place->matrix.m[4], place->matrix.m[5], place->matrix.m[6], 1.0f};
  const Vector4 t{v->x * rotation[0] + v->y * rotation[4] + v->z * rotation[8],
                  v->x * rotation[1] + v->y * rotation[5] + v->z * rotation[9],
                  v->x * rotation[2] + v->y * rotation[6] + v->z * rotation[10], 1.0f};
  const f32 length = gm::Sqrt(gm::LengthSquared3(v));
  // The length divides the vector below, so a zero stick has to leave here.
  if (!(length > 0.0f)) return Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 unit{t.x / length, t.y / length, t.z / length, 1.0f};
  // The double cross product removes the part along `up`: with up (0, 1, 0), (0.6, 0.8, 0) becomes
  // (0.6, 0, 0). The result can be shorter than the stick, which does not slow the character
  // because ControlsMove rescales the direction and takes its magnitude separately.
  const Vector4 w = gm::Cross3(gm::Cross3(up, unit, 1.0f), up, 1.0f);
  return Vector4{w.x * length, w.y * length, w.z * length, 1.0f};
}

void ControlsMoveBy(const Vector4* velocity, InstanceContext* character,
                    PlayableCharacterContext* agent) {
  const Vector4& v = *velocity;
  // Standing still clears only the agent's move; the input fields keep their last values.
  if (gm::Abs(v.x) <= kNoInput && gm::Abs(v.y) <= kNoInput && gm::Abs(v.z) <= kNoInput) {
    agent->move = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  const f32 magnitude = gm::Sqrt(gm::LengthSquared3(&v));
  const Vector4 direction = Normalised(v);
  ControlsMove(character, agent, &direction, magnitude);
}

void ControlsReadButtons(ControlsHandler* c, const GamePad* pad, InstanceContext* character,
                         CharacterInput* input) {
  // While the camera is locked the actions are not read, so the input keeps what it held.
  if (CameraLocked(character)) return;
  ReadActionInputs(&c->bindings, pad, input);
}

void VehicleControlsFrame(VehicleControls* v, const TimeClock*, const GamePad* pad,
                          InstanceContext* character) {
  PlayableCharacterContext* agent = CharacterOf(character);
  if (agent == nullptr) return;
  CharacterInput* input = &agent->input;
  const ButtonBindings* b = &v->base.bindings;
  const f32 s = ButtonBindings::AxisValue(b, pad, 0), t = ButtonBindings::AxisValue(b, pad, 1);
  const f32 d0 = ButtonBindings::Pressure(b, pad, 0), d2 = ButtonBindings::Pressure(b, pad, 2),
            d1 = ButtonBindings::Pressure(b, pad, 1);
  const u32 m = input->mask;
  // The tests below use the old mask `m`, not the cleared one, so an action masked now is still
  // protected in this frame and can be written in the next.
  input->mask = m & ~(kInputAction0 | kInputAction1 | kInputAction2);  // they last one frame
  if (!Masked(m, kInputAction2)) input->action[2] = d2;
  if (!Masked(m, kInputAction1)) input->action[1] = d1;
  if (!Masked(m, kInputAction0)) input->action[0] = v->ride != 0 ? t : d0;
  // While `ride` is set, the second axis has already gone into action 0 and must not drive the
  // move as well.
  const f32 f = s, h = v->ride != 0 ? 0.0f : t;
  if (f == 0.0f && h == 0.0f) return;
  // The camera's frame: without an anchor there is none and the move keeps its values.
  const FollowNode* follow = FollowNodeOf(character);
  const ObjectPlace* place = follow != nullptr ? PlaceOf(FollowNodeAnchor(follow)) : nullptr;
  if (place == nullptr) return;
  const Vector4 x = Flat(&place->matrix.m[0]), z = Flat(&place->matrix.m[8]);
  // Both axes are levelled first, so a camera looking down does not shorten the move. Full
  // deflection on both gives length 1.414, which is cut back to about 0.707 along each axis.
  f32 mx = f * x.x + h * z.x, mz = f * x.z + h * z.z;
  const f32 length = gm::Sqrt(mx * mx + mz * mz);
  if (length > 1.0f) {
    mx /= length;
    mz /= length;
  }
  // The move bits were not cleared above, so a masked move stays masked until something else
  // resets it.
  const u32 stored = input->mask;
  if (!Masked(stored, kInputMoveX)) input->move_x = mx;
  if (!Masked(stored, kInputMoveZ)) input->move_z = mz;
}

void CharacterControlsFrame(ControlsHandler* c, const TimeClock*, const GamePad* pad,
                            InstanceContext* character) {
  if (CameraLocked(character)) return;
  PlayableCharacterContext* agent = CharacterOf(character);
  if (agent == nullptr) return;
  const Vector4 s{ButtonBindings::AxisValue(&c->bindings, pad, 0), 0.0f,
                  ButtonBindings::AxisValue(&c->bindings, pad, 1), 1.0f};
  // Each axis is tested by itself. A resting stick must still write a zero move, or the agent
  // would keep the last one.
  if (gm::Abs(s.x) <= kNoInput && gm::Abs(s.z) <= kNoInput) {
    agent->move = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  // Without a placement or a chunk record the frame is missing: no move.
  const ObjectPlace* place = PlaceOf(character);
  const ChunkData* chunk = character->chunk;
  if (place == nullptr || chunk == nullptr) return;
  const f32 d = gm::Sqrt(s.x * s.x + s.z * s.z);
  // The stick is turned by the chunk's matrix here, not by the camera's as in
  // VehicleControlsFrame, and then laid into the plane across the character's up axis.
  const Vector4 w = ControlsStickInWorld(place, chunk->matrix.m, &s);
  // StickInWorld's length is the whole stick's, here the flat one's (the same: y is 0).
  ControlsMove(character, agent, &w, d);
}

// The axes go in unchanged, one as forward move and one as turn, with no camera or chunk frame.
// The sideways move and the agent's own move are left alone.
void StickControlsFrame(ControlsHandler* c, const TimeClock*, const GamePad* pad,
                        InstanceContext* character) {
  PlayableCharacterContext* agent = CharacterOf(character);
  if (agent == nullptr) return;
  CharacterInput* input = &agent->input;
  const u32 mask = input->mask;
  if (!Masked(mask, kInputMoveZ)) input->move_z = ButtonBindings::AxisValue(&c->bindings, pad, 1);
  if (!Masked(mask, kInputTurn)) input->turn = ButtonBindings::AxisValue(&c->bindings, pad, 0);
}

// A held node feeds the character's own movement back as input and does not touch the pad;
// otherwise the installed handler, or the embedded one, reads it. Without bit 0 of the event flags
// or without an agent, only the base node update runs.
s32 ControlsNodeUpdate(ControlsNode* node, TimeClock* event) {
  InstanceContext* character = node->base.owner;
  PlayableCharacterContext* agent = CharacterOf(character);
  if ((event->flags & 1u) != 0 && agent != nullptr) {
    if ((node->flags & kControlsNodeHeld) != 0) {
      const f32 dt = static_cast<f32>(event->delta) * qr::guest::TimeToTicks();
      GameNode* movement = GetGameNode_(&character->nodes, kInstanceNodeSlot);
      // A zero time step would divide by zero. A step of 0.1 over 0.02 gives a speed of 5.
      if (movement != nullptr && dt > 0.0f) {
        const Vector4& m = *reinterpret_cast<const Vector4*>(reinterpret_cast<u8*>(movement) + 192);
        const Vector4 v{m.x / dt, m.y / dt, m.z / dt, 1.0f};
        ControlsMoveBy(&v, character, agent);
      }
    } else if (node->pad != 0) {
      auto* pad = GuestPointer<const GamePad>(node->pad);
      ControlsHandler* b =
          node->handler != 0 ? GuestPointer<ControlsHandler>(node->handler) : &node->controls;
      // The handler's move comes first, then the actions, then the follow camera; the camera is
      // given the pad even when its lock stops the other two.
      CallClassTableAt(b, ControlsHandler::kTableWord, controls_handler_slot::kUpdate,
                       static_cast<const TimeClock*>(event), pad, character);
      ControlsReadButtons(b, pad, character, &agent->input);
      if (FollowNode* follow = FollowNodeOf(character)) FollowCameraReadPad(&follow->camera, pad);
    }
  }
  return UpdateNode(&node->base, event);
}

// Installed as the node's restart: it drops a replacement handler, so the embedded controls are
// used again, and ends the held state. The pad stays assigned.
void ControlsNodeStep(ControlsNode* node, TimeClock*, s32) {
  DeleteHandler(node->handler);
  node->handler = 0;
  node->flags &= ~kControlsNodeHeld;
}

void DestroyControlsNode(ControlsNode* node, u32 flags) {
  DeleteHandler(node->handler);
  node->handler = 0;
  // The embedded handler gets 2, without the bit 0 that DeleteHandler passes, since its storage is
  // part of the node. The base node is destroyed last, with the caller's flags, after everything
  // that still reads the node.
  DestroyHandler(&node->controls, 2);
  DestroyNode_(&node->base, flags);
}

namespace {
u32 ControlsNodeClass(ControlsNode*) { return 11; }
// The controls act on no message, but the reference in `holder` still has to be released.
void ReleaseControlsMessage(ControlsNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }

const ClassTableSlot kControlsNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &ReleaseControlsMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyControlsNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &SetContextIfNone),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &ControlsNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &ControlsNodeStep),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &ControlsNodeUpdate),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
};
const ClassTableSlot kControlsHandlerSlots[] = {
    QR_SLOT_METHOD(controls_handler_slot::kDestroy, 0, &DestroyHandler),
    QR_SLOT_METHOD(controls_handler_slot::kUpdate, 0, &HandlerDoesNothing),
};
const ClassTableSlot kCharacterControlsSlots[] = {
    QR_SLOT_METHOD(controls_handler_slot::kDestroy, 0, &DestroyHandler),
    QR_SLOT_METHOD(controls_handler_slot::kUpdate, 0, &CharacterControlsFrame),
};
// DestroyHandler receives a VehicleControls as a plain ControlsHandler, so `base` must stay at its
// start.
const ClassTableSlot kVehicleControlsSlots[] = {
    QR_SLOT_METHOD(controls_handler_slot::kDestroy, 0, &DestroyHandler),
    QR_SLOT_METHOD(controls_handler_slot::kUpdate, 0, &VehicleControlsFrame),
};
}  // namespace
QR_CLASS_TABLE(ControlsNode, qr::guest::kControlsNodeMethods, kControlsNodeSlots);
QR_CLASS_TABLE(ControlsHandler, qr::guest::kControlsHandlerMethods, kControlsHandlerSlots);
QR_CLASS_TABLE(CharacterControls, qr::guest::kCharacterControlsMethods, kCharacterControlsSlots);
QR_CLASS_TABLE(VehicleControls, qr::guest::kVehicleControlsMethods, kVehicleControlsSlots);
