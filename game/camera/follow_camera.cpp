// The follow camera (the record at +48 of the follow node): the restart on a camera anchor, the
// defaults, the lens hand-over, the option switches, the pad, the choice of the current camera
// node and the frame step that runs the follow rig.
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/follow_node.h"
#include "game/camera/main_camera.h"
#include "game/camera/rig_parts.h"
#include "game/character/character_shared.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/world/chunk_world.h"
#include "game/platform/ports.h"

namespace {

using namespace follow_option;

// The option setters receive the address of the options word and treat it as the whole record, so
// that word must remain the record's first member.
FollowCamera* CameraOf(u32* options) { return reinterpret_cast<FollowCamera*>(options); }
void SetBit(u32* word, u32 bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

}  // namespace

// The rig the follow camera drives: the lens node's answer when there is one, else its own.
CameraRig* FollowCameraActiveRig(FollowCamera* c) {
  return c->active != nullptr ? c->active : &c->rig.base;
}

CameraViewNode* LensNodeOf(InstanceContext* instance) {
  if (instance == nullptr) return nullptr;
  return reinterpret_cast<CameraViewNode*>(GetGameNode_(&instance->nodes, kLensNodeClass));
}

// Forgets the chosen camera nodes and the options outside kKeptByRestart, then prepares the rig
// for the character. The anchor is moved into the character's chunk before that. Without a lens
// node on the anchor, the active rig stays what it was.
void RestartFollowCamera(FollowCamera* c, InstanceContext* anchor, InstanceContext* character) {
  CameraViewNode* lens = LensNodeOf(anchor);
  c->previous = c->current = c->last_used = c->forced = nullptr;
  c->options &= kKeptByRestart;
  if (character != nullptr && character->chunk != nullptr && anchor != nullptr)
    MoveToChunk(character->chunk, anchor);
  FollowCameraRigPrepare(&c->rig, character);
  if (lens != nullptr) c->active = CameraLensNodeSetRig(lens, &c->rig.base, 1);
}

void RestoreFollowCameraDefaults(FollowCamera* c, u8* agent) {
  FollowCameraRigRestoreDefaults(&c->rig, agent);
  FollowCameraPositioner* p = &c->rig.positioner;
  // The options word is the lasting copy of the steering switch; the positioner's bit is set from
  // it after the rig's defaults, whatever those left there.
  p->mode = (c->options & kSteers) != 0 ? (p->mode | follow_mode::kProbeSteeringAllowed)
                                        : (p->mode & ~follow_mode::kProbeSteeringAllowed);
}
QR_RETAIL_PORT(0x0015E738, RestoreFollowCameraDefaults);

void RestoreCameraDefaults(FollowNode* node) {
  u8* agent = reinterpret_cast<u8*>(CharacterAgentOf(node->base.owner));
  RestoreFollowCameraDefaults(&node->camera, agent);
}
QR_RETAIL_PORT(0x0017B5F0, RestoreCameraDefaults);

// A locked camera keeps its active rig, but the defaults are still restored and the node choice is
// still reset. The old current node moves to previous and stays the rig's subject until the next
// step picks one.
void ShowFollowCamera(FollowCamera* c, InstanceContext* lens_holder, u8* agent, u32 activate) {
  if ((c->options & kLocked) == 0) {
    if (CameraViewNode* lens = LensNodeOf(lens_holder)) {
      c->active = CameraLensNodeSetRig(lens, &c->rig.base, activate);
    }
  }
  CallClassTableAt(FollowCameraActiveRig(c), kRigTableWord, follow_rig_slot::kRestoreDefaults,
                   agent);
  c->priority = 0;
  CameraNode* old = c->current;
  c->previous = old;
  c->current = nullptr;
  FollowCameraActiveRig(c)->subject = old;
}

void PutFollowCameraOnLens(u32* options, InstanceContext* camera) {
  FollowCamera* c = CameraOf(options);
  if ((c->options & kLocked) != 0) return;
  if (CameraViewNode* lens = LensNodeOf(camera)) {
    c->active = CameraLensNodeSetRig(lens, &c->rig.base, 1);
  }
}
QR_RETAIL_PORT(0x0015E840, PutFollowCameraOnLens);

// Writes the option and the camera's own rig. If a lens node supplied another rig, that one
// receives the flag in the next StepFollowCamera, which copies the option over.
void SetFollowCameraSmoothed(u32* options, u32 on) {
  FollowCamera* c = CameraOf(options);
  SetBit(&c->options, kSmoothed, on != 0);
  SetBit(&c->rig.base.flags, rig_flag::kSmoothing, on != 0);
}
QR_RETAIL_PORT(0x0015E890, SetFollowCameraSmoothed);

void SetFollowCameraSteers(u32* options, u32 on) {
  FollowCamera* c = CameraOf(options);
  SetBit(&c->options, kSteers, on != 0);
  // The frame step does not copy this option, so the positioner's bit has to change here together
  // with the options word.
  FollowCameraPositioner* p = &c->rig.positioner;
  p->mode = on != 0 ? (p->mode | follow_mode::kProbeSteeringAllowed)
                    : (p->mode & ~follow_mode::kProbeSteeringAllowed);
}
QR_RETAIL_PORT(0x0015E8C0, SetFollowCameraSteers);

void SetFollowCameraIgnoresTriggers(u32* options, u32 on) {
  FollowCamera* c = CameraOf(options);
  SetBit(&c->rig.base.flags, rig_flag::kNoHints, on != 0);
  SetBit(&c->options, kIgnoresTriggers, on != 0);
}
QR_RETAIL_PORT(0x0015E910, SetFollowCameraIgnoresTriggers);

void FollowCameraReadPad(FollowCamera* c, const GamePad* pad) {
  // Dropped before the pad is read, so a toggle that no step has taken up does not survive into
  // the next reading.
  c->options &= ~kToggle;
  CallClassTableAt(FollowCameraActiveRig(c), kRigTableWord, follow_rig_slot::kReadPad, pad);
}

// Returns 0 to refuse the node, otherwise a nonzero answer. The forced node is cleared first, so a
// refusal also withdraws an earlier forced choice.
u32 FollowCameraTakes(FollowCamera* c, CameraNode* node, u8* agent) {
  const MainCamera* r = node != nullptr ? node->camera : nullptr;
  c->forced = nullptr;
  if (r == nullptr) return 0;  // a record refused on reading applies nothing
  const u32 f = r->camera_flags;
  bool ok = true;
  if ((f & (1u << 26)) != 0) ok = c->last_used != nullptr;
  if ((r->camera_options & 1u) != 0) ok = ok && (c->options & kRideSteps) != 0;
  // Group 0 goes with everything; two nonzero groups must be equal. After a node of group 2, one
  // of group 3 is refused.
  const u8 group = r->camera_group;
  if (group != 0 && c->last_used != nullptr && c->last_used->camera != nullptr) {
    const u8 used = c->last_used->camera->camera_group;
    if (used != 0 && used != group) return 0;
  }
  if (!ok) return 0;
  const bool on_foot = AgentWord(agent, agent_field::kRide) == 0;
  const u8* record = GuestPointer<u8>(AgentWord(agent, agent_field::kRecord));
  const bool full_rate = record != nullptr && (record[20] & 4u) != 0;
  // On foot, a node other than the last used one is refused unless its flag bit 27, the agent
  // record's bit 4 or the positioner's kNoFacingOnce lets it through.
  if (on_foot && (f & (1u << 27)) == 0 && node != c->last_used && !full_rate &&
      (c->rig.positioner.mode & follow_mode::kNoFacingOnce) == 0) {
    return 0;
  }
  u32 d = 1;
  if (auto* position = GuestPointer<CameraSubtypeBase>(r->position_subtype)) {
    if (CallClassTableAt(position, kSubtypeTableWord, kSubtypeGetTypeSlot) == kKeyedCameraId) {
      // The keyed subtype's byte decides: 1 refuses the node, and other values are returned with
      // their lowest bit flipped, so 0 gives 1 and 2 gives 3.
      d = *(reinterpret_cast<const u8*>(position) + 37);
      if (d == 1) return 0;
      d ^= 1u;
    }
  }
  c->forced = (r->camera_options & 1u) != 0 ? node : nullptr;
  return d;
}

// Settles the current node, handles the lock toggle, copies the options to the active rig and then
// runs that rig's frame. The order matters: the rig has to see this frame's subject and flags.
void StepFollowCamera(FollowCamera* c, const TimeClock* event, u8* agent, InstanceContext* anchor) {
  const MainCamera* record = c->current != nullptr ? c->current->camera : nullptr;
  // Taken from the node current on entry, before a forced node can replace it. A node without flag
  // bit 1 holds the toggle back.
  const bool allow_toggle =
      c->current == nullptr || record == nullptr || (record->camera_flags & 2u) != 0;
  if (c->current != c->last_used) c->rig.state &= ~follow_rig::kRideStateMask;
  if ((agent[agent_field::kCameraState] & 0x40u) != 0 && c->forced != nullptr) {
    c->current = c->forced;
    c->options |= kForcedTaken;
  }
  bool clear_current = false;
  if ((c->options & kToggle) != 0 && allow_toggle) {
    c->options ^= kLocked;
    if (CameraViewNode* lens = LensNodeOf(anchor)) {
      // Half a second in clock ticks, for the lens to blend between rigs as the lock changes.
      const s32 ticks = FloatToInt(0.5f * qr::guest::TicksToTime());
      c->active = CameraLensNodeBlendTo(lens, &c->rig.base, ticks, 0);
    }
    c->options &= ~kToggle;
    clear_current = (c->options & kLocked) != 0;
  }
  if (!clear_current && (c->options & kLocked) == 0) {
    FollowCameraActiveRig(c)->subject = c->current;
  } else {
    // While locked there is no current node; the rig's subject is left as it was.
    c->current = nullptr;
  }
  CameraRig* rig = FollowCameraActiveRig(c);
  SetBit(&rig->flags, rig_flag::kSmoothing, (c->options & kSmoothed) != 0);
  SetBit(&rig->flags, rig_flag::kNoHints, (c->options & kIgnoresTriggers) != 0);
  if ((c->options & kRuns) != 0)
    CallClassTableAt(rig, kRigTableWord, follow_rig_slot::kFrame, event, agent);
  // Latched after the rig's frame, so FollowCameraTakes can accept ride nodes from then on; the
  // step itself never clears it.
  if ((c->options & kRideSteps) == 0 && (AgentWord(agent, agent_field::kMode) & 0x4000u) != 0)
    c->options |= kRideSteps;
  // Must come last: the next step compares against it to drop the ride state when the node has
  // changed.
  c->last_used = c->current;
}


InstanceContext* FollowNodeAnchor(const FollowNode* node) {
  return static_cast<InstanceContext*>(HolderTarget(&node->anchor));
}

QR_RETAIL_PORT(0x0015E798, ShowFollowCamera);
