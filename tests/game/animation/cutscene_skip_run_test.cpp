// The cutscene skip's run on kit agents (their object nodes carry the object node's class table):
// the start with the host's verdict (the product's skip table) and its lines, and the step: the
// unwatched end, the hold for answers, the held and stalled frames, the run-ahead's length and the
// end when the flow leaves its cutscene states.
#include "game/agents/motion_block.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/agents/wobble.h"
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/core/clock.h"
#include "game/cutscenes/cutscene_skip.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/cutscene_skip_hooks.h"
#include "game/guest_map.h"
#include "game/core/object_place.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_objects.h"
#include "game/script/script_records.h"
#include "game/testkit/animation/cutscene_skip_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/title/controllers/node_controller.h"

namespace {

constexpr u32 kCutsceneState = 13, kPlayingState = 12;
// Graphs of the built-in tweaks' table: 3483 may be skipped, 3497 may not.
const u16 kSkippableGraph = 3483, kRefusedGraph = 3497;

const char* Line(u32 back) {
  const u32 calls = qt::Calls("orve_system_kputs");
  if (calls <= back) return "";
  return GuestPointer<char>(static_cast<u32>(qt::CallArg("orve_system_kputs", calls - 1 - back, 0)));
}

// An agent whose runner 1 runs a behaviour of `graph` at level 0 in a state of one body; the
// clock at 100 in frames of 10 units.
struct SkipAgent {
  InstanceNodeType0* agent;
  InstanceContext* context;
  BehaviourRunner* r;
  ScriptState* state;
  ScriptCondition* condition;
  explicit SkipAgent(const u16* graph = &kSkippableGraph) {
    agent = qt::NewBehaviourAgent();
    agent->prototype.base.table = qr::guest::kInstanceNodeType0Methods;
    context = AgentContext(agent);
    r = qt::AgentRunner(agent, 0);
    r->assignment = qt::NewRecord<BehaviourAssignment>();
    r->depth = 0;
    if (r->levels[0] == nullptr) r->levels[0] = ConstructExecutionState(qt::NewRecord<ExecutionState>());
    r->levels[0]->script = reinterpret_cast<ScriptData*>(const_cast<u16*>(graph));
    state = qt::NewRecord<ScriptState>();
    condition = qt::NewRecord<ScriptCondition>();
    auto* body = qt::NewRecord<StateBody>();
    body->word = kBodyCondition;
    body->condition = GuestAddress(condition);
    state->bodies = GuestAddress(body);
    r->levels[0]->current = state;
    *qt::KitClock(agent) = TimeClock{kClockRunning, 100, 10};
  }
  // The level waits on a timer that ends `units` after the clock's time.
  void TimerEndsIn(s32 units) {
    condition->header = 5;
    condition->threshold = 0.0f;
    r->levels[0]->start_time = 100 + units - 1;
  }
};

// A recorded cutscene directed by the agent, the world without chunks, bodies or a player.
void Record(InstanceContext* director) {
  qt::NoSkip();
  qr::guest::PlayerContextRef() = 0;
  qr::guest::VideoController() = 0;
  qr::guest::PhysicsWorld() = 0;
  qr::guest::DrawnChunk() = 0;
  qt::RecordCutscene(director);
  qt::ClearCalls();
}

// The context stands in a loaded chunk that is the drawn one, whose nodes of `node_class` alone
// a run-ahead gathers.
void InDrawnChunk(InstanceContext* context, u8 node_class) {
  ChunkData* chunk = qt::NewTestChunk();
  chunk->flags = (chunk->flags & ~kChunkStateMask) | kChunkShown << kChunkStateShift;
  qt::PlaceInChunk(context, chunk);
  qr::guest::DrawnChunk() = GuestAddress(chunk);
  qr::guest::NodeClassOrderLength() = 1;
  qr::guest::NodeClassOrder()[0] = node_class;
}

}  // namespace

QT_TEST(CutsceneSkipRun, TheStartAsksTheHostOfEveryAgent) {
  struct Case {
    const char* label;
    const u16* graph;
    bool starts;
    const char* line;
  } cases[] = {
      {"skippable", &kSkippableGraph, true, "[qr.cutscene] skipped: 3 agents\n"},
      {"refused", &kRefusedGraph, false,
       "[qr.cutscene] not skipped: this cutscene (graph 3497) cannot be skipped; it plays as watched\n"},
  };
  for (const Case& k : cases) {
    SkipAgent director;
    SkipAgent actor(k.graph);
    Record(director.context);
    NoteCutsceneAgent(director.context, actor.context);
    InstanceContext* player = qt::NewContext(nullptr);
    u32* reference = qt::NewRecord<u32>();
    *reference = GuestAddress(player);
    qr::guest::PlayerContextRef() = GuestAddress(reference);
    StartCutsceneSkip();
    StartCutsceneSkip();  // pressed again: nothing more, not even the refusal
    if ((SkipState().skipping != 0) != k.starts) QT_FAIL(k.label);
    if (qt::Calls("orve_system_kputs") != 1 || strcmp(Line(0), k.line) != 0) QT_FAIL(k.label);
    if (IsSkipAgent(GuestAddress(player)) != k.starts) QT_FAIL(k.label);
    if (!k.starts && SkipState().director != 1) QT_FAIL(k.label);  // recording goes on
  }
  // Nothing is recorded: no skip and nothing said.
  qt::NoSkip();
  qt::ClearCalls();
  StartCutsceneSkip();
  QT_EXPECT_EQ(SkipState().skipping, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 0u);
}

// A sound-only cutscene still queued stops and ends when the skip starts; one that plays only
// forgets its start wait.
QT_TEST(CutsceneSkipRun, TheStartEndsAQueuedSoundOnlyCutscene) {
  struct Case {
    const char* label;
    s32 state, state_after;
    u32 flags_after;
  } cases[] = {
      {"queued", kVideoQueued, kVideoEnded, 0},
      {"playing", kVideoPlaying, kVideoPlaying, kVideoSoundOnly},
  };
  for (const Case& k : cases) {
    SkipAgent director;
    Record(director.context);
    VideoController* video = ConstructVideoController(qt::NewRecord<VideoController>(), 0, 1);
    video->flags = kVideoSoundOnly | kVideoStartWaits | kVideoAccepted;
    video->state = k.state;
    qr::guest::VideoController() = GuestAddress(video);
    StartCutsceneSkip();
    if (video->state != k.state_after || video->flags != k.flags_after) QT_FAIL(k.label);
    qr::guest::VideoController() = 0;
  }
}

// The run-ahead moves the agents ahead by one frame less than their shortest wait, at most 60.
QT_TEST(CutsceneSkipRun, TheRunAheadCoversTheShortestWait) {
  struct Case {
    const char* label;
    s32 wait;  // units; a frame is 10
    u32 ahead;  // units the waits ended
  } cases[] = {
      {"one frame: nothing", 10, 0},
      {"two frames: one", 20, 10},
      {"a hundred frames: sixty", 1000, 600},
  };
  for (const Case& k : cases) {
    SkipAgent director;
    Record(director.context);
    director.TimerEndsIn(k.wait);
    StartCutsceneSkip();
    StepCutsceneSkip(kCutsceneState, kCutsceneState);  // the state hash is new: held
    if (SkipState().held_frames != 1 || SkipState().waits_ended != 0) QT_FAIL(k.label);
    const s32 entered = director.r->levels[0]->start_time;
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    if (SkipState().waits_ended != k.ahead) QT_FAIL(k.label);
    if (director.r->levels[0]->start_time != entered - static_cast<s32>(k.ahead)) QT_FAIL(k.label);
    if (SkipState().stalled_frames != 0) QT_FAIL(k.label);
  }
}

// An answer awaited holds three frames: the first two end after the trackers, the third goes on.
QT_TEST(CutsceneSkipRun, AnAnswerHoldsThreeFrames) {
  SkipAgent director;
  SkipAgent other;
  Record(director.context);
  director.TimerEndsIn(1000);
  StartCutsceneSkip();
  StepCutsceneSkip(kCutsceneState, kCutsceneState);
  StepCutsceneSkip(kCutsceneState, kCutsceneState);
  const u32 ended = SkipState().waits_ended;
  NoteCutsceneAgent(director.context, other.context);
  QT_EXPECT_EQ(SkipState().waits_closed, kSkipHoldFrames);
  const u32 held = SkipState().held_frames;
  StepCutsceneSkip(kCutsceneState, kCutsceneState);
  StepCutsceneSkip(kCutsceneState, kCutsceneState);
  QT_EXPECT_EQ(SkipState().held_frames, held + 2);
  QT_EXPECT_EQ(SkipState().waits_ended, ended);
  StepCutsceneSkip(kCutsceneState, kCutsceneState);  // the hash counts the new agent: held
  QT_EXPECT_EQ(SkipState().held_frames, held + 4);
  StepCutsceneSkip(kCutsceneState, kCutsceneState);
  QT_EXPECT_GT(SkipState().waits_ended, ended);
}

// Agents that wait on nothing stall the skip after 120 frames; a wait that cannot be told holds
// at most 240 frames and then no longer runs ahead.
QT_TEST(CutsceneSkipRun, StalledAndHeldFrames) {
  {
    SkipAgent director;
    Record(director.context);
    director.condition->header = 0;  // no condition that waits
    StartCutsceneSkip();
    StepCutsceneSkip(kCutsceneState, kCutsceneState);  // held: the hash is new
    for (u32 i = 0; i < 119; ++i) StepCutsceneSkip(kCutsceneState, kCutsceneState);
    QT_EXPECT_FALSE(CutsceneSkipStalled());
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    QT_EXPECT_TRUE(CutsceneSkipStalled());
  }
  {
    SkipAgent director;
    Record(director.context);
    director.TimerEndsIn(1000);
    director.r->packet = qt::NewRecord<ControlPacket>();  // a packet that has not started
    director.r->levels[0]->current->packet = GuestAddress(director.r->packet);
    StartCutsceneSkip();
    for (u32 i = 0; i < 300; ++i) StepCutsceneSkip(kCutsceneState, kCutsceneState);
    QT_EXPECT_EQ(SkipState().held_frames, kSkipHeldFramesMax);
    QT_EXPECT_EQ(SkipState().waits_ended, 0u);
    QT_EXPECT_FALSE(CutsceneSkipStalled());
  }
}

// Leaving the cutscene states ends a skip with its lines, or logs a cutscene watched to its end.
QT_TEST(CutsceneSkipRun, TheFlowLeavingTheCutsceneEndsIt) {
  struct Case {
    const char* label;
    bool skip;
    u32 state, requested;
    bool ends;
    const char* last_line;
  } cases[] = {
      {"skipped, flow plays", true, kPlayingState, kPlayingState, true, "[qr.cutscene] skipped, 2 agents:"},
      {"skipped, a cutscene state requested", true, kPlayingState, 15, false, nullptr},
      {"watched, flow plays", false, kPlayingState, kPlayingState, true, "[qr.cutscene] watched, 1 agents:"},
      {"watched, still in the cutscene", false, 17, kPlayingState, false, nullptr},
  };
  for (const Case& k : cases) {
    SkipAgent director;
    Record(director.context);
    director.TimerEndsIn(1000);
    if (k.skip) {
      InstanceContext* player = qt::NewContext(nullptr);
      u32* reference = qt::NewRecord<u32>();
      *reference = GuestAddress(player);
      qr::guest::PlayerContextRef() = GuestAddress(reference);
      StartCutsceneSkip();
    }
    qt::ClearCalls();
    StepCutsceneSkip(k.state, k.requested);
    if ((SkipState().director == 0) != k.ends) QT_FAIL(k.label);
    if (SkipState().skipping != (k.skip && !k.ends ? 1 : 0)) QT_FAIL(k.label);
    if (k.last_line != nullptr && strncmp(Line(0), k.last_line, strlen(k.last_line)) != 0) QT_FAIL(k.label);
    if (k.last_line == nullptr && qt::Calls("orve_system_kputs") != 0) QT_FAIL(k.label);
  }
}

namespace {
void RaisesATriggerEvent(qt::RecordingNode*) { NoteCutscenePassedEvent(); }
}  // namespace

// The run-ahead updates the agents' gathered nodes in each sub-frame; a trigger event raised in
// one stops it at once and holds for the answer.
QT_TEST(CutsceneSkipRun, ATriggerEventStopsTheRunAhead) {
  struct Case {
    const char* label;
    bool raises;
    u32 updates, ahead, countdown;
  } cases[] = {{"quiet", false, 60, 600, 0}, {"an event raised", true, 1, 10, kSkipHoldFrames}};
  for (const Case& k : cases) {
    SkipAgent director;
    Record(director.context);
    director.TimerEndsIn(1000);
    director.agent->prototype.flags |= 1u << 3;  // the agent moves
    qt::RecordingNode* effect = qt::NewRecordingNode(6);
    if (k.raises) effect->on_update = &RaisesATriggerEvent;
    qt::AddNodeToContext(director.context, &effect->base);
    InDrawnChunk(director.context, 6);
    StartCutsceneSkip();
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    if (effect->updates != k.updates || SkipState().waits_ended != k.ahead) QT_FAIL(k.label);
    if (SkipState().waits_closed != k.countdown || SkipState().counting_events != 0) QT_FAIL(k.label);
    qr::guest::DrawnChunk() = 0;
  }
}

namespace {
bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }
}  // namespace

// An agent's sub-frame runs its controllers once: the trajectory, the movement step and the
// orientation once per running runner (once when none runs); its stamp is the clock's after.
QT_TEST(CutsceneSkipRun, AnAgentsSubFrameRunsItsControllers) {
  struct Case {
    const char* label;
    bool second_runner;
    u64 orientations;
  } cases[] = {{"one runner", false, 1}, {"two runners", true, 2}};
  for (const Case& k : cases) {
    SkipAgent director;
    Record(director.context);
    director.TimerEndsIn(20);  // one sub-frame
    if (k.second_runner) qt::AgentRunner(director.agent, 1)->assignment = qt::NewRecord<BehaviourAssignment>();
    director.agent->prototype.flags |= 1u << 3;
    InDrawnChunk(director.context, 1);
    qt::LiftEachOrientation(director.agent);
    StartCutsceneSkip();
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    qt::ClearCalls();
    SyncPlacePosition(director.context->place);
    const f32 before = director.context->place->position.y;
    director.agent->sense_word = (director.agent->sense_word & ~0xFFu) | 5u;  // the movement step counts it down
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    SyncPlacePosition(director.context->place);
    if (SkipState().waits_ended != 10) QT_FAIL(k.label);
    if ((director.agent->sense_word & 0xFFu) != 4u) QT_FAIL(k.label);
    // The trajectory's step holds the offset at 0.5 up; each orientation step lifts the agent by it.
    const f32 lift = director.context->place->position.y - before;
    if (!Near(lift, 0.5f * static_cast<f32>(k.orientations))) QT_FAIL(k.label);
    if (director.agent->prototype.base.stamp != static_cast<u32>(qt::KitClock(director.agent)->time)) QT_FAIL(k.label);
    qr::guest::DrawnChunk() = 0;
  }
}

namespace {
u32 AnimationNodeClass(GameNode*) { return 3; }
}  // namespace

// A sub-frame moves every clock stamp the agents hold back by a frame: the runner's start and
// level entries always, its end and timer only when set, the message tick only with a message,
// the animation players' blend starts always and their starts only once started.
QT_TEST(CutsceneSkipRun, ASubFrameMovesTheAgentsStampsBack) {
  SkipAgent director;
  Record(director.context);
  director.TimerEndsIn(20);  // one sub-frame of 10 units
  BehaviourRunner* r = director.r;
  r->packet_start = 50;
  r->wait_until = 0;
  r->marked_time = 80;
  BehaviourRunner* second = qt::AgentRunner(director.agent, 1);
  second->packet_start = 50;
  second->wait_until = 70;
  second->marked_time = 0;
  director.agent->prototype.user_message = -1;
  director.agent->prototype.user_message_tick = 40;
  auto* started = qt::NewRecord<AnimationPlayer>();
  auto* waiting = qt::NewRecord<AnimationPlayer>();
  *started = AnimationPlayer{};
  started->flags = kPlayerStarted;
  started->start = 30;
  started->blend_start = 5;
  started->next = GuestAddress(waiting);
  waiting->start = 30;
  waiting->blend_start = 5;
  auto* list = qt::NewRecord<JointAnimationList>();
  list->joints = GuestAddress(started);
  auto* root = qt::NewRecord<JointNode>();
  root->animations = GuestAddress(list);
  auto* animator = qt::NewRecord<OgiAnimator>();
  animator->root = GuestAddress(root);
  GameNode* model = qt::NewKitNode(qt::NewBlock(64), 64, qt::DefaultNodeClass(12, &AnimationNodeClass).address());
  *GuestPointer<u32>(GuestAddress(model) + 36) = GuestAddress(animator);
  qt::AddNodeToContext(director.context, model);
  const s32 entered = r->levels[0]->start_time;
  StartCutsceneSkip();
  StepCutsceneSkip(kCutsceneState, kCutsceneState);
  StepCutsceneSkip(kCutsceneState, kCutsceneState);
  QT_ASSERT_EQ(SkipState().waits_ended, 10u);
  QT_EXPECT_EQ(r->packet_start, 40);
  QT_EXPECT_EQ(r->levels[0]->start_time, entered - 10);
  QT_EXPECT_EQ(r->wait_until, 0);
  QT_EXPECT_EQ(r->marked_time, 70);
  QT_EXPECT_EQ(second->packet_start, 40);
  QT_EXPECT_EQ(second->wait_until, 60);
  QT_EXPECT_EQ(second->marked_time, 0);
  QT_EXPECT_EQ(director.agent->prototype.user_message_tick, 40);
  QT_EXPECT_EQ(started->start, 20);
  QT_EXPECT_EQ(started->blend_start, -5);
  QT_EXPECT_EQ(waiting->start, 30);
  QT_EXPECT_EQ(waiting->blend_start, -5);
}

// An agent idling through an animation loop (two empty states jumping to each other with only
// play-animation commands) is found looping: its changes no longer count as progress, so the skip
// stalls. The same loop through another command keeps counting.
QT_TEST(CutsceneSkipRun, AnAnimationLoopIsNoProgress) {
  struct Case {
    const char* label;
    bool animation_only;
    bool stalls;
  } cases[] = {{"play-animation jumps", true, true}, {"another command", false, false}};
  for (const Case& k : cases) {
    SkipAgent director;
    Record(director.context);
    director.condition->header = 0;
    ScriptState* states[2] = {qt::NewRecord<ScriptState>(), qt::NewRecord<ScriptState>()};
    for (u32 i = 0; i < 2; ++i) {
      auto* command = qt::NewRecord<ScriptCommand>();
      command->table = k.animation_only ? qr::guest::kCmd9_DoAnimationMethods : qr::guest::kCmd56_ClearAnimationMethods;
      auto* jump = qt::NewRecord<StateBody>();
      jump->word = kBodyJump;
      jump->jump = GuestAddress(states[1 - i]);
      jump->commands = GuestAddress(command);
      states[i]->word = kStateEmpty;
      states[i]->bodies = GuestAddress(jump);
    }
    StartCutsceneSkip();
    for (u32 f = 0; f < 12; ++f) {
      director.r->levels[0]->current = states[f & 1];
      StepCutsceneSkip(kCutsceneState, kCutsceneState);
    }
    if ((SkipState().stalled_frames > 0) != k.stalls) QT_FAIL(k.label);
  }
}

// An agent waiting to come near its target draws the target into the agents; without a physics
// body the target gives no near wait to measure.
QT_TEST(CutsceneSkipRun, ANearWaitDrawsItsTargetIn) {
  struct Case {
    const char* label;
    u32 kind;
    bool focus;
    bool joins;
  } cases[] = {{"a near wait", 10, true, true}, {"no target", 10, false, false}, {"a timer", 5, true, false}};
  for (const Case& k : cases) {
    SkipAgent director;
    SkipAgent target;
    Record(director.context);
    director.condition->header = k.kind;
    director.condition->threshold = 1000.0f;
    if (k.focus) {
      director.agent->prototype.flags |= kAgentFocusInstance;
      director.agent->prototype.focus.instance = target.context;
    }
    StartCutsceneSkip();
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    if (IsSkipAgent(GuestAddress(target.context)) != k.joins || SkipState().near_wait_count != 0) QT_FAIL(k.label);
  }
}

namespace {
InstanceContext* g_moved_agent = nullptr;
bool g_mover_places = false;
// The agent's mover update of the sub-frame: one unit along x, and the skip's placement mark when
// the case asks for it.
void MoverStepsAlong(void*, TimeClock*) {
  ObjectPlace* place = g_moved_agent->place;
  place->position.x += 1.0f;
  if (g_mover_places) {
    InstanceNodeType0* node = reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&g_moved_agent->nodes, 1));
    node->prototype.flags |= kAgentInterpolated;
  }
}
}  // namespace

// An agent that moves by displacement keeps the sub-frame's displacement and is put back where it
// stood, unless the skip placed it; an agent that moves itself stays where its step took it.
QT_TEST(CutsceneSkipRun, ADisplacedAgentIsPutBack) {
  constexpr u32 kDisplaced = 1u << 23;
  struct Case {
    const char* label;
    u32 flags;
    bool skip_places;
    f32 moved;         // x after, from where it stood
    f32 displacement;  // kept x
  } cases[] = {
      {"by displacement: put back", kDisplaced, false, 0.0f, 1.0f},
      {"by displacement, placed by the skip", kDisplaced, true, 1.0f, 1.0f},
      {"moving itself", 0, false, 1.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SkipAgent director;
    Record(director.context);
    director.TimerEndsIn(20);  // one sub-frame
    director.agent->prototype.flags |= (1u << 3) | k.flags;
    u8* mover = qt::NewBlock(16);
    *reinterpret_cast<u32*>(mover + offsetof(NodeController, table)) =
        qt::ClassTable::New(4).Entry(kNodeControllerFrameSlot, &MoverStepsAlong).address();
    director.agent->controller_list = GuestAddress(mover);
    g_moved_agent = director.context;
    g_mover_places = k.skip_places;
    InDrawnChunk(director.context, 1);
    const f32 x = director.context->place->position.x;
    StartCutsceneSkip();
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    StepCutsceneSkip(kCutsceneState, kCutsceneState);
    if (SkipState().waits_ended != 10) QT_FAIL(k.label);
    if (director.context->place->position.x != x + k.moved) QT_FAIL(k.label);
    if (director.agent->vector_c0.x != k.displacement) QT_FAIL(k.label);
    if (MovedContexts().count != 0) QT_FAIL(k.label);  // told at the batch's end
    qr::guest::DrawnChunk() = 0;
  }
}
