// The final boss's weapons command.
#include "game/title/controllers/final_boss_commands.h"

#include "game/animation/joint_aimer.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi_node.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/script/behaviour_runner.h"
#include "game/script/token_list.h"
#include "game/title/controllers/node_controller.h"

namespace {

// Carries out one weapon operation on the joint aim controller the acting node holds, and fills
// the payload that selects it from script tokens. The two commands' functions share only that
// payload: its operation word decides which tokens are read and, later, which fields of the aimer
// change. Bind and target act on the aimer as a whole, while stop, start and tune go through the
// weapons whose mask bit is set. A node that holds no aim controller is left as it was.
constexpr u32 kWeaponKeywords[] = {291, 292, 293};

u32& SubOperation(ScriptCommand* command) { return Payload<u32>(command, 16); }
u32& WeaponMask(ScriptCommand* command) { return Payload<u32>(command, 20); }

// The aim controller the node holds; FinalBossWeaponsCommand acts only on kind 0.
JointAimController* HeldAimer(InstanceNodeType0* node) {
  // The controller word is a guest address with 0 for none. The kind is tested before the cast
  // because only a kind-0 controller has the aimer's layout behind the common head.
  const u32 held = node->controller_list;
  auto* c = held != 0 ? GuestPointer<NodeController>(held) : nullptr;
  return c != nullptr && c->kind == kJointAimControllerKind
             ? reinterpret_cast<JointAimController*>(c)
             : nullptr;
}

// Gives 0 when the node has no context or the context has no model node, and the bind operation
// passes that 0 on to the attach call.
u32 ModelAnimatorOf(InstanceNodeType0* node) {
  InstanceContext* context = AgentContext(node);
  GameNode* model = context != nullptr ? GetGameNode_(&context->nodes, kModelNodeClass) : nullptr;
  return model != nullptr ? reinterpret_cast<ModelNode*>(model)->animator : 0;
}

// An instance takes precedence over a point for the same designator. When neither is found the
// aimer keeps the mode and target it had.
void Target(JointAimer* aimer, InstanceNodeType0* node, u32 designator) {
  const u32 instance = GuestAddress(
      CallClassTableAt(node, GameNode::kTableWord, agent_slot::kDesignatedInstance, designator));
  if (instance != 0) {
    aimer->aim_mode = kAimAtInstance;
    aimer->target_instance = instance;
    return;
  }
  Vector4 point{};
  // The call fills `point` through the pointer, so it is copied only after a non-zero result.
  if (CallClassTableAt(node, GameNode::kTableWord, agent_slot::kDesignatedPoint, designator,
                       &point) != 0) {
    aimer->aim_mode = kAimAtPoint;
    aimer->target_point = point;
  }
}

}  // namespace

void Cmd641_FinalBossInitWeapons_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  auto* node = reinterpret_cast<InstanceNodeType0*>(runner->agent);
  JointAimController* c = HeldAimer(node);
  if (c == nullptr) return;
  JointAimer* aimer = &c->aimer;
  const u32 mask = WeaponMask(command);
  switch (SubOperation(command)) {
    case kWeaponsBind:
      for (u32 i = 0; i < kAimedWeapons; ++i) {
        // Joint ids are consecutive payload bytes, one for each weapon: weapon 2 takes the byte at
        // +34.
        aimer->weapons[i].node = GuestAddress(node);
        aimer->weapons[i].joint_id = Payload<u8>(command, 32 + i);
      }
      aimer->owner = GuestAddress(node);
      // Attach comes after the nodes, joint ids and owner are stored, so it works from the new
      // binding.
      CallClassTable(aimer, kJointAimerAttachSlot, ModelAnimatorOf(node));
      return;
    case kWeaponsTarget:
      return Target(aimer, node, Payload<u8>(command, 12));
    case kWeaponsStopAiming:
    case kWeaponsStartAiming:
    case kWeaponsTune:
      break;
    // An unknown operation has to return here, because in the loop below the default case would
    // treat it as tune.
    default:
      return;
  }
  for (u32 i = 0; i < kAimedWeapons; ++i) {
    // A mask of 5 changes weapons 0 and 2 and leaves weapon 1 alone. A mask of 0 changes nothing.
    if ((mask & (1u << i)) == 0) continue;
    AimedWeapon& w = aimer->weapons[i];
    switch (SubOperation(command)) {
      case kWeaponsStopAiming:
        // Only a weapon that is not free is sent back; a free one gets 0.
        w.returning = w.free == 0 ? 1 : 0;
        break;
      case kWeaponsStartAiming:
        // `reset` takes the old value of `free`, so it must be copied before `free` is cleared. A
        // weapon that was already aiming gets a reset of 0.
        w.reset = w.free;
        w.returning = 0;
        w.free = 0;
        break;
      default:
        // Both values are written whichever tags the script gave, so a tag left out applies what
        // the payload already held.
        w.scale = Payload<f32>(command, 24);
        w.turn_rate = Payload<f32>(command, 28);
        break;
    }
  }
}

// The operation word must be in the payload before the tokens are read, since nothing here sets it
// and it decides what each token means.
void Cmd641_FinalBossInitWeapons_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    const u32 op = SubOperation(command);
    if (op == kWeaponsBind) {
      // Tag 308 writes its value to byte 33, the joint id of weapon 1. The value is cut to eight
      // bits.
      if (t->key >= 307 && t->key <= 309)
        Payload<u8>(command, 32 + (t->key - 307)) = static_cast<u8>(t->value);
      return;
    }
    if (op == kWeaponsTarget) {
      if (t->key == 199) {
        Payload<u8>(command, 12) = static_cast<u8>(TokenDesignator(t, Payload<u8>(command, 12)));
      }
      return;
    }
    // There is no return after this block, because tune also needs the weapon keywords read below.
    if (op == kWeaponsTune) {
      if (t->key == 89) Payload<f32>(command, 24) = TokenFloat(t);
      if (t->key == 214) Payload<f32>(command, 28) = TokenFloat(t);
    }
    if (op == kWeaponsStopAiming || op == kWeaponsStartAiming || op == kWeaponsTune) {
      for (u32 i = 0; i < 3; ++i) {
        // The position in the keyword table is the mask bit, so the table's order matters. Bits
        // add up over the tokens: 291 and 293 together give 5.
        if (IsKeyword(t, kWeaponKeywords[i])) WeaponMask(command) |= 1u << i;
      }
    }
  });
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd641_FinalBossInitWeapons, &Cmd641_FinalBossInitWeapons_Execute,
                             &Cmd641_FinalBossInitWeapons_ParseTokens);
