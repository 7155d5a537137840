// The controller configure commands.
#include "game/title/controllers/controller_commands.h"

#include "game/agents/agent_sounds.h"
#include "game/agents/trail_arguments.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/script/behaviour_runner.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/sound/instance_sounds.h"
#include "game/title/controllers/title_controllers.h"

namespace {

constexpr u16 kKeyword = 0xFFFF;
constexpr u32 kCommandTrailIds = 12;
constexpr u32 kCommandSoundSlots = 31;

// The controller the acting node holds when it has `kind`, else null.
NodeController* HeldOfKind(BehaviourRunner* runner, u8 kind) {
  // The word is taken as the address of one controller, and nothing is followed on from it. The
  // kind test below is what makes the callers' casts to a concrete controller type valid.
  const u32 held = reinterpret_cast<InstanceNodeType0*>(runner->agent)->controller_list;
  NodeController* c = held != 0 ? GuestPointer<NodeController>(held) : nullptr;
  return c != nullptr && c->kind == kind ? c : nullptr;
}

u16* SkateIds(ScriptCommand* command) { return &Payload<u16>(command, 12); }
u16* SkateSlots(ScriptCommand* command) { return &Payload<u16>(command, 36); }
// Both counts and the flag share this word: two ids and three slots give 0x32, or 0x232 with
// "always apply".
u32& SkateCounts(ScriptCommand* command) { return Payload<u32>(command, 100); }

void AppendSkateTrailIds(SkateController* c, ScriptCommand* command) {
  const u32 given = SkateCounts(command) & 0xFu;
  u32 count = c->counts & 0xFu;
  // The four-bit count can say up to 15, so the payload's 12 entries need their own bound beside
  // the room left in the controller. With one id held and two given, the new ones go to entries 1
  // and 2 and the count becomes 3.
  for (u32 i = 0; i < given && i < kCommandTrailIds && count < kSkateTrailRecords; ++i) {
    c->trail_ids[count++] = SkateIds(command)[i];
  }
  c->counts = static_cast<u8>((c->counts & 0xF0u) | count);
  // Sets all the records again, not just those whose ids were appended.
  for (u32 i = 0; i < kSkateTrailRecords; ++i) SetTrailSystem(c->trails[i], c->trail_ids[i]);
}

// The command holds slots, not sounds: each slot is looked up in the node's own object and the
// sound id found there is stored.
void AppendSkateSounds(SkateController* c, ScriptCommand* command, InstanceNodeType0* node) {
  const u32 object = GetAgentExtraResource(node);
  // Leaves the counts as they were, so a later run can still fill an empty sound list.
  if (object == 0) return;
  const u32 given = (SkateCounts(command) >> 4) & 0x1Fu;
  u32 count = c->counts >> 4;
  for (u32 i = 0; i < given && i < kCommandSoundSlots && count < kSkateSoundSlots; ++i) {
    const u16 slot = SkateSlots(command)[i];
    if (slot == 0xFFFF) continue;
    // Preset to the "none" value, so a lookup that writes nothing is skipped below.
    u16 id = 0xFFFF;
    GetSoundID_FromObject(&id, GuestPointer<const GameObject>(object), slot);
    // The count moves only for a slot that resolves, so the stored ids have no gaps: of three
    // slots with the middle one unresolved, two ids are stored side by side. The top bit is
    // cleared before storing.
    if (id != 0xFFFF) c->sound_ids[count++] = static_cast<u16>(id & 0x7FFFu);
  }
  // The low four bits are the trail-id count and must survive this write.
  c->counts = static_cast<u8>((c->counts & 0x0Fu) | (count << 4));
}

// The position of a tag picks its payload word: tag 120 is entry 4, so its value goes to 12 + 4 *
// 4 = +28. Execute reads the values back by the same index, so the order here must match the
// assignments there.
constexpr u16 kSplineValueTags[] = {0, 1, 2, 24, 120, 317, 318};

constexpr u32 kCommandMaskIds = 12;
constexpr u32 kTrailMaskByte = 34;
u16* MaskIds(ScriptCommand* command) { return &Payload<u16>(command, 12); }
u32& MaskCount(ScriptCommand* command) { return Payload<u32>(command, 36); }

}  // namespace

void Cmd658_SetSplineControllerValues_Execute(ScriptCommand* command, TimeClock*,
                                              BehaviourRunner* runner, ExecutionState*) {
  auto* c = reinterpret_cast<SplineController*>(HeldOfKind(runner, kSplineControllerKind));
  if (c == nullptr) return;
  // Tagged values are resolved here with the acting node's properties, not while parsing.
  const InstancePropsHolderBase* props = PacketProperties(runner->agent);
  f32 v[7];
  for (u32 i = 0; i < 7; ++i)
    v[i] = GetTaggedFloat(&Payload<TaggedValue>(command, 12 + 4 * i), props);
  c->values[0] = v[0];
  c->values[1] = v[1];
  c->values[2] = v[2];
  // Has no script value. It sits between v[2] and v[3], so from here on payload and field offsets
  // no longer run in step.
  c->one = 1.0f;
  c->speed_gain = v[3];
  c->turn_rate = v[4];
  c->kept_value = v[5];
  c->tangent_drop = v[6];
}

void Cmd658_SetSplineControllerValues_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (u32 i = 0; i < 7; ++i) {
      if (t->key == kSplineValueTags[i])
        ParseTaggedValueAs(t, &Payload<TaggedValue>(command, 12 + 4 * i), kTaggedFloat);
    }
  });
}

void Cmd661_SetSkateControllerIds_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  auto* c = reinterpret_cast<SkateController*>(HeldOfKind(runner, kSkateControllerKind));
  if (c == nullptr) return;
  // Without the flag a list is filled only while it is empty, which keeps repeated runs from
  // adding the same ids again. With it, each run appends until the list is full.
  const bool always = (SkateCounts(command) & kSkateIdsAlwaysApply) != 0;
  if (always || (c->counts & 0xFu) == 0) AppendSkateTrailIds(c, command);
  // Judged apart from the trail ids: a controller that has ids but no sounds still gets its
  // sounds.
  if (always || (c->counts >> 4) == 0) {
    AppendSkateSounds(c, command, reinterpret_cast<InstanceNodeType0*>(runner->agent));
  }
}

void Cmd661_SetSkateControllerIds_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& counts = SkateCounts(command);
    // The count is also the index of the next free entry. Stopping at 12 drops further ids and
    // keeps the addition from carrying into the slot count at bit 4.
    if (t->key == 21 && (counts & 0xFu) < kCommandTrailIds) {
      SkateIds(command)[counts & 0xFu] = static_cast<u16>(t->value);
      counts += 1;
    } else if (t->key == 22 && ((counts >> 4) & 0x1Fu) < kCommandSoundSlots) {
      SkateSlots(command)[(counts >> 4) & 0x1Fu] = static_cast<u16>(t->value);
      // The limit of 31 protects the flag: at 31 slots the field is 0x1F0, and one more 0x10 would
      // carry into 0x200, the "always apply" bit.
      counts += 0x10u;
    } else if (t->key == kKeyword && t->value == 296) {
      counts |= kSkateIdsAlwaysApply;
    }
  });
}

void Cmd655_SetMaskControllerIds_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  auto* c = reinterpret_cast<MaskController*>(HeldOfKind(runner, kMaskControllerKind));
  if (c == nullptr) return;
  const u32 given = MaskCount(command) & 0xFu;
  u32 count = (c->flags & kMaskIdCountMask) >> kMaskIdCountShift;
  // There is no test for an empty list here, so each run appends until the mask's list is full.
  for (u32 i = 0; i < given && i < kCommandMaskIds && count < kMaskIdSlots; ++i) {
    c->trail_ids[count++] = MaskIds(command)[i];
  }
  // The count shares its byte with other flags, which are kept.
  c->flags = static_cast<u8>((c->flags & ~kMaskIdCountMask) | (count << kMaskIdCountShift));
  const u16* ids = c->trail_ids;
  // Taken from the whole list after appending, so entries from an earlier run count first and ids
  // past the third reach no record. Ids 40, 50, 60 give systems 60, 50, 40, 41, 42.
  const u32 systems[] = {ids[2], ids[1], ids[0], ids[0] + 1u, ids[0] + 2u};
  for (u32 i = 0; i < 5; ++i) SetTrailSystem(c->trails[i], systems[i]);
  for (u32 i = 2; i < 5; ++i) c->trails[i][kTrailMaskByte] = 5;
}

void Cmd655_SetMaskControllerIds_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& count = MaskCount(command);
    if (t->key == 21 && (count & 0xFu) < kCommandMaskIds) {
      MaskIds(command)[count & 0xFu] = static_cast<u16>(t->value);
      count += 1;
    }
  });
}

void Cmd656_ResetMaskController_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  auto* c = reinterpret_cast<MaskController*>(HeldOfKind(runner, kMaskControllerKind));
  if (c == nullptr) return;
  MaskController_Hide(c);
  CallClassTableAt(GuestPointer<void>(c->head.owner), GameNode::kTableWord,
                   agent_slot::kRemoveEffectTriggers);
  // Cleared last, after the hide and the call on the owner. A second reset then finds no mask
  // controller and returns early.
  c->head.kind = 0;
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd655_SetMaskControllerIds, &Cmd655_SetMaskControllerIds_Execute,
                             &Cmd655_SetMaskControllerIds_ParseTokens);
// Has no parse function because Execute reads nothing from its command.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd656_ResetMaskController, &Cmd656_ResetMaskController_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd658_SetSplineControllerValues,
                             &Cmd658_SetSplineControllerValues_Execute,
                             &Cmd658_SetSplineControllerValues_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd661_SetSkateControllerIds, &Cmd661_SetSkateControllerIds_Execute,
                             &Cmd661_SetSkateControllerIds_ParseTokens);
