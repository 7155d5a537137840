// The follow-camera commands. The node is found through the game controller's current character;
// the commands write its override fields directly (the rig reads them each frame).
#include "game/title/commands/follow_camera_commands.h"

#include "game/camera/camera_subtypes.h"
#include "game/camera/follow_camera_rig.h"
#include "game/camera/follow_node.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/angles.h"
#include "game/flow/game_controller.h"
#include "game/instances/game_node.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/reference.h"
#include "game/script/behaviour_runner.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"

namespace {

namespace cs = character_slots;

// The offsets below count bytes from the start of the node, not from the rig, so the rig's follow
// target at 304 lies 224 bytes into the rig at 80. Field reads each one raw, so the type named at
// the call has to match the width of what is stored there.
constexpr u32 kFollowCameraNodeClass = 22;
// Follow-camera node fields.
constexpr u32 kCameraInstanceRef = 32;  // reference of the instance with the camera's view node
// SaveCameraParams and 623 read only the first byte of this word, while RestoreCameraParams
// rewrites it as a whole u32.
constexpr u32 kOptions = 48;            // option word; bit 7 set: 623 leaves the target alone
constexpr u32 kRig = 80;                // FollowCameraRig
constexpr u32 kRigFollowTarget = 304;   // the rig's FollowCameraTarget
constexpr u32 kTargetFlags = 416;       // its flags; bit 20 the character's own cameras
constexpr u32 kRigTargetRef = 420;      // reference of the instance the follow camera looks at
constexpr u32 kTargetWord = 688;
constexpr u32 kRigPositioner = 832;     // the rig's FollowCameraPositioner
constexpr u32 kPositionerFlags = 896;   // u64; bit 11 the character's own cameras
constexpr u32 kLensBinding = 1872;
constexpr u32 kOwnCamerasTarget = 0x100000;
constexpr u64 kOwnCamerasPositioner = 0x800;
// Only bit 4 is set. 627 stores this as the whole override word, which drops all the kOverride
// bits below in one write.
constexpr u32 kOverridesReset = 16;
constexpr u32 kOverrides = 1584;        // which of the script's values the rig uses
// Each pair takes eight bytes, with the second value at offset + 4, so this one fills 1656 to 1663
// and the next begins at 1664.
constexpr u32 kPairD = 1656;            // s32 x 2, 16-bit angle units
constexpr u32 kPairA = 1664;
constexpr u32 kPairC = 1672;
constexpr u32 kPairB = 1680;            // 2 words, as stored
constexpr u32 kRateCount = 1688;
constexpr u32 kRateAngle = 1696;
// Bits of the word at kOverrides. The commands that store a script value also set its bit here, so
// a value and its bit have to be changed together.
constexpr u32 kOverridePairA = 0x04, kOverridePairB = 0x08, kOverridePairC = 0x40,
              kOverridePairD = 0x80;
constexpr u32 kOverrideRateCount = 0x1000, kOverrideRateAngle = 0x8000;
// 592, 628 and 629 keep their mode in the low three bits of the payload word at 12. The mask lets
// through 0 to 7, so each command has to cope with modes it does not know.
constexpr u32 kModeMask = 7;
constexpr s32 kRadians = 0, kDegrees = 1;

// Nothing checks the offset or the type. The result is a live reference into the node, so
// assigning to it changes the node at once.
template <typename T>
T& Field(GameNode* node, u32 offset) {
  return *GuestPointer<T>(GuestAddress(node) + offset);
}
// The controller record is tested before the mode word is read. The slot number is bits 8 to 11 of
// that word, so 0x0300 picks slot 3.
InstanceContext* CurrentCharacter() {
  if (GameControllerRecord() == nullptr) return nullptr;
  return cs::CharacterInSlot((*cs::ModeWord() >> 8) & 15u);
}
// A full turn is 65536 units, so 90 degrees gives 16384. `kind` says whether `value` is in radians
// or degrees.
s32 Angle(s32 kind, f32 value) {
  s32 units;
  AngleFrom(&units, kind, value);
  return units;
}
// Reads the payload words at 16 and 20 as floats. The parser stored the token bits there
// unconverted, so the unit is settled only here, by the `kind` the caller passes. The caller sets
// the matching override bit.
void SetAnglePair(GameNode* node, u32 offset, s32 kind, ScriptCommand* command) {
  Field<s32>(node, offset) = Angle(kind, Payload<f32>(command, 16));
  Field<s32>(node, offset + 4) = Angle(kind, Payload<f32>(command, 20));
}
// Replaces the low three bits and keeps the rest of the word: 0x0B with mode 2 becomes 0x0A.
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
  // The old reference must be released before the slot is overwritten, since the slot is what
  // leads to it. A null target leaves the slot empty.
  RemoveReference(holder);
  *holder = target != nullptr ? AddReference(target) : nullptr;
}

// There is a single record, reached through a cast, so the order and sizes of the fields matter. A
// later save overwrites an earlier one, and restoring does not clear it, so one save can be
// restored many times.
struct SavedCameraParams {
  u32 lens_binding;  // the node's +1872
  u8 options[5];     // option bits 0, 1, 2, 5 and 4, each 0 or 1
};
SavedCameraParams* Saved() {
  return reinterpret_cast<SavedCameraParams*>(qr::guest::SavedCameraParams());
}

void SaveCameraParams(GameNode* node) {
  SavedCameraParams* saved = Saved();
  saved->lens_binding = Field<u32>(node, kLensBinding);
  const u8 o = Field<u8>(node, kOptions);
  // The last two entries are 5 and then 4, not in rising order, and RestoreCameraParams relies on
  // that. An option byte of 0x25 is saved as 1, 0, 1, 1, 0.
  constexpr u32 kBits[] = {0, 1, 2, 5, 4};
  for (u32 i = 0; i < 5; ++i) saved->options[i] = (o >> kBits[i]) & 1u;
}
void RestoreCameraParams(GameNode* node) {
  const SavedCameraParams* saved = Saved();
  u32* options = &Field<u32>(node, kOptions);
  Field<u32>(node, kLensBinding) = saved->lens_binding;
  // Bits 0 to 2 go back through their setters, while bits 5 and 4 are written directly: both are
  // cleared with 0x30, then options[3] is shifted to bit 5 and options[4] to bit 4. Saved values 1
  // and 0 there give 0x20.
  SetFollowCameraSmoothed(options, saved->options[0]);
  SetFollowCameraSteers(options, saved->options[1]);
  SetFollowCameraIgnoresTriggers(options, saved->options[2]);
  *options = (*options & ~0x30u) | (saved->options[3] & 1u) << 5 | (saved->options[4] & 1u) << 4;
  auto* camera = static_cast<InstanceContext*>(
      HolderTarget(&Field<ReferenceRecord*>(node, kCameraInstanceRef)));
  // Runs last, when the lens binding and the option bits already hold their restored values.
  PutFollowCameraOnLens(options, camera);
}

// Called after the own-cameras bit in the positioner's flags has been set or cleared.
// TargetModeSwitch plays the same part for the bit in the target's flags.
void SwitchCameras(GameNode* node) {
  FUN_002749c8(GuestPointer<FollowCameraPositioner>(GuestAddress(node) + kRigPositioner));
}
void TargetModeSwitch(GameNode* node) {
  FUN_0027c980(GuestPointer<FollowCameraTarget>(GuestAddress(node) + kRigFollowTarget));
}

// The same node seen as its full type. The cast holds only because the lookup asks for class 22
// and the GameNode part sits at the start of FollowNode.
FollowNode* CurrentFollowNode() { return reinterpret_cast<FollowNode*>(CurrentFollowCameraNode()); }

// 626's switch to the character's own cameras; 652 writes the target word first.
void UseOwnCameras(GameNode* node, bool reset_target_word) {
  // Each flag is written before the call that follows it, and the positioner is handled before the
  // target. 627 undoes the switch in the same order, so keep the two in step.
  Field<u64>(node, kPositionerFlags) |= kOwnCamerasPositioner;
  SwitchCameras(node);
  if (reset_target_word) Field<u32>(node, kTargetWord) = 16;
  Field<u32>(node, kTargetFlags) |= kOwnCamerasTarget;
  TargetModeSwitch(node);
}

// The top-down view: an orbit subtype over the character (class OrbitCamera) with its fixed
// distances and heights and the centre offset it frames.
void SetUpTopdownCamera(OrbitCamera* c) {
  // The base is initialised first and then given the orbit method table. 652 later recognises its
  // own record by that table.
  InitCameraSubtypeBase(&c->base)->table = qr::guest::kOrbitCameraMethods;
  c->extra_distance = 11.0f;
  c->minimum_distance = 0.0f;
  c->near_height = 16.0f;
  c->far_height = 16.0f;
  c->far_distance = 20.0f;
  c->near_distance = 0.0f;
  // About (-0.0785, 1.2577, -0.1756). The bit patterns keep the exact floats, which rounded
  // decimals could change.
  c->centre = Vector4{__builtin_bit_cast(f32, 0xBDA0C9DAu), __builtin_bit_cast(f32, 0x3FA0FCF8u),
                      __builtin_bit_cast(f32, 0xBE33DAF9u), 1.0f};
  c->made = 1;
}

// 60 / 360 * 65536 is 10922.67, with the fraction dropped.
constexpr s32 kTopdownPitch = 10922;  // 60 degrees

}  // namespace

// Each Execute here gets its node through this lookup, directly or through a helper, and does so
// again on every run. No node pointer is kept between runs, so a change of character takes effect
// with the next command.
GameNode* CurrentFollowCameraNode() {
  InstanceContext* character = CurrentCharacter();
  return character != nullptr ? GetGameNode_(&character->nodes, kFollowCameraNodeClass) : nullptr;
}

void Cmd606_CameraFocusObject_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  PointRigAt(cs::AgentInstance(runner));
}

void Cmd607_CameraStopFocusObject_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                          ExecutionState*) {
  // PointRigAt looks the node up through this same character, so the rig ends up looking at the
  // character that owns it.
  PointRigAt(CurrentCharacter());
}

void Cmd621_SetFocusToCameraTarget_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                           ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  auto* camera = static_cast<InstanceContext*>(
      HolderTarget(&Field<ReferenceRecord*>(node, kCameraInstanceRef)));
  auto* agent = reinterpret_cast<InstanceNodePrototype*>(runner->agent);
  // The instance is stored even when it is null, but its flag is set only for a real one. The
  // position flag is dropped in both cases.
  agent->focus.instance = camera;
  if (camera != nullptr) agent->flags |= kAgentFocusInstance;
  agent->flags &= ~kAgentFocusPosition;
}

void Cmd628_SetCameraNodeValue_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                       ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  // Mode 0 copies the payload word as it stands, and mode 1 reads the same word as a float in
  // radians, where 1.0 becomes about 10430 units. Modes 2 to 7 change nothing.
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
    // The value is kept as raw bits because the mode keyword may come before or after it. Execute
    // decides whether the bits are a count or a float.
    if (t->key == 214) {
      Payload<u32>(command, 16) = t->value;
    } else if (IsKeyword(t, 277)) {
      SetMode(command, 0);
    } else if (IsKeyword(t, 278)) {
      SetMode(command, 1);
    }
  });
}

void Cmd629_SetCameraNodeValues_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                        ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  u32& overrides = Field<u32>(node, kOverrides);
  // Pairs A and C are given in degrees and D in radians, while B is copied word for word without
  // conversion. Each case touches only its own pair and bit, so overrides from earlier runs with
  // other modes stay in force.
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
    // Key 217 carries the first value of the pair and 218 the second, both stored as raw bits.
    if (t->key == 217) {
      Payload<u32>(command, 16) = t->value;
    } else if (t->key == 218) {
      Payload<u32>(command, 20) = t->value;
    } else {
      // Keywords 279 to 282 stand for modes 0 to 3 in order, so 281 selects mode 2.
      for (u32 mode = 0; mode < 4; ++mode)
        if (IsKeyword(t, 279 + mode)) SetMode(command, mode);
    }
  });
}

void Cmd592_CameraSaveParams_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                     ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  const u32 mode = Payload<u32>(command, 12) & kModeMask;
  if (mode == 0) SaveCameraParams(node);
  if (mode == 1) RestoreCameraParams(node);
}

void Cmd623_CameraNodeSetTarget_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  // Reading the byte as signed makes bit 7 the sign: 0x80 becomes -128 and the command stops.
  if (node == nullptr || static_cast<s8>(Field<u8>(node, kOptions)) < 0) return;
  FollowCameraRig::SetTarget(GuestPointer<FollowCameraRig>(GuestAddress(node) + kRig),
                             cs::AgentInstance(runner));
}

void Cmd626_CameraNodeEnableFlags_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                          ExecutionState*) {
  // False leaves the target word as it is, whereas 652 passes true and sets it to 16.
  if (GameNode* node = CurrentFollowCameraNode()) UseOwnCameras(node, false);
}

void Cmd627_CameraNodeClearFlags_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                         ExecutionState*) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  // Overwrites the word instead of clearing single bits, so overrides made by 628, 629 and 652 all
  // end here. Their stored values stay in the node, but their bits are gone.
  Field<u32>(node, kOverrides) = kOverridesReset;
  Field<u64>(node, kPositionerFlags) &= ~kOwnCamerasPositioner;
  SwitchCameras(node);
  Field<u32>(node, kTargetWord) = 16;
  Field<u32>(node, kTargetFlags) &= ~kOwnCamerasTarget;
  TargetModeSwitch(node);
}

void Cmd662_ResetCamera_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  if (GameNode* node = CurrentFollowCameraNode())
    FollowCameraRig::Restart(GuestPointer<FollowCameraRig>(GuestAddress(node) + kRig));
}

// The value (its distance home, pushed back to by auto-return) before the angle (its pitch home).
void Cmd559_SetCamera_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  FollowNode* node = CurrentFollowNode();
  if (node == nullptr) return;
  FollowCameraPositioner& p = node->camera.rig.positioner;
  // The parser sets bit 1 when a distance was given and bit 0 when a pitch was. A value the script
  // left out keeps its present home and flags.
  const u32 given = Payload<u32>(command, 12);
  if ((given & 2u) != 0) {
    p.distance.flags |= blender_flag::kAutoReturn;
    p.distance.home = Payload<f32>(command, 20);
  }
  if ((given & 1u) != 0) {
    s32 angle = 0;
    // The angle is still a tagged value at this point and is worked out on each run with the
    // acting agent's properties, so one command can give different agents different pitches.
    GetTaggedAngle(&angle, &Payload<TaggedValue>(command, 16), PacketProperties(runner->agent));
    p.pitch.home = angle;
    p.pitch.flags |= blender_flag::kAutoReturn;
  }
}
void Cmd559_SetCamera_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 119) {
      Payload<u32>(command, 20) = t->value;
      Payload<u32>(command, 12) |= 2u;
    } else if (t->key == 118) {
      ParseTaggedValueAs(t, &Payload<TaggedValue>(command, 16), kTaggedAngle);
      Payload<u32>(command, 12) |= 1u;
    }
  });
}

// The character's defaults (its agent's kind) applied to the follow camera again.
void Cmd560_RestoreCameraDefaults_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                          ExecutionState*) {
  FollowNode* node = CurrentFollowNode();
  if (node == nullptr) return;
  RestoreCameraDefaults(node);
}

// The positioner's own camera record gets the top-down subtype; one made by an earlier run is set
// up again rather than replaced, so repeated runs do not grow the heap. A full heap changes
// nothing.
void Cmd652_CameraTopdownMode_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                      ExecutionState*) {
  FollowNode* node = CurrentFollowNode();
  if (node == nullptr) return;
  MainCamera& own = node->camera.rig.positioner.own_record;
  auto* held = GuestPointer<OrbitCamera>(own.position_subtype);
  // The method table serves as the type check. A record with any other table is not reused: a new
  // one is allocated and takes its place in position_subtype.
  OrbitCamera* c = held != nullptr && held->base.table == qr::guest::kOrbitCameraMethods
                       ? held
                       : ZeroFilled(static_cast<OrbitCamera*>(
                             QR_ALLOCATE(sizeof(OrbitCamera), "Cmd652_CameraTopdownMode_Execute")));
  // Leaves before the node or the positioner's record has been written, so a failed allocation
  // cannot leave the view half switched.
  if (c == nullptr) return;
  SetUpTopdownCamera(c);
  own.position_subtype = GuestAddress(c);
  GameNode* base = &node->base;
  // Both ends of the pair get the same angle, which leaves the pitch no range to move in.
  Field<s32>(base, kPairD) = kTopdownPitch;
  Field<s32>(base, kPairD + 4) = kTopdownPitch;
  Field<u32>(base, kOverrides) |= kOverridePairD;
  // Comes last, so that the subtype and the pitch pair are in place before the switch to the own
  // cameras runs.
  UseOwnCameras(base, true);
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd559_SetCamera, &Cmd559_SetCamera_Execute,
                             &Cmd559_SetCamera_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd560_RestoreCameraDefaults, &Cmd560_RestoreCameraDefaults_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd652_CameraTopdownMode, &Cmd652_CameraTopdownMode_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd592_CameraSaveParams, &Cmd592_CameraSaveParams_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd623_CameraNodeSetTarget, &Cmd623_CameraNodeSetTarget_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd626_CameraNodeEnableFlags, &Cmd626_CameraNodeEnableFlags_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd627_CameraNodeClearFlags, &Cmd627_CameraNodeClearFlags_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd662_ResetCamera, &Cmd662_ResetCamera_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd606_CameraFocusObject, &Cmd606_CameraFocusObject_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd607_CameraStopFocusObject, &Cmd607_CameraStopFocusObject_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd621_SetFocusToCameraTarget, &Cmd621_SetFocusToCameraTarget_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd628_SetCameraNodeValue, &Cmd628_SetCameraNodeValue_Execute,
                             &Cmd628_SetCameraNodeValue_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd629_SetCameraNodeValues, &Cmd629_SetCameraNodeValues_Execute,
                             &Cmd629_SetCameraNodeValues_ParseTokens);
