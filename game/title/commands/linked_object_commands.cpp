// The linked-object commands.
#include "game/core/virtual_call.h"
#include "game/title/commands/linked_object_commands.h"

#include "game/agents/focus.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/packet_targets.h"
#include "game/script/token_list.h"
#include "game/title/commands/damage_commands.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/world/chunk_view.h"

namespace {

constexpr u32 kFurnitureNode = 16;
// 632 sets this flag on the instance it picks, and FindLinked and CountTakenLinked read it to tell
// taken spots from free ones.
constexpr u32 kClaimed = 0x100u;
constexpr u32 kMayTakeFocus = 0x200u;
constexpr u32 kLinkedAgentsAttached = 0x80u;
constexpr u8 kWholeList = 255;
constexpr s32 kWalk = 10;
// The cosine of about 36.9 degrees, so 637 accepts objects within that angle of the camera's axis.
constexpr f32 kInViewCosine = 0.8f;
// entry 11 of the player's object context: (Vector4* out)
constexpr ClassSlot<88, void(Vector4*)> kPlayerExclusionSlot{};

// A null instance and one without an attachment node both give null, so callers need only test the
// result.
AttachmentNode* LinkedNode(InstanceContext* instance) {
  GameNode* node =
      instance != nullptr ? GetGameNode_(&instance->nodes, kAttachmentNodeClass) : nullptr;
  return reinterpret_cast<AttachmentNode*>(node);
}
bool Claimed(const InstanceContext* c) { return (c->flags & kClaimed) != 0; }

// The position range f..e-1: from 1 and both ends included, 255 for the list's ends.
void Range(ScriptCommand* command, const AttachmentNode* node, s32* first, s32* end) {
  // With 2 and 4 in a list of 6, the range is indices 1 to 3. A last position of 0, or a first one
  // beyond the end of the list, gives an empty range, over which the callers' loops do not run.
  const u8 a = Payload<u8>(command, 12);
  const u8 b = Payload<u8>(command, 13);
  const s32 count = static_cast<s32>(LinkedCount(node));
  *first = a == kWholeList || a == 0 ? 0 : a - 1;
  *end = b == kWholeList || b > count ? count : b;
}

// The entry of f..e-1 whose box centre lies nearest `p`, the first of equals; -1 when every
// entry is empty.
s32 NearestEntry(const AttachmentNode* node, s32 first, s32 end, const Vector4& p) {
  // Empty entries are skipped but keep their index, so the result can be used directly on
  // node->linked. The strict comparison is what keeps the first of equals.
  s32 best = -1;
  f32 best_d = 1e30f;
  for (s32 k = first; k < end; ++k) {
    if (node->linked[k] == nullptr) continue;
    const f32 d = BoxCentreDistanceSquared(node->linked[k], p);
    if (d < best_d) {
      best_d = d;
      best = k;
    }
  }
  return best;
}

// The spot for an agent: the nearest, unless claimed spots around it move the choice toward a
// free one.
s32 ChooseSpot(ScriptCommand* command, AttachmentNode* node, s32 first, s32 end, s32 m) {
  // With fewer than two claimed spots in the range, the nearest is taken even if it is itself
  // claimed.
  if (CountTakenLinked(command, node) < 2) return m;
  // Looks for the closest claimed spot on each side, up to ten entries away. Both searches test m
  // first, so a claimed m is found by both. FindLinked is bounded by the whole list and not by the
  // range, so the final choice can lie outside first..end.
  const s32 up = FindLinked(0, 1, m, kWalk, node);
  const s32 down = FindLinked(0, 1, m, -kWalk, node);
  if (up == -1 && down == -1) return m;
  // Nothing is claimed above m, so the search for a free spot starts halfway between m and the
  // last entry and walks down: m = 2 and end = 9 start at 5. The next line mirrors this below m,
  // walking up. Either can return -1.
  if (up == -1) return FindLinked(0, 0, (end + m - 1) / 2, -kWalk, node);
  if (down == -1) return FindLinked(0, 0, (first + m) / 2, kWalk, node);
  // There are claimed spots on both sides. A free m is kept, otherwise the first free spot below
  // it is taken.
  return Claimed(node->linked[m]) ? FindLinked(0, 0, m, -kWalk, node) : m;
}

}  // namespace

// Tests `start` itself and then up to |steps| further entries, going down when `steps` is
// negative: start 4 with steps -2 tests 4, 3 and 2. Empty entries use up a step but never match.
// The first parameter is not used.
s32 FindLinked(u32, u32 want, s32 start, s32 steps, AttachmentNode* node) {
  const s32 count = static_cast<s32>(LinkedCount(node));
  const auto matches = [&](s32 k) {
    const InstanceContext* c = node->linked[k];
    return c != nullptr && Claimed(c) == (want != 0);
  };
  if (start < 0 || start >= count) return -1;
  if (matches(start)) return start;
  const s32 dir = steps <= 0 ? -1 : 1;
  const s32 most = steps < 0 ? -steps : steps;
  for (s32 i = 1, k = start + dir; i <= most && k >= 0 && k < count; ++i, k += dir) {
    if (matches(k)) return k;
  }
  return -1;
}
QR_RETAIL_PORT(0x00129b68, FindLinked);

// Counts claimed entries only within the command's own position range, unlike FindLinked, which
// sees the whole list.
u32 CountTakenLinked(ScriptCommand* command, AttachmentNode* node) {
  s32 first = 0, end = 0;
  Range(command, node, &first, &end);
  u32 taken = 0;
  for (s32 k = first; k < end; ++k) {
    if (node->linked[k] != nullptr && Claimed(node->linked[k])) ++taken;
  }
  return taken;
}
QR_RETAIL_PORT(0x00129c18, CountTakenLinked);

// 551 and 552 both register this function, so both send the same event 1, with the acting instance
// as its sender.
void OpenOrCloseAllLinkedFurniture_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                           ExecutionState*) {
  InstanceContext* self = AgentContext(AgentOf(runner));
  AttachmentNode* node = LinkedNode(self);
  if (node == nullptr) return;
  // The count is read again each step: an event may change the list.
  for (s32 k = 0; k < static_cast<s32>(LinkedCount(node)); ++k) {
    InstanceContext* linked = node->linked[k];
    GameNode* furniture =
        linked != nullptr ? GetGameNode_(&linked->nodes, kFurnitureNode) : nullptr;
    if (furniture == nullptr) continue;
    // The word at +24 of the furniture node is the guest address of its object context, which is
    // what receives the event.
    const u32 object = *GuestPointer<u32>(GuestAddress(furniture) + 24);
    ExecuteEvent(GuestPointer<ObjectInstanceContextBase>(object), 1, self, 0, 0);
  }
}

void Cmd553_AttachAllLinkedAgents_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  InstanceContext* self = AgentContext(AgentOf(runner));
  AttachmentNode* node = LinkedNode(self);
  if (node == nullptr) return;
  // Bit 0 says that a slot was given and bits 1 to 6 hold it, so slot 0 can be told apart from no
  // slot at all.
  const u32 word = Payload<u32>(command, 12);
  if ((word & 1u) != 0) {
    AttachLinkedAgentsToSlot(node, self, (word >> 1) & 63u, 0);
  } else {
    AttachLinkedAgents(node, self, 0);
  }
}
void Cmd553_AttachAllLinkedAgents_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Packs the slot and its marker bit together: slot 5 is stored as 11, and Execute gets 5 back
    // from (11 >> 1) & 63.
    if (t->key == 18) SetBitField(Payload<u32>(command, 12), 0, 0x7Fu, 2u * t->value + 1u);
  });
}

void Cmd554_DetachAllLinkedAgents_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                          ExecutionState*) {
  InstanceContext* self = AgentContext(AgentOf(runner));
  AttachmentNode* node = LinkedNode(self);
  if (node == nullptr) return;
  ReleaseAttachmentsNode(node);
  // `self` cannot be null here, because LinkedNode would have returned null for it.
  self->flags &= ~kLinkedAgentsAttached;
}

void Cmd632_SetLinkedObjectNearestPlayer_Execute(ScriptCommand* command, TimeClock*,
                                                 BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  AttachmentNode* node = LinkedNode(AgentContext(agent));
  InstanceContext* player = title_conditions::PlayerByReference();
  if (node == nullptr || player == nullptr) return;
  const Vector4 p = InstancePosition(player);
  InstancePosition(AgentContext(agent));
  s32 first = 0, end = 0;
  Range(command, node, &first, &end);
  // An empty range, or one with only empty entries, gives -1, which carries through to a null
  // choice.
  const s32 m = first < end ? NearestEntry(node, first, end, p) : -1;
  const s32 k = m >= 0 ? ChooseSpot(command, node, first, end, m) : -1;
  InstanceContext* chosen = k >= 0 ? node->linked[k] : nullptr;
  // Written even when nothing was chosen, so a reference from an earlier run does not linger. The
  // early return above does leave the old one in place.
  agent->agent_ref1 = chosen;
  // Claiming the spot at once lets the next agent's run count it as taken and look elsewhere.
  if (chosen != nullptr) chosen->flags |= kClaimed;
}
void Cmd632_SetLinkedObjectNearestPlayer_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 303) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    if (t->key == 302) Payload<u8>(command, 13) = static_cast<u8>(t->value);
  });
}

void Cmd637_LinkedObjectNearestPlayerOp637_Execute(ScriptCommand*, TimeClock*,
                                                   BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* player = title_conditions::PlayerByReference();
  if (player == nullptr) return;
  const Vector4 p = InstancePosition(player);
  // The player's object context gives the exclusion radius; without one nothing is excluded.
  Vector4 q{};
  if (const u32 context = qr::guest::PlayableCharacter()) {
    CallClassTableAt(GuestPointer<void>(context), ObjectInstanceContextBase::kTableWord,
                     kPlayerExclusionSlot, &q);
  }
  // Only the squared length of q is used, so it compares directly with squared distances: q = (3,
  // 0, 4) gives 25, and objects 5 units or less from the player are passed over.
  const f32 r2 = q.x * q.x + q.y * q.y + q.z * q.z;
  AttachmentNode* node = LinkedNode(AgentContext(agent));
  InstanceContext* camera = CameraInstance();
  if (node == nullptr || camera == nullptr) return;
  const Vector4 cp = InstancePosition(camera);
  // Called before the matrix is read, since the camera's axis is taken from its third row just
  // below.
  RotateAndTranslate(camera->place);
  const f32* f = &camera->place->matrix.m[8];
  InstanceContext* best = nullptr;
  f32 best_d = 1e30f;
  for (s32 k = 0; k < static_cast<s32>(LinkedCount(node)); ++k) {
    InstanceContext* linked = node->linked[k];
    if (linked == nullptr || (linked->flags & kMayTakeFocus) == 0) continue;
    const Vector4 lp = InstancePosition(linked);
    const f32 d = gm::DistanceSquared3(lp, p);
    // Too near, or no nearer than the best so far: either way the view test is skipped.
    if (!(r2 < d && d < best_d)) continue;
    const Vector4 v{lp.x - cp.x, lp.y - cp.y, lp.z - cp.z, 0.0f};
    // Scales v to unit length, so that the dot product with the camera's axis below is the cosine
    // of the angle between them.
    const f32 s = RSQRT_n32(&v, 2.4999998e-9f);
    if (f[0] * (v.x * s) + f[1] * (v.y * s) + f[2] * (v.z * s) > kInViewCosine) {
      // The best distance is updated only after the view test, so a near object out of view does
      // not shut out a farther one in view.
      best = linked;
      best_d = d;
    }
  }
  // When no object qualifies, the agent keeps the focus it had.
  if (best != nullptr) SetFocusObject(agent, best);
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd551_OpenAllLinkedFurniture, &OpenOrCloseAllLinkedFurniture_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd552_CloseAllLinkedFurniture,
                             &OpenOrCloseAllLinkedFurniture_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd553_AttachAllLinkedAgents, &Cmd553_AttachAllLinkedAgents_Execute,
                             &Cmd553_AttachAllLinkedAgents_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd554_DetachAllLinkedAgents, &Cmd554_DetachAllLinkedAgents_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd632_SetLinkedObjectNearestPlayer,
                             &Cmd632_SetLinkedObjectNearestPlayer_Execute,
                             &Cmd632_SetLinkedObjectNearestPlayer_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd637_LinkedObjectNearestPlayerOp637,
                             &Cmd637_LinkedObjectNearestPlayerOp637_Execute);
