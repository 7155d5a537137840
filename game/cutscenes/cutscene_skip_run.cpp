// The cutscene skip's run: its start (the host's verdict on every agent's graphs), and its step
// once per game-flow frame: the agents' state trackers, the hold for their answers, the near
// waits, the state hash, the wait estimate and the run-ahead that moves the agents' clock stamps
// back by frames, and the skip's end when the flow leaves its cutscene states.
#include "game/agents/agent_frame_steps.h"
#include "game/agents/interpolation.h"
#include "game/agents/motion_frame.h"
#include "game/agents/place_sync.h"
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_animator.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_skip.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/cutscene_skip_hooks.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/physics/physics_world.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/say.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_objects.h"
#include "game/script/script_records.h"

namespace {

constexpr s32 kNoWait = 2147483647;
constexpr u32 kSubFramesMax = 60;
constexpr u32 kNearWaitCondition = 10;
constexpr u32 kConditionKindMask = 0x1FFFFu;
constexpr u32 kTimerCondition = 5, kAnimationEndedCondition = 7, kPacketTimerCondition = 172,
              kAnimationLeftCondition = 65594;
constexpr u32 kPacketWaitsMove = 1u << 13, kPacketWaitsTurn = 1u << 14, kPacketNoWait = 1u << 31;
constexpr u32 kMoverArrived = 1u << 0, kMoverTurned = 1u << 1;
constexpr u32 kStateStartsAtSecond =
    1u << 10;  // of a state's own word: the near waits skip its first body
constexpr u32 kBodyAsleep = 1u << 3;            // of a physics body's byte +24
constexpr u32 kContextHidden = 1u;
constexpr u32 kRigidBodyBody = 212;  // of the object node's physics holder: its DynamicBody
constexpr u32 kBodyFlagsByte = 24, kBodyVelocity = 336;
constexpr f32 kMovingSquared = 0.0001f;
constexpr u32 kFnvBasis = 0x811C9DC5u, kFnvPrime = 16777619u;

// The flow states in which a cutscene runs.
bool InCutscene(u32 state) {
  return state == 11 || state == 13 || state == 14 || state == 15 || state == 17;
}

u32 WordAt(u32 address) { return address != 0 ? *GuestPointer<u32>(address) : 0; }

// The agent node of the context (its node of class 1 with the object node's class table), or null.
InstanceNodeType0* AgentObjectNode(u32 context) {
  auto* c = GuestPointer<InstanceContext>(context);
  GameNode* n = c != nullptr ? GetGameNode_(&c->nodes, 1) : nullptr;
  if (n == nullptr || n->table != qr::guest::kInstanceNodeType0Methods) return nullptr;
  return reinterpret_cast<InstanceNodeType0*>(n);
}

// The runner's level k while it counts: present, not left, and within the runner's depth.
const ExecutionState* LiveLevel(const BehaviourRunner* r, u32 k) {
  if (r->assignment == nullptr || r->depth == kNoLevel || k > r->depth || k >= kBehaviourLevels)
    return nullptr;
  const ExecutionState* level = r->levels[k];
  return level != nullptr && !LevelLeft(level) ? level : nullptr;
}

// The first graph of the runner's live levels that the host refuses, or -1.
s32 RefusedGraph(const BehaviourRunner* r) {
  if (r == nullptr) return -1;
  for (u32 k = 0; k < kBehaviourLevels; ++k) {
    const ExecutionState* level = LiveLevel(r, k);
    if (level == nullptr || level->script == nullptr) continue;
    const u16 graph = *reinterpret_cast<const u16*>(level->script);
    if (Platform::System::CutsceneSkippable(graph) == 0) return graph;
  }
  return -1;
}

StateTracker* FindTracker(u32 agent, u32 runner, u32 level) {
  CutsceneSkipState& s = SkipState();
  for (u32 i = 0; i < s.tracker_count; ++i) {
    StateTracker& t = s.trackers[i];
    if (t.agent == agent && t.runner == runner && t.level == level) return &t;
  }
  return nullptr;
}

bool LevelLoops(u32 agent, const BehaviourRunner* r, u32 k) {
  const StateTracker* t = FindTracker(agent, GuestAddress(r), k);
  return t != nullptr && t->looping != 0;
}

u32 MotionKind(u32 packet) {
  const auto* p = GuestPointer<const ControlPacket>(packet);
  return p != nullptr ? (p->mode & kPacketMotionKindMask) >> kPacketMotionKindShift : 0;
}

// Whether every command of the chain plays an animation (an empty chain does).
bool OnlyAnimations(u32 command) {
  for (u32 guard = 0; command != 0 && guard < 4096; ++guard) {
    const auto* c = GuestPointer<const ScriptCommand>(command);
    if (c->table != qr::guest::kCmd9_DoAnimationMethods) return false;
    command = c->next;
  }
  return true;
}

// Whether the change from `from` to `to` is a step of an animation loop: `to` is an empty state
// without a motion, reached from `from` only by jumps that play animations.
bool AnimationJump(u32 from, u32 to) {
  const auto* s = GuestPointer<const ScriptState>(to);
  if (from == 0 || s->word < kStateEmpty || MotionKind(s->packet) != 0) return false;
  bool reached = false;
  u32 body = GuestPointer<const ScriptState>(from)->bodies;
  for (u32 guard = 0; body != 0 && guard < 4096; ++guard) {
    const auto* b = GuestPointer<const StateBody>(body);
    if ((b->word & kBodyJump) != 0 && b->jump == to) {
      if (!OnlyAnimations(b->commands)) return false;
      reached = true;
    }
    body = (b->word & kBodyFollows) != 0 ? b->next : 0;
  }
  return reached;
}

void Track(u32 agent, const BehaviourRunner* r, u32 k) {
  CutsceneSkipState& s = SkipState();
  const ExecutionState* level = LiveLevel(r, k);
  const u32 now = level != nullptr ? GuestAddress(level->current) : 0;
  StateTracker* t = FindTracker(agent, GuestAddress(r), k);
  if (t == nullptr) {
    if (now != 0 && s.tracker_count < kSkipTrackersMax)
      s.trackers[s.tracker_count++] = {agent, GuestAddress(r), k, now, {}, 0, 0, {}};
    return;
  }
  if (now == t->current) return;
  if (now == 0) {
    t->current = 0;
    t->previous[0] = t->previous[1] = t->previous[2] = 0;
    t->repeats = 0;
    t->looping = 0;
    return;
  }
  const u32 was = t->current;
  t->repeats = AnimationJump(was, now) ? t->repeats + 1 : 0;
  u32 seen = 0;
  for (u32 i = 0; i < 3 && seen == 0; ++i) {
    if (t->previous[i] == now) seen = i + 1;
  }
  t->previous[2] = t->previous[1];
  t->previous[1] = t->previous[0];
  t->previous[0] = was;
  t->current = now;
  t->looping = seen != 0 && seen < t->repeats ? 1 : 0;
}

template <typename F>
void ForEachRunner(F&& f) {
  CutsceneSkipState& s = SkipState();
  for (u32 i = 0; i < s.agent_count; ++i) {
    InstanceNodeType0* node = AgentObjectNode(s.agents[i]);
    if (node == nullptr) continue;
    for (BehaviourRunner* r : node->runners) {
      if (r != nullptr) f(s.agents[i], node, r);
    }
  }
}

// The target's physics body while it is an awake, shown instance's; 0 otherwise.
u32 AwakeBody(u32 context) {
  InstanceNodeType0* node = AgentObjectNode(context);
  const u32 body = node != nullptr && node->rigid_body != nullptr
                       ? WordAt(GuestAddress(node->rigid_body) + kRigidBodyBody)
                       : 0;
  if (body == 0 || (*GuestPointer<u8>(body + kBodyFlagsByte) & kBodyAsleep) != 0) return 0;
  return (GuestPointer<InstanceContext>(context)->flags & kContextHidden) == 0 ? body : 0;
}

void GatherNearWaits() {
  CutsceneSkipState& s = SkipState();
  s.near_wait_count = 0;
  for (u32 i = 0; i < s.agent_count; ++i) {  // the list may grow while it is walked
    const u32 agent = s.agents[i];
    InstanceNodeType0* node = AgentObjectNode(agent);
    if (node == nullptr || (node->prototype.flags & kAgentFocusInstance) == 0) continue;
    const u32 target = GuestAddress(node->prototype.focus.instance);
    if (target == 0) continue;
    for (BehaviourRunner* r : node->runners) {
      if (r == nullptr) continue;
      for (u32 k = 0; k < kBehaviourLevels; ++k) {
        const ExecutionState* level = LiveLevel(r, k);
        if (level == nullptr || level->current == nullptr || LevelLoops(agent, r, k)) continue;
        const ScriptState* state = level->current;
        u32 body = state->bodies;
        if ((state->word & kStateStartsAtSecond) != 0 && body != 0) {
          const auto* first = GuestPointer<const StateBody>(body);
          body = (first->word & kBodyFollows) != 0 ? first->next : 0;
        }
        for (u32 guard = 0; body != 0 && guard < 4096; ++guard) {
          const auto* b = GuestPointer<const StateBody>(body);
          const auto* c = GuestPointer<const ScriptCondition>(b->condition);
          if ((b->word & kBodyCondition) != 0 && c != nullptr &&
              (c->header & kConditionKindMask) == kNearWaitCondition) {
            AddSkipAgent(target);
            const u32 awake = AwakeBody(target);
            if (awake != 0 && s.near_wait_count < kSkipNearWaitsMax) {
              s.near_waits[s.near_wait_count++] = {GuestAddress(node), b->condition, target, awake};
            }
          }
          body = (b->word & kBodyFollows) != 0 ? b->next : 0;
        }
      }
    }
  }
}

// Whether at least one live, awake body with a running clock exists and all of them are agents'.
bool BodiesAreAgents() {
  auto* world = GuestPointer<PhysicsWorld>(qr::guest::PhysicsWorld());
  if (world == nullptr || world->table == nullptr) return false;
  bool any = false;
  const s32 slots = world->slots >= 0 && world->slots <= 200 ? world->slots : 200;
  for (s32 i = 0; i < slots; ++i) {
    const u32 body = GuestAddress(world->table[i]);
    if (body == 0) continue;
    const u32 owner = WordAt(body + 740);
    if (owner == 0 || (GuestPointer<InstanceContext>(owner)->flags & kContextHidden) != 0) continue;
    const TimeClock* clock = GetContextClock(GuestPointer<InstanceContext>(owner));
    if (clock == nullptr || (clock->flags & kClockRunning) == 0) continue;
    if ((*GuestPointer<u8>(body + kBodyFlagsByte) & kBodyAsleep) != 0) continue;
    if (!IsSkipAgent(owner)) return false;
    any = true;
  }
  return any;
}

// The lowest live level whose state carries the packet, or kBehaviourLevels.
u32 PacketLevel(const BehaviourRunner* r, u32 packet) {
  for (u32 k = 0; k < kBehaviourLevels; ++k) {
    const ExecutionState* level = r->levels[k];
    if (level != nullptr && level->current != nullptr && level->current->packet == packet) return k;
  }
  return kBehaviourLevels;
}

u32 StateHash() {
  u32 h = kFnvBasis;
  ForEachRunner([&h](u32 agent, InstanceNodeType0*, BehaviourRunner* r) {
    for (u32 k = 0; k < kBehaviourLevels; ++k) {
      const ExecutionState* level = r->levels[k];
      const u32 x = level != nullptr && !LevelLoops(agent, r, k) ? GuestAddress(level->current) : 0;
      h = (h ^ x) * kFnvPrime;
    }
    u32 p = GuestAddress(r->packet);
    const u32 k = PacketLevel(r, p);
    if (k < kBehaviourLevels && LevelLoops(agent, r, k)) p = 0;
    h = (h ^ p ^ GuestAddress(r->assignment)) * kFnvPrime;
  });
  return h;
}

s32 Min(s32 a, s32 b) { return a < b ? a : b; }

// Seconds in clock units, truncated (saturating to -2^31 outside the 32-bit range).
s32 Units(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }

// The smallest wait of one runner in clock units: kNoWait for none, -1 when it cannot be told.
s32 RunnerWait(u32 agent, InstanceNodeType0* node, BehaviourRunner* r, s32 c, s32 step) {
  if (r->assignment == nullptr) return kNoWait;
  s32 w = kNoWait;
  const u32 packet = GuestAddress(r->packet);
  if (packet != 0) {
    const u32 k = PacketLevel(r, packet);
    if (k >= kBehaviourLevels || !LevelLoops(agent, r, k)) {
      const u32 mode = r->packet->mode;
      if ((r->flags & kRunnerMotionRunning) == 0) {
        w = -1;  // the packet has not started: its wait cannot be told
      } else if ((mode & kPacketNoWait) == 0) {
        if (r->wait_until > static_cast<s32>(qr::guest::BehaviourStatic())) w = r->wait_until - c;
      }
      if ((r->flags & kRunnerMotionRunning) != 0 && (mode & kPacketNoWait) == 0 &&
          node->mover != nullptr && MotionKind(packet) != 0) {
        const bool m = (mode & kPacketWaitsMove) != 0 && (node->mover->flags & kMoverArrived) == 0;
        const bool t = (mode & kPacketWaitsTurn) != 0 && (node->mover->flags & kMoverTurned) == 0;
        if (MotionKind(packet) == 5 && (m || t)) {
          w = Min(w, r->packet_start + InterpolationEndFrame(&node->prototype.base, r, step) - c);
        } else if (m || t) {
          const s32 e = SkippedMoveEndFrame(node, r, step);
          if (e != -1) {
            w = Min(w, r->packet_start + e - c);
          } else if (t && !m) {
            const f32 s = node->mover->rate;
            w = Min(w, s > 0.0f ? Units(1.0f / s) + 1 + r->packet_start - c : r->packet_start - c);
          }
        }
      }
    }
  }
  for (u32 k = 0; k < kBehaviourLevels; ++k) {
    const ExecutionState* level = LiveLevel(r, k);
    if (level == nullptr || level->current == nullptr || LevelLoops(agent, r, k)) continue;
    u32 body = level->current->bodies;
    for (u32 guard = 0; body != 0 && guard < 4096; ++guard) {
      const auto* b = GuestPointer<const StateBody>(body);
      const auto* cond = GuestPointer<const ScriptCondition>(b->condition);
      if ((b->word & kBodyCondition) != 0 && cond != nullptr) {
        const s32 q = Units(cond->threshold);
        auto* context = GuestPointer<InstanceContext>(agent);
        switch (cond->header & kConditionKindMask) {
          case kTimerCondition: w = Min(w, q + level->start_time - c + 1); break;
          case kAnimationEndedCondition: w = Min(w, AnimationLeft(context, c)); break;
          case kPacketTimerCondition:
            if (r->marked_time != 0) w = Min(w, q + r->marked_time - c + 1);
            break;
          case kAnimationLeftCondition: w = Min(w, AnimationLeft(context, c) - q - 1); break;
          default: break;
        }
      }
      body = (b->word & kBodyFollows) != 0 ? b->next : 0;
    }
  }
  return w;
}

void MoveBack(s32& stamp, s32 v) { stamp -= v; }
void MoveBackWhenSet(u32 address, s32 v) {
  if (address == 0) return;
  s32& word = *GuestPointer<s32>(address);
  if (word != 0) word -= v;
}

// The animation players of every list of a joint: started ones' start and every blend start.
void MovePlayersBack(u32 list, s32 v) {
  const auto* l = GuestPointer<const JointAnimationList>(list);
  if (l == nullptr) return;
  const u32 heads[2] = {l->joints, l->shapes};
  for (u32 head : heads) {
    for (u32 p = head, guard = 0; p != 0 && guard < 256; ++guard) {
      auto* player = GuestPointer<AnimationPlayer>(p);
      if ((player->flags & kPlayerStarted) != 0) player->start -= v;
      player->blend_start -= v;
      p = player->next;
    }
  }
}

// Every clock stamp the agent holds moves back by v, so that its waits end v sooner.
void MoveStampsBack(u32 agent, s32 v) {
  InstanceNodeType0* node = AgentObjectNode(agent);
  auto* context = GuestPointer<InstanceContext>(agent);
  if (node != nullptr) {
    for (BehaviourRunner* r : node->runners) {
      if (r == nullptr) continue;
      MoveBack(r->packet_start, v);
      if (r->wait_until > static_cast<s32>(qr::guest::BehaviourStatic())) r->wait_until -= v;
      if (r->marked_time != 0) r->marked_time -= v;
      for (ExecutionState* level : r->levels) {
        if (level != nullptr) level->start_time -= v;
      }
    }
    if (node->prototype.user_message != -1) node->prototype.user_message_tick -= v;
  }
  if (GameNode* character = GetGameNode_(&context->nodes, 12)) {
    const u32 record = WordAt(GuestAddress(character) + 24);
    if (record != 0) {
      MoveBackWhenSet(record + 116, v);
      MoveBackWhenSet(record + 124, v);
      const u32 a = WordAt(record + 152), b = WordAt(record + 160), c = WordAt(record + 168);
      const u32 d = WordAt(record + 172), e = WordAt(record + 156), f = WordAt(record + 164);
      if (a != 0) MoveBackWhenSet(a + 8, v);
      if (b != 0) {
        MoveBackWhenSet(b + 32, v);
        MoveBackWhenSet(b + 20, v);
        MoveBackWhenSet(b + 24, v);
        MoveBackWhenSet(b + 28, v);
      }
      if (c != 0) MoveBackWhenSet(c + 4, v);
      if (d != 0) {
        MoveBackWhenSet(d + 12, v);
        MoveBackWhenSet(d + 16, v);
      }
      if (e != 0) {
        MoveBackWhenSet(e + 4, v);
        MoveBackWhenSet(e + 12, v);
      }
      if (f != 0) MoveBackWhenSet(f + 16, v);
    }
  }
  if (GameNode* model = GetGameNode_(&context->nodes, 3)) {
    const auto* animator = GuestPointer<const OgiAnimator>(WordAt(GuestAddress(model) + 36));
    if (animator != nullptr) {
      const auto* root = GuestPointer<const JointNode>(animator->root);
      if (root != nullptr) MovePlayersBack(root->animations, v);
      const auto* slots = GuestPointer<const AnimatorTable>(animator->slots);
      const u32 count = slots != nullptr && slots->count <= 256 ? slots->count : 0;
      for (u32 i = 0; i < count; ++i) {
        if (const u32 joint = TableEntry(animator->slots, i)) {
          MovePlayersBack(GuestPointer<const JointNode>(joint)->animations, v);
        }
      }
    }
  }
}

// The joints a sub-frame poses go here, so that the joints drawn this frame stay untouched. An
// animator with more joints than it holds is not posed in a sub-frame.
constexpr u32 kScratchJoints = 256;
Matrix4x4 g_joint_scratch[kScratchJoints];

// The animation node's sub-frame: its players progressed to the clock's time and, when it is
// posed, its joints posed into the scratch area and its key points marked; then its update.
void UpdateAnimationNode(GameNode* node, TimeClock* clock) {
  auto* animator = GuestPointer<OgiAnimator>(WordAt(GuestAddress(node) + 36));
  if (animator != nullptr && WordAt(GuestAddress(node) + 28) != 0) {
    ProgressOgiAnimator(animator, clock->time, animator->pose.level);
    const auto* joints = GuestPointer<const AnimatorTable>(animator->joints);
    const u32 count = joints != nullptr ? joints->count : 0;
    if ((animator->flags & kAnimatorPosed) != 0 && animator->root != 0 && count <= kScratchJoints) {
      const AnimatorPose kept = animator->pose;
      animator->pose.matrices = GuestAddress(g_joint_scratch);
      animator->pose.write = GuestAddress(g_joint_scratch);
      TransformJoints(GuestPointer<JointNode>(animator->root), nullptr, nullptr, &animator->pose);
      animator->pose = kept;
      MarkKeyPointTransforms(animator, true);
    }
  }
  UpdateNode(node, clock);
}

constexpr u32 kNodeMoves = 1u << 3, kNodeDisplaced = 1u << 23;
// The node controller's frame entry and its table word (the controller's record is a layer above
// the cutscene code).
constexpr u32 kControllerTableWord = 8;
constexpr ClassSlot<24, void(TimeClock*)> kControllerFrame{};

// The agent node's sub-frame: its place and the saved position brought up to date, the mover,
// the trajectory and look controllers, each running runner's packet motion and orientation (runner
// 2 first), the movement step; a node that moves by displacement keeps the frame's displacement
// and goes back to where it stood unless the skip placed it.
void UpdateAgentNode(InstanceNodeType0* node, TimeClock* clock) {
  InstanceContext* context = AgentContext(node);
  ObjectPlace* place = context->place;
  if (place == nullptr) return;
  SyncPlacePosition(place);
  node->position_copy = place->position;
  u32& flags = node->prototype.flags;
  flags = (flags & ~(kNodeMoves | kNodePlacedByMotion | kAgentInterpolated)) | kNodeMoves;
  if (node->controller_list != 0) {
    CallClassTableAt(GuestPointer<void>(node->controller_list), kControllerTableWord,
                     kControllerFrame, clock);
  }
  if (node->trajectory != nullptr) StepTrajectory(node->trajectory, clock, node);
  if (node->hearing != nullptr) FUN_00237448(node->hearing, clock, node);
  bool running = false;
  BehaviourRunner* const order[2] = {node->runners[1], node->runners[0]};
  for (BehaviourRunner* r : order) {
    if (r == nullptr || r->assignment == nullptr) continue;
    running = true;
    if (r->packet != nullptr && (r->flags & kRunnerMotionRunning) != 0) PassPacketFrame(r, clock);
    StepAgentOrientation(node->trajectory, node);
  }
  if (!running) StepAgentOrientation(node->trajectory, node);
  FUN_00230e58(node, clock);
  if ((flags & kNodeDisplaced) != 0) {
    SyncPlacePosition(place);
    const Vector4& p = place->position;
    const Vector4& saved = node->position_copy;
    node->vector_c0 = Vector4{p.x - saved.x, p.y - saved.y, p.z - saved.z, node->vector_c0.w};
    if ((flags & kAgentInterpolated) == 0) StoreInstancePosition(context, &saved);
  }
  UpdateNode(&node->prototype.base, clock);
}

// One update of the gathered nodes without advancing a clock: each node runs as if its last
// update was one frame ago: the agent nodes' and animation nodes' sub-frames, the other classes'
// own updates (6, 11, 12 and 15); a node of class 1 that is no agent node is left alone. The
// contexts moved by a chunk's batch are told at its end.
void UpdateGatheredNodes(s32 v) {
  ChunkNodeTable& table = SkipChunkNodes();
  for (u32 i = 0; i < table.count && i < kSkipGatheredMax; ++i) {
    const GatheredNode& entry = table.entries[i];
    auto* node = GuestPointer<GameNode>(entry.node);
    if (node == nullptr || node->owner == nullptr) continue;
    TimeClock* clock = GetContextClock(node->owner);
    if (clock == nullptr) continue;
    const s32 now = clock->time;
    node->stamp = static_cast<u32>(now - v);
    if (entry.kind == 1) {
      if (node->table == qr::guest::kInstanceNodeType0Methods)
        UpdateAgentNode(reinterpret_cast<InstanceNodeType0*>(node), clock);
    } else if (entry.kind == 3) {
      UpdateAnimationNode(node, clock);
    } else if (entry.kind == 6 || entry.kind == 11 || entry.kind == 12 || entry.kind == 15) {
      NodeUpdate(node, clock);
    }
    node->stamp = static_cast<u32>(now);
    if (entry.last != 0 && MovedContexts().count != 0) TellMovedContexts();
  }
}

bool AnyNearWaitPasses() {
  const CutsceneSkipState& s = SkipState();
  for (u32 i = 0; i < s.near_wait_count; ++i) {
    if (NearWaitPasses(&s.near_waits[i])) return true;
  }
  return false;
}

void GatherNodes() {
  SkipChunkNodes().count = 0;
  auto* current = GuestPointer<ChunkData>(qr::guest::DrawnChunk());
  GatherChunkNodes(current);
  for (ChunkData* c = GetChunkListData_()->head; c != nullptr; c = c->next) {
    if (c != current) GatherChunkNodes(c);
  }
}

void RunAhead(s32 u, s32 v) {
  CutsceneSkipState& s = SkipState();
  GatherNodes();
  s.near_wait_passed = 0;
  const s64 steps = (static_cast<s64>(u) + v - 1) / v;  // a wait from disc data may be near 2^31
  if (steps < 2) return;
  const u32 frames = steps - 1 < kSubFramesMax ? static_cast<u32>(steps - 1) : kSubFramesMax;
  for (u32 f = 0; f < frames; ++f) {
    s.waits_ended += static_cast<u32>(v);
    for (u32 i = 0; i < s.agent_count; ++i) MoveStampsBack(s.agents[i], v);
    s.counting_events = 1;
    s.passed_events = 0;
    UpdateGatheredNodes(v);
    if (s.bodies_are_agents != 0 && qr::guest::PhysicsWorld() != 0) {
      StepPhysicsWorld(GuestPointer<PhysicsWorld>(qr::guest::PhysicsWorld()));
    }
    if (s.near_wait_passed == 0 && AnyNearWaitPasses()) s.near_wait_passed = 1;
    s.counting_events = 0;
    if (s.passed_events != 0) {
      if (s.held_frames < kSkipHeldFramesMax) s.waits_closed = kSkipHoldFrames;
      return;
    }
    if (s.near_wait_passed != 0) return;
  }
}

// The estimate and the run-ahead of one skip frame (after the hash held still).
void EstimateAndRunAhead(bool hash_changed) {
  CutsceneSkipState& s = SkipState();
  s32 u = kNoWait;
  s32 v = 0;
  bool untold = false;
  ForEachRunner([&](u32 agent, InstanceNodeType0* node, BehaviourRunner* r) {
    const TimeClock* clock = GetContextClock(GuestPointer<InstanceContext>(agent));
    if (clock == nullptr) return;
    const s32 w = RunnerWait(agent, node, r, clock->time, clock->delta);
    if (w == -1) untold = true;
    if (w < u) {
      u = w;
      v = clock->delta;
    }
  });
  if (untold && s.held_frames < kSkipHeldFramesMax) {
    ++s.held_frames;
    return;
  }
  bool passes = false;
  s32 moving_step = 0;
  bool moving = false;
  for (u32 i = 0; i < s.near_wait_count; ++i) {
    const NearWait& wait = s.near_waits[i];
    if (NearWaitPasses(&wait)) {
      passes = true;
      continue;
    }
    if (s.bodies_are_agents == 0) continue;
    const f32* velocity = GuestPointer<const f32>(wait.body + kBodyVelocity);
    if (velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2] >
        kMovingSquared) {
      const TimeClock* clock = GetContextClock(GuestPointer<InstanceContext>(wait.target));
      moving_step = clock != nullptr ? clock->delta : 0;
      moving = true;
    }
  }
  if (!passes && moving && (u == kNoWait || v < 1)) {
    u = 61 * moving_step;
    v = moving_step;
  }
  s.stalled_frames = u == kNoWait && !hash_changed ? s.stalled_frames + 1 : 0;
  if (u != kNoWait && v >= 1 && u > v && !passes) RunAhead(u, v);
}

}  // namespace

void StartCutsceneSkip() {
  CutsceneSkipState& s = SkipState();
  if (s.skipping != 0 || s.director == 0) return;
  s32 g = s.cutscene_site;
  for (u32 i = 0; i < s.agent_count && g == -1; ++i) {
    InstanceNodeType0* node = AgentObjectNode(s.agents[i]);
    if (node == nullptr) continue;
    for (BehaviourRunner* r : node->runners) {
      if (g == -1) g = RefusedGraph(r);
    }
  }
  if (g != -1) {
    s.cutscene_site = g;
    if (s.refusal_logged == 0) {
      s.refusal_logged = 1;
      SayLine()
          .Text("[qr.cutscene] not skipped: this cutscene (graph ")
          .Decimal(static_cast<u32>(g))
          .Text(") cannot be skipped; it plays as watched")
          .Say();
    }
    return;
  }
  const u32 player = qr::guest::PlayerContextRef();
  if (player != 0) AddSkipAgent(WordAt(player));
  s.skipping = 1;
  s.skip_frames = s.waits_closed = s.held_frames = s.waits_ended = 0;
  s.state_hash = s.stalled_frames = s.tracker_count = s.near_wait_count = 0;
  if (const u32 address = qr::guest::VideoController()) {
    auto* video = GuestPointer<VideoController>(address);
    if ((video->flags & kVideoSoundOnly) != 0) {
      StopCutsceneSound();
      video->flags &= ~(kVideoStartWaits | kVideoAccepted);
      if (video->state == kVideoQueued) {
        StopCutscenePlayback(address);
        video->state = kVideoEnded;
        video->flags &= ~kVideoSoundOnly;
      }
    }
  }
  SayLine().Text("[qr.cutscene] skipped: ").Decimal(s.agent_count).Text(" agents").Say();
}

void StepCutsceneSkip(u32 state, u32 requested) {
  CutsceneSkipState& s = SkipState();
  ++s.frame_counter;
  const bool in_cutscene = InCutscene(state) || InCutscene(requested);
  if (s.skipping == 0) {
    if (s.director != 0 && !in_cutscene) {
      LogAgents(s.cut != 0 ? "cut short (a piece could not be read)" : "watched");
      ResetSkipRecord();
    }
    return;
  }
  ++s.skip_frames;
  ForEachRunner([](u32 agent, InstanceNodeType0*, BehaviourRunner* r) {
    for (u32 k = 0; k < kBehaviourLevels; ++k) Track(agent, r, k);
  });
  bool hold = false;
  if (s.waits_closed != 0) {
    --s.waits_closed;
    ++s.held_frames;
    hold = s.waits_closed != 0;
  }
  if (in_cutscene && !hold) {
    GatherNearWaits();
    s.bodies_are_agents = BodiesAreAgents() ? 1 : 0;
    const u32 h = StateHash();
    const bool changed = h != s.state_hash;
    s.state_hash = h;
    if (changed && s.held_frames < kSkipHeldFramesMax) {
      ++s.held_frames;
      s.stalled_frames = 0;
    } else {
      EstimateAndRunAhead(changed);
    }
  }
  if (in_cutscene || s.skipping == 0) return;
  EndCutsceneSkip();
}
