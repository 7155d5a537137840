// The launch of agent reference 2 on an arc with a motion record; a launch with no horizontal
// distance or no speed goes with no horizontal velocity (no division).
#include "game/agents/agent_body.h"
#include "game/agents/focus.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/objects/attachment_node.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/tagged_value.h"

namespace {

using spatial::Position;

constexpr u32 kContextBusy = 0x100u;
// Below this horizontal distance the launch skips the divisions by d and by the flight time.
constexpr f32 kFlatEps = 5e-5f;

bool Set(u32 word, u32 bit) { return (word & (1u << bit)) != 0; }

}  // namespace

// Agent reference 2 keeps the launched instance. A negative gravity enters the arc as it is.
void Cmd96_LaunchAgentRef2_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* r = AgentRef2(agent, true);
  if (r == nullptr) return;
  InstanceContext* h = AgentContext(agent);
  const u32 options = Payload<u32>(command, 172);
  if ((h->flags & kContextHasAttachments) != 0) {
    AttachmentNode* n = AttachmentsOfContext(h);
    // The holder's flag is dropped only when this unlink removed its last link. Other linked
    // instances keep it set.
    if (n != nullptr && UnlinkInstance(n, r, 0, 0) != 0 && LinkedCount(n) == 0) {
      h->flags &= ~kContextHasAttachments;
    }
  }
  // Runs even when the holder had no link to remove, and stands even if the instance turns out to
  // have no node to launch.
  r->attachment_parent = nullptr;
  r->flags &= ~(kContextAttached | (Set(options, 3) ? kContextBusy : 0u));
  Agent* n = ObjectNodeOf(r);
  if (n == nullptr) return;
  const u32 w = Payload<u32>(command, 168);
  const Vector4 t =
      ArcTarget(runner, w, Set(options, 1) ? &Payload<Vector4>(command, 16) : nullptr,
                Set(options, 2) ? &Payload<f32>(command, 180) : nullptr);
  const Vector4 p = Position(r);
  const f32 s =
      GetTaggedFloat(&Payload<u32>(command, 176), PacketProperties(&agent->prototype.base));
  const f32 g = Payload<f32>(command, 44);
  const f32 dx = t.x - p.x;
  const f32 dz = t.z - p.z;
  const f32 d = gm::Sqrt(dx * dx + dz * dz);
  Vector4 v{0.0f, 0.0f, 0.0f, t.w};
  if (d > kFlatEps && s > 0.0f) {
    const f32 time = d / s;
    // The flight time is distance over speed, and the upward speed covers the height plus the fall
    // in that time. With dx 6, dz 8, speed 5, height 4 and gravity 10, d is 10 and time is 2, so v
    // is (3, 12, 4): 12 * 2 less a fall of 20 lands at 4.
    v = Vector4{dx * s / d, ((t.y - p.y) + time * (time * 0.5f * g)) / time, dz * s / d, t.w};
  }
  // Bit 7 hands reference 1 to the launched agent, even when it is null. Only reference 1's
  // context gets a skip partner here.
  if (Set(options, 7)) {
    InstanceContext* a1 = AgentRef1(agent);
    n->agent_ref1 = a1;
    if (a1 != nullptr) a1->collision.skip_partner = GuestAddress(r);
  }
  LaunchAgent(n, &Payload<u8>(command, 32), &v, Payload<f32>(command, 188),
              Payload<f32>(command, 184));
}
QR_COMMAND_CLASS_TABLE(Cmd96_LaunchAgentRef2, Cmd96_LaunchAgentRef2_Execute);
