// The follow-camera commands. The node is found through the game controller's current character;
// the commands write its override fields directly (the rig reads them each frame).
#include "game/title/commands/follow_camera_commands.h"

#include "game/agents/instance_node.h"
#include "game/core/math/angles.h"
#include "game/flow/game_controller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/script/behaviour_runner.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"

namespace {

namespace cs = character_slots;

constexpr u32 kFollowCameraNodeClass = 22;
// Follow-camera node fields.
constexpr u32 kCameraInstanceRef = 32;  // reference of the instance with the camera's view node
constexpr u32 kRigTargetRef = 420;      // reference of the instance the follow camera looks at
constexpr u32 kOverrides = 1584;        // which of the script's values the rig uses
constexpr u32 kPairD = 1656;            // s32 x 2, 16-bit angle units
constexpr u32 kPairA = 1664;
constexpr u32 kPairC = 1672;
constexpr u32 kPairB = 1680;            // 2 words, as stored
constexpr u32 kRateCount = 1688;
constexpr u32 kRateAngle = 1696;
constexpr u32 kOverridePairA = 0x04, kOverridePairB = 0x08, kOverridePairC = 0x40, kOverridePairD = 0x80;
constexpr u32 kOverrideRateCount = 0x1000, kOverrideRateAngle = 0x8000;
constexpr u32 kModeMask = 7;
constexpr s32 kRadians = 0, kDegrees = 1;

template <typename T>
T& Field(GameNode* node, u32 offset) {
  return *GuestPointer<T>(GuestAddress(node) + offset);
}
InstanceContext* CurrentCharacter() {
  if (GameControllerRecord() == nullptr) return nullptr;
  return cs::CharacterInSlot((*cs::ModeWord() >> 8) & 15u);
}
s32 Angle(s32 kind, f32 value) {
  s32 units;
  FUN_0011bf10_n32(&units, kind, value);
  return units;
}
void SetAnglePair(GameNode* node, u32 offset, s32 kind, ScriptCommand* command) {
  Field<s32>(node, offset) = Angle(kind, Payload<f32>(command, 16));
  Field<s32>(node, offset + 4) = Angle(kind, Payload<f32>(command, 20));
}
void SetMode(ScriptCommand* command, u32 mode) {
  u32& word = Payload<u32>(command, 12);
  word = (word & ~kModeMask) | mode;
}

// The rig's target slot := `target` without the re-aim: nothing when it already names it.
void PointRigAt(InstanceContext* target) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  auto* holder = &Field<ReferenceRecord*>(node, kRigTargetRef);
  if (HolderTarget(holder) == target) return;
  RemoveReference(holder);
  *holder = target != nullptr ? AddReference(target) : nullptr;
}

}  // namespace

GameNode* CurrentFollowCameraNode() {
  InstanceContext* character = CurrentCharacter();
  return character != nullptr ? GetGameNode_(&character->nodes, kFollowCameraNodeClass) : nullptr;
}

void Cmd606_CameraFocusObject_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner, ExecutionState*) {
  PointRigAt(cs::AgentInstance(runner));
}

void Cmd607_CameraStopFocusObject_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  PointRigAt(CurrentCharacter());
}

void Cmd621_SetFocusToCameraTarget_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner, ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  auto* camera = static_cast<InstanceContext*>(HolderTarget(&Field<ReferenceRecord*>(node, kCameraInstanceRef)));
  auto* agent = reinterpret_cast<InstanceNodePrototype*>(runner->agent);
  agent->focus.instance = camera;
  if (camera != nullptr) agent->flags |= kAgentFocusInstance;
  agent->flags &= ~kAgentFocusPosition;
}

void Cmd628_SetCameraNodeValue_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*, ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  const u32 mode = Payload<u32>(command, 12) & kModeMask;
  if (mode == 0) {
    Field<u32>(node, kOverrides) |= kOverrideRateCount;
    Field<u32>(node, kRateCount) = Payload<u32>(command, 16);
  } else if (mode == 1) {
    Field<s32>(node, kRateAngle) = Angle(kRadians, Payload<f32>(command, 16));
    Field<u32>(node, kOverrides) |= kOverrideRateAngle;
  }
}
void Cmd628_SetCameraNodeValue_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 214) {
      Payload<u32>(command, 16) = t->value;
    } else if (IsKeyword(t, 277)) {
      SetMode(command, 0);
    } else if (IsKeyword(t, 278)) {
      SetMode(command, 1);
    }
  });
}

void Cmd629_SetCameraNodeValues_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*, ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  u32& overrides = Field<u32>(node, kOverrides);
  switch (Payload<u32>(command, 12) & kModeMask) {
    case 0:
      SetAnglePair(node, kPairA, kDegrees, command);
      overrides |= kOverridePairA;
      break;
    case 1:
      overrides |= kOverridePairB;
      Field<u32>(node, kPairB + 4) = Payload<u32>(command, 20);
      Field<u32>(node, kPairB) = Payload<u32>(command, 16);
      break;
    case 2:
      SetAnglePair(node, kPairC, kDegrees, command);
      overrides |= kOverridePairC;
      break;
    case 3:
      SetAnglePair(node, kPairD, kRadians, command);
      overrides |= kOverridePairD;
      break;
    default:  // bit 2 set: nothing
      break;
  }
}
void Cmd629_SetCameraNodeValues_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 217) {
      Payload<u32>(command, 16) = t->value;
    } else if (t->key == 218) {
      Payload<u32>(command, 20) = t->value;
    } else {
      for (u32 mode = 0; mode < 4; ++mode)
        if (IsKeyword(t, 279 + mode)) SetMode(command, mode);
    }
  });
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd606_CameraFocusObject, &Cmd606_CameraFocusObject_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd607_CameraStopFocusObject, &Cmd607_CameraStopFocusObject_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd621_SetFocusToCameraTarget, &Cmd621_SetFocusToCameraTarget_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd628_SetCameraNodeValue, &Cmd628_SetCameraNodeValue_Execute,
                             &Cmd628_SetCameraNodeValue_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd629_SetCameraNodeValues, &Cmd629_SetCameraNodeValues_Execute,
                             &Cmd629_SetCameraNodeValues_ParseTokens);
