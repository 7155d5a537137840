// The cutscene skip's books (agents, message ring, the host's verdict, forgetting) and the flow's
// hooks into them (who is skipped, the stall, the end of a skip and its lines), on the product's
// skip table.
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/flow/cutscene_skip_hooks.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/game_object.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/testkit/animation/cutscene_skip_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"

namespace {

InstanceContext* Context() { return qt::NewContext(nullptr); }
u32 AnimationNodeClass(GameNode*) { return 3; }
u32 At(InstanceContext* c) { return GuestAddress(c); }

// Says a message from `a` to `b` `age` frames before now (while nothing is recorded).
void MessageAged(InstanceContext* a, InstanceContext* b, u32 age) {
  SkipState().frame_counter -= age;
  NoteCutsceneAgent(a, b);
  SkipState().frame_counter += age;
}

const char* Line(u32 back) {
  const u32 calls = qt::Calls("orve_system_kputs");
  if (calls <= back) return "";
  return GuestPointer<char>(static_cast<u32>(qt::CallArg("orve_system_kputs", calls - 1 - back, 0)));
}

// An agent named `name` (its object node's game object's name).
InstanceContext* Named(const char* name) {
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  auto* object = qt::NewRecord<GameObject>();
  object->name.text = GuestAddress(name);
  object->name.length = static_cast<s32>(strlen(name));
  agent->prototype.game_object = GuestAddress(object);
  return agent->prototype.base.owner;
}

}  // namespace

QT_TEST(CutsceneSkipBooks, TheDirectorReplaysRecentMessages) {
  struct Case {
    const char* label;
    u32 age;
    bool joins;
  } cases[] = {{"60 frames old", 60, true}, {"61 frames old", 61, false}, {"just now", 0, true}};
  for (const Case& c : cases) {
    qt::NoSkip();
    InstanceContext* d = Context();
    InstanceContext* a = Context();
    SkipState().frame_counter = 1000;
    MessageAged(d, a, c.age);
    qt::RecordCutscene(d);
    if (IsSkipAgent(At(a)) != c.joins) QT_FAIL(c.label);
    if (SkipState().agents[0] != At(d)) QT_FAIL(c.label);
  }
}

QT_TEST(CutsceneSkipBooks, TwoPassesFollowAChainWhateverItsRingOrder) {
  InstanceContext* d = Context();
  InstanceContext* a = Context();
  InstanceContext* b = Context();
  SkipState().ring_index = 5;
  NoteCutsceneAgent(a, b);  // index 5
  SkipState().ring_index = 9;
  NoteCutsceneAgent(d, a);  // index 9
  qt::RecordCutscene(d);
  QT_EXPECT_EQ(SkipState().agent_count, 3u);
  QT_EXPECT_EQ(SkipState().agents[1], At(a));
  QT_EXPECT_EQ(SkipState().agents[2], At(b));
}

QT_TEST(CutsceneSkipBooks, MessagesAndTellsNeedAnAgentToStartFrom) {
  InstanceContext* a = Context();
  InstanceContext* b = Context();
  NoteCutsceneAgent(a, b);
  qt::RecordCutscene(nullptr);  // a director of 0 still records
  QT_EXPECT_EQ(SkipState().director, 1u);
  QT_EXPECT_EQ(SkipState().agent_count, 0u);
  const u32 ring = SkipState().ring_index;
  NoteCutsceneAgent(a, b);
  NoteCutsceneTold(a, b);
  QT_EXPECT_EQ(SkipState().agent_count, 0u);
  QT_EXPECT_EQ(SkipState().ring_index, ring);  // recording: no ring entry
  // With a director, the ring's message and its tells pull the others in, in the order noted.
  qt::RecordCutscene(a);
  InstanceContext* c = Context();
  NoteCutsceneTold(a, c);
  NoteCutsceneAgent(c, b);  // already an agent: nothing added
  QT_EXPECT_EQ(SkipState().agent_count, 3u);
  QT_EXPECT_EQ(SkipState().agents[1], At(b));
  QT_EXPECT_EQ(SkipState().agents[2], At(c));
  // Messages with an empty side are not noted at all.
  ForgetCutsceneAgents();
  NoteCutsceneAgent(nullptr, b);
  NoteCutsceneAgent(a, nullptr);
  QT_EXPECT_EQ(SkipState().ring_index, ring);
}

QT_TEST(CutsceneSkipBooks, TheAgentsListHoldsAHundredAndTwentyEight) {
  InstanceContext* d = Context();
  qt::RecordCutscene(d);
  for (u32 i = 1; i < kSkipAgentsMax; ++i) NoteCutsceneAgent(d, Context());
  QT_EXPECT_EQ(SkipState().agent_count, kSkipAgentsMax);
  InstanceContext* late = Context();
  NoteCutsceneAgent(d, late);
  NoteCutsceneTold(d, late);
  QT_EXPECT_EQ(SkipState().agent_count, kSkipAgentsMax);
  QT_EXPECT_FALSE(IsSkipAgent(At(late)));
}

QT_TEST(CutsceneSkipBooks, ARunningSkipHoldsForAnAnswer) {
  struct Case {
    const char* label;
    bool to_itself;
    u8 skipping;
    u32 held;
    u32 countdown;
  } cases[] = {{"an answer awaited", false, 1, 239, 3}, {"held enough", false, 1, 240, 0},
               {"to itself", true, 1, 0, 0},          {"no skip", false, 0, 0, 0}};
  for (const Case& c : cases) {
    InstanceContext* d = Context();
    qt::RecordCutscene(d);
    SkipState().skipping = c.skipping;
    SkipState().held_frames = c.held;
    SkipState().waits_closed = 0;
    NoteCutsceneAgent(d, c.to_itself ? d : Context());
    if (SkipState().waits_closed != c.countdown) QT_FAIL(c.label);
  }
}

QT_TEST(CutsceneSkipBooks, ADestroyedInstanceIsForgottenEverywhere) {
  InstanceContext* d = Context();
  InstanceContext* a = Context();
  InstanceContext* b = Context();
  NoteCutsceneAgent(b, a);
  NoteCutsceneAgent(a, b);
  qt::RecordCutscene(d);
  NoteCutsceneAgent(d, a);
  NoteCutsceneAgent(d, b);
  SkipState().trackers[0].agent = At(d);
  SkipState().trackers[1].agent = At(a);
  SkipState().trackers[2].agent = At(d);
  SkipState().tracker_count = 3;
  SkipState().near_wait_count = 2;
  ForgetCutsceneAgent(d);
  QT_EXPECT_EQ(SkipState().agent_count, 2u);
  QT_EXPECT_EQ(SkipState().agents[0], At(a));  // the next agent leads
  QT_EXPECT_EQ(SkipState().tracker_count, 1u);
  QT_EXPECT_EQ(SkipState().trackers[0].agent, At(a));
  QT_EXPECT_EQ(SkipState().near_wait_count, 0u);
  ForgetCutsceneAgent(a);
  for (const CutsceneMessage& m : SkipState().ring) {
    if (m.sender == At(a) || m.receiver == At(a)) QT_FAIL("a ring entry keeps a destroyed instance");
  }
  QT_EXPECT_EQ(SkipState().ring[0].receiver, 0u);
}

QT_TEST(CutsceneSkipBooks, TheSiteKeepsTheFirstGraphTheHostRefuses) {
  // 3483 may be skipped, 3497 and 3507 may not (the built-in tweaks' table); 7 is in no table.
  static const u16 graphs[] = {3483, 3497, 3507, 7};
  struct Case {
    const char* label;
    u32 levels[3];  // graph index per level, 4 none
    u8 depth;
    u32 left;       // level index whose frame is done, 3 none
    s32 refused;
  } cases[] = {
      {"every graph skippable", {0, 3, 4}, 1, 3, -1},
      {"a refused graph", {0, 1, 2}, 2, 3, 3497},
      {"a done level is not asked", {0, 1, 2}, 2, 1, 3507},
      {"levels past the depth are not asked", {0, 0, 1}, 1, 3, -1},
  };
  for (const Case& c : cases) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    BehaviourRunner* r = qt::AgentRunner(agent, 0);
    r->assignment = qt::NewRecord<BehaviourAssignment>();
    r->depth = c.depth;
    for (u32 k = 0; k < 3; ++k) {
      if (r->levels[k] == nullptr) r->levels[k] = ConstructExecutionState(qt::NewRecord<ExecutionState>());
      r->levels[k]->script = c.levels[k] < 4 ? reinterpret_cast<ScriptData*>(const_cast<u16*>(&graphs[c.levels[k]])) : nullptr;
      if (k == c.left) r->levels[k]->flags |= kLevelLeft;
    }
    qt::RecordCutscene(agent->prototype.base.owner);
    NoteCutsceneSite(r);
    if (SkipState().cutscene_site != c.refused) QT_FAIL(c.label);
  }
  // Not recording, or a runner that runs nothing: nothing is asked.
  const u32 asked = qt::Calls("orve_system_cutscene_skippable");
  ForgetCutsceneAgents();
  NoteCutsceneSite(qt::AgentRunner(qt::NewBehaviourAgent(), 0));
  qt::RecordCutscene(nullptr);
  NoteCutsceneSite(qt::AgentRunner(qt::NewBehaviourAgent(), 0));
  NoteCutsceneSite(nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_system_cutscene_skippable"), asked);
  QT_EXPECT_EQ(SkipState().cutscene_site, -1);
}

QT_TEST(CutsceneSkipBooks, PassedEventsCountOnlyWhileCounting) {
  NoteCutscenePassedEvent();
  QT_EXPECT_EQ(SkipState().passed_events, 0u);
  qt::CountPassedEvents();
  NoteCutscenePassedEvent();
  NoteCutscenePassedEvent();
  QT_EXPECT_EQ(SkipState().passed_events, 2u);
}

QT_TEST(CutsceneSkipHooks, WhoTheSkipDrives) {
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  InstanceNodeType0* other = qt::NewBehaviourAgent();
  GameNode* node = &agent->prototype.base;
  GameNode orphan{};
  QT_EXPECT_FALSE(CutsceneSkips(node));
  qt::RecordCutscene(node->owner);
  QT_EXPECT_FALSE(CutsceneSkips(node));  // recorded, not skipped
  SkipState().skipping = 1;
  QT_EXPECT_TRUE(CutsceneSkips(node));
  QT_EXPECT_TRUE(CutsceneEndsWaits(node));
  QT_EXPECT_FALSE(CutsceneSkips(&other->prototype.base));
  QT_EXPECT_FALSE(CutsceneSkips(&orphan));
  QT_EXPECT_FALSE(CutsceneSkips(nullptr));
  QT_EXPECT_FALSE(CutsceneEndsWaits(nullptr));
  SkipState().waits_closed = 2;  // holding for an answer
  QT_EXPECT_TRUE(CutsceneSkips(node));
  QT_EXPECT_FALSE(CutsceneEndsWaits(node));
  QT_EXPECT_EQ(CutsceneSkipping(), 1u);
}

QT_TEST(CutsceneSkipHooks, AStallOf120FramesEndsWithTheGivenBackLine) {
  struct Case {
    u32 stalled;
    bool stalled_answer;
    u32 lines;
  } cases[] = {{119, false, 2}, {120, true, 3}};
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  for (const Case& c : cases) {
    qt::ClearCalls();
    qt::RecordCutscene(nullptr);
    SkipState().skipping = 1;
    SkipState().stalled_frames = c.stalled;
    SkipState().skip_frames = 300;
    SkipState().held_frames = 12;
    SkipState().waits_ended = 40500;  // 4.5 s
    SkipState().cutscene_site = 3497;
    QT_EXPECT_EQ(CutsceneSkipStalled(), c.stalled_answer);
    EndCutsceneSkip();
    QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), c.lines);
    QT_EXPECT_EQ(strcmp(Line(0), "[qr.cutscene] skipped, 0 agents:\n"), 0);
    QT_EXPECT_EQ(strcmp(Line(1), "[qr.cutscene] skip over after 300 frames (12 held for the agents' "
                                 "answers; 0 agents; 4.50 s of the cutscene's waits ended)\n"),
                 0);
    if (c.lines == 3) {
      QT_EXPECT_EQ(strcmp(Line(2), "[qr.cutscene] skip given back: the agents waited 120 frames on "
                                   "nothing they drive; the cutscene plays on\n"),
                   0);
    }
    QT_EXPECT_EQ(SkipState().skipping, 0u);
    QT_EXPECT_EQ(SkipState().director, 0u);
    QT_EXPECT_EQ(SkipState().cutscene_site, -1);
    QT_EXPECT_FALSE(CutsceneSkipStalled());
  }
  // Without a running skip nothing is said.
  qt::ClearCalls();
  EndCutsceneSkip();
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 0u);
}

QT_TEST(CutsceneSkipHooks, LogAgentsNamesEachAgent) {
  InstanceContext* d = Named("Zorbi");
  qt::RecordCutscene(d);
  NoteCutsceneTold(d, Context());  // no object node: "?"
  LogAgents("watched");
  QT_EXPECT_EQ(strcmp(Line(0), "[qr.cutscene] watched, 2 agents: Zorbi ?\n"), 0);
}

QT_TEST(CutsceneSkipHooks, LogAgentsStopsAtTheLinesEnd) {
  static char long_name[301];
  memset(long_name, 'n', 300);
  InstanceContext* d = Named(long_name);
  qt::RecordCutscene(d);
  for (u32 i = 1; i < 10; ++i) NoteCutsceneAgent(d, Named(long_name));
  LogAgents("skipped");
  const char* line = Line(0);
  QT_EXPECT_EQ(strlen(line), 2048u);  // 2,047 bytes as cut, then the newline
  QT_EXPECT_EQ(line[2047], '\n');
}

QT_TEST(CutsceneSkipHooks, NearWaitsMeasureTheSquaredDistance) {
  struct Case {
    const char* label;
    u8 inside;
    f32 threshold;
    f32 x;  // the second instance's x; the first stands at 0
    bool passes;
  } cases[] = {{"near, inside", 1, 10.0f, 3.0f, true},  {"near, at the threshold", 1, 9.0f, 3.0f, false},
               {"near, outside", 1, 8.0f, 3.0f, false}, {"far, outside", 0, 8.0f, 3.0f, true},
               {"far, inside", 0, 10.0f, 3.0f, false},  {"far, at the threshold", 0, 9.0f, 3.0f, false}};
  for (const Case& c : cases) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    InstanceContext* target = Context();
    agent->prototype.base.owner->place->position = Vector4{0, 0, 0, 1};
    target->place->position = Vector4{c.x, 0, 0, 1};
    u8 condition[12] = {};
    condition[2] = c.inside;
    *reinterpret_cast<f32*>(condition + 8) = c.threshold;
    const NearWait wait{GuestAddress(agent), GuestAddress(condition), At(target), 0};
    if (NearWaitPasses(&wait) != c.passes) QT_FAIL(c.label);
  }
  const NearWait none{0, 0, 0, 0};
  QT_EXPECT_FALSE(NearWaitPasses(&none));
  // A wait without its agent word fails, though its target and condition would pass it.
  InstanceContext* target = Context();
  target->place->position = Vector4{0, 0, 0, 1};
  u8 condition[12] = {};
  condition[2] = 1;
  *reinterpret_cast<f32*>(condition + 8) = 10.0f;
  const NearWait no_agent{0, GuestAddress(condition), At(target), 0};
  QT_EXPECT_FALSE(NearWaitPasses(&no_agent));
}

QT_TEST(CutsceneSkipHooks, AnimationLeftTakesTheBlendsOfTheQueue) {
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  QT_EXPECT_EQ(AnimationLeft(Context(), 0), 0);  // no animation node
  auto* players = qt::NewRecord<AnimationPlayer[3]>();
  auto* list = qt::NewRecord<JointAnimationList>();
  auto* root = qt::NewRecord<JointNode>();
  auto* animator = qt::NewRecord<OgiAnimator>();
  list->joints = GuestAddress(&(*players)[0]);
  root->animations = GuestAddress(list);
  animator->root = GuestAddress(root);
  GameNode* node = qt::NewKitNode(qt::NewBlock(40), 40, qt::DefaultNodeClass(16, &AnimationNodeClass).address());
  *GuestPointer<u32>(GuestAddress(node) + 36) = GuestAddress(animator);
  InstanceContext* c = Context();
  qt::AddNodeToContext(c, node);
  (*players)[0].length = 90000;  // 10 s left: the base slot's time is long
  const s32 base = AnimationLeft(c, 0);  // one player: the base slot's time, in whole units
  QT_EXPECT_TRUE(base > 89990 && base <= 90001);
  // A queued player blending in over 4,500 units: the queue ends first.
  (*players)[0].next = GuestAddress(&(*players)[1]);
  (*players)[1] = {};
  (*players)[1].flags = 1u << 4;
  (*players)[1].length = 9000;
  (*players)[1].blend_ticks = 4500;
  QT_EXPECT_EQ(AnimationLeft(c, 0), 9001);
  // Without the blend bit the queued player's blend counts for nothing; a blend not started yet
  // counts in full, wherever its start lies.
  struct Queued {
    u32 flags;
    s32 length;
    s32 now;
    s32 left;
  } queued[] = {{0, 1000, 0, 1001}, {1u << 4, 1000, 500, 4501}, {0, 0, 0, 1}};  // the last: done
  for (const Queued& q : queued) {
    (*players)[1].flags = q.flags;
    (*players)[1].length = q.length;
    (*players)[1].blend_start = 2000;
    QT_EXPECT_EQ(AnimationLeft(c, q.now), q.left);
  }
  // A started blend counts from its start; a stopping player gives the base slot's time.
  (*players)[1].flags = 1u << 4 | 1u;
  (*players)[1].length = 1000;
  (*players)[1].blend_start = 2000;
  QT_EXPECT_EQ(AnimationLeft(c, 500), 6001);  // min(4500 + 2000 - 500, 90000), then + 1
  (*players)[1].flags |= 1u << 2;
  QT_EXPECT_EQ(AnimationLeft(c, 500), base);
}

QT_TEST(CutsceneSkipHooks, GatherChunkNodesTakesTheAgentsThatMove) {
  ChunkData* chunk = qt::NewTestChunk();
  chunk->flags = (chunk->flags & ~(15u << 18)) | 1u << 18;
  chunk->update_mask = 1u << 0 | 1u << 1;  // the chunk holds classes 0 and 1 only
  qr::guest::NodeClassOrderLength() = 3;
  qr::guest::NodeClassOrder()[0] = 0;  // a class not gathered, listing the same agents below
  qr::guest::NodeClassOrder()[1] = 3;  // no list of class 3 here
  qr::guest::NodeClassOrder()[2] = 1;
  qr::guest::NodeClassOrder()[3] = 1;  // past the order's end
  struct Case {
    const char* label;
    bool agent, moves, body;
    bool taken;
  } cases[] = {{"a moving agent", true, true, false, true},
               {"not an agent", false, true, false, false},
               {"an agent standing still", true, false, false, false},
               {"an agent with a body while bodies are not all agents'", true, true, true, false},
               {"another moving agent", true, true, false, true}};
  InstanceNodeType0* nodes[5];
  qt::RecordCutscene(nullptr);
  for (u32 i = 0; i < 5; ++i) {
    const Case& c = cases[i];
    nodes[i] = qt::NewBehaviourAgent();
    nodes[i]->prototype.base.table = qr::guest::kInstanceNodeType0Methods;
    if (c.moves) nodes[i]->prototype.flags |= 1u << 3;
    if (c.body) nodes[i]->rigid_body = qt::NewRecord<ObjectRigidBody>();
    qt::PlaceInChunk(nodes[i]->prototype.base.owner, chunk);
    if (c.agent) {
      if (SkipState().agent_count == 0) qt::RecordCutscene(nodes[i]->prototype.base.owner);
      else AddSkipAgent(GuestAddress(nodes[i]->prototype.base.owner));
    }
  }
  chunk->node_lists->classes[0] = chunk->node_lists->classes[1];
  GatherChunkNodes(chunk);
  const ChunkNodeTable& table = SkipChunkNodes();
  QT_ASSERT_EQ(table.count, 2u);
  for (u32 i = 0; i < 5; ++i) {
    bool found = false;
    for (u32 e = 0; e < table.count; ++e) found |= table.entries[e].node == GuestAddress(nodes[i]);
    if (found != cases[i].taken) QT_FAIL(cases[i].label);
  }
  QT_EXPECT_EQ(table.entries[0].kind, 1u);
  QT_EXPECT_EQ(table.entries[0].last, 0u);
  QT_EXPECT_EQ(table.entries[1].last, 1u);  // the last taken from the list
  // A chunk not in its loaded state gives nothing.
  chunk->flags &= ~(15u << 18);
  GatherChunkNodes(chunk);
  QT_EXPECT_EQ(table.count, 2u);
  // The order's last slot of its 24 is walked too.
  chunk->flags = (chunk->flags & ~(15u << 18)) | 1u << 18;
  SkipChunkNodes().count = 0;
  qr::guest::NodeClassOrderLength() = 24;
  for (u32 i = 0; i < 23; ++i) qr::guest::NodeClassOrder()[i] = 3;
  qr::guest::NodeClassOrder()[23] = 1;
  GatherChunkNodes(chunk);
  QT_EXPECT_EQ(table.count, 2u);
}

// With a clock of eight units a second every step of the base slot's time is exact: the answer is
// the time left in whole units plus one, 1 for a player at its end.
QT_TEST(CutsceneSkipHooks, AnimationLeftIsTheBaseTimePlusOne) {
  qr::guest::TicksToTime() = 8.0f;
  qr::guest::TimeToTicks() = 0.125f;
  auto* player = qt::NewRecord<AnimationPlayer>();
  auto* list = qt::NewRecord<JointAnimationList>();
  auto* root = qt::NewRecord<JointNode>();
  auto* animator = qt::NewRecord<OgiAnimator>();
  list->joints = GuestAddress(player);
  root->animations = GuestAddress(list);
  animator->root = GuestAddress(root);
  GameNode* node = qt::NewKitNode(qt::NewBlock(40), 40, qt::DefaultNodeClass(16, &AnimationNodeClass).address());
  *GuestPointer<u32>(GuestAddress(node) + 36) = GuestAddress(animator);
  InstanceContext* c = Context();
  qt::AddNodeToContext(c, node);
  struct Case {
    s32 length, elapsed, left;
  } cases[] = {{800, 0, 801}, {800, 200, 601}, {0, 0, 1}};
  for (const Case& k : cases) {
    *player = AnimationPlayer{};
    player->length = k.length;
    player->elapsed = k.elapsed;
    QT_EXPECT_EQ(AnimationLeft(c, 0), k.left);
  }
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
}

// An animator missing a link of its queue (no root, a root without a list, a list without a
// player) has no time left: its answer is the base slot's time of 0, plus one.
QT_TEST(CutsceneSkipHooks, AnimationLeftWithoutAQueueIsOne) {
  struct Case {
    const char* label;
    bool root, list;  // the list never holds a player
  } cases[] = {{"no root", false, false}, {"a root without a list", true, false}, {"a list without a player", true, true}};
  for (const Case& k : cases) {
    auto* list = qt::NewRecord<JointAnimationList>();
    auto* root = qt::NewRecord<JointNode>();
    auto* animator = qt::NewRecord<OgiAnimator>();
    root->animations = k.list ? GuestAddress(list) : 0;
    animator->root = k.root ? GuestAddress(root) : 0;
    GameNode* node = qt::NewKitNode(qt::NewBlock(40), 40, qt::DefaultNodeClass(16, &AnimationNodeClass).address());
    *GuestPointer<u32>(GuestAddress(node) + 36) = GuestAddress(animator);
    InstanceContext* c = Context();
    qt::AddNodeToContext(c, node);
    if (AnimationLeft(c, 0) != 1) QT_FAIL(k.label);
  }
}

// A near wait measures the places as their matrices last put them: a translation newer than the
// position counts, on either side.
QT_TEST(CutsceneSkipHooks, NearWaitsMeasureTheNewerTranslation) {
  struct Case {
    const char* label;
    bool first_newer, second_newer;
  } cases[] = {{"the agent's", true, false}, {"the target's", false, true}, {"both", true, true}};
  for (const Case& c : cases) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    InstanceContext* target = Context();
    ObjectPlace* places[2] = {agent->prototype.base.owner->place, target->place};
    const bool newer[2] = {c.first_newer, c.second_newer};
    for (u32 i = 0; i < 2; ++i) {
      // Where the place now stands: 0 and 3 along x, 9 apart squared; its stale position 100.
      const f32 x = i == 0 ? 0.0f : 3.0f;
      places[i]->position = Vector4{newer[i] ? 100.0f : x, 0, 0, 1};
      places[i]->matrix.m[12] = x;
      places[i]->matrix.m[13] = 0.0f;
      places[i]->matrix.m[14] = 0.0f;
      places[i]->matrix.m[15] = 1.0f;
      places[i]->flags = newer[i] ? kPlaceTranslationNewer : 0;
    }
    u8 condition[12] = {};
    condition[2] = 1;
    *reinterpret_cast<f32*>(condition + 8) = 10.0f;
    const NearWait wait{GuestAddress(agent), GuestAddress(condition), At(target), 0};
    if (!NearWaitPasses(&wait)) QT_FAIL(c.label);
  }
}

namespace {
// A loaded chunk whose only listed class is 1, gathered in an order of that class alone, with the
// gathered table empty.
ChunkData* GatheredChunk() {
  ChunkData* chunk = qt::NewTestChunk();
  chunk->flags = (chunk->flags & ~kChunkStateMask) | kChunkShown << kChunkStateShift;
  chunk->update_mask = 1u << 1;
  qr::guest::NodeClassOrderLength() = 1;
  qr::guest::NodeClassOrder()[0] = 1;
  SkipChunkNodes().count = 0;
  return chunk;
}

// A moving agent in `chunk`, not yet one of the skip's agents.
InstanceNodeType0* MovingAgentIn(ChunkData* chunk) {
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  agent->prototype.base.table = qr::guest::kInstanceNodeType0Methods;
  agent->prototype.flags |= 1u << 3;
  qt::PlaceInChunk(agent->prototype.base.owner, chunk);
  return agent;
}

bool Gathered(const InstanceNodeType0* agent) {
  const ChunkNodeTable& table = SkipChunkNodes();
  for (u32 e = 0; e < table.count; ++e) {
    if (table.entries[e].node == GuestAddress(agent)) return true;
  }
  return false;
}
}  // namespace

// An agent with a body moves under the skip only while every moving body is an agent's, its body
// is awake and it is not asleep on its chunk's dormant list; the other bits of the body's byte +24
// and of the context's flags do not count.
QT_TEST(CutsceneSkipHooks, GatherChunkNodesKeepsAwakeBodies) {
  struct Case {
    const char* label;
    bool dynamic_body;
    u8 body_bits;    // its byte +24
    u32 context_bits;  // or-ed into the context's flags
    bool kept;
  } cases[] = {{"awake", true, 0xF7, 2, true},
               {"its body asleep", true, 1u << 3, 2, false},
               {"no body under it", false, 0, 2, false},
               {"asleep on the dormant list", true, 0xF7, 3, false}};
  ChunkData* chunk = GatheredChunk();
  InstanceNodeType0* agents[4];
  qt::RecordCutscene(nullptr);
  for (u32 i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    agents[i] = MovingAgentIn(chunk);
    agents[i]->rigid_body = qt::NewRecord<ObjectRigidBody>();
    if (c.dynamic_body) {
      u8* body = qt::NewBlock(32);
      body[24] = c.body_bits;
      agents[i]->rigid_body->dynamic_body = GuestAddress(body);
    }
    agents[i]->prototype.base.owner->flags |= c.context_bits;
    InstanceContext* owner = agents[i]->prototype.base.owner;
    if (i == 0) qt::RecordCutscene(owner);
    else AddSkipAgent(GuestAddress(owner));
  }
  SkipState().bodies_are_agents = 1;
  GatherChunkNodes(chunk);
  for (u32 i = 0; i < 4; ++i) {
    if (Gathered(agents[i]) != cases[i].kept) QT_FAIL(cases[i].label);
  }
  SkipState().bodies_are_agents = 0;
}

// An agent node that is none of the skip's agents is taken when its controller list is a group
// (byte +0 is 1) whose leader (its word +1648) is one.
QT_TEST(CutsceneSkipHooks, GatherChunkNodesTakesTheNodesAnAgentLeads) {
  struct Case {
    const char* label;
    bool list;
    u8 kind;
    bool agent_leads;
    bool taken;
  } cases[] = {{"led by an agent", true, 1, true, true},
               {"led by another", true, 1, false, false},
               {"a list of another kind", true, 2, true, false},
               {"no controller list", false, 1, true, false}};
  ChunkData* chunk = GatheredChunk();
  InstanceContext* leader = Context();  // in no chunk: never gathered itself
  InstanceContext* other = Context();
  qt::RecordCutscene(leader);
  InstanceNodeType0* agents[4];
  for (u32 i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    agents[i] = MovingAgentIn(chunk);
    if (!c.list) continue;
    u8* list = qt::NewBlock(1652);
    list[0] = c.kind;
    *reinterpret_cast<u32*>(list + 1648) = At(c.agent_leads ? leader : other);
    agents[i]->controller_list = GuestAddress(list);
  }
  GatherChunkNodes(chunk);
  for (u32 i = 0; i < 4; ++i) {
    if (Gathered(agents[i]) != cases[i].taken) QT_FAIL(cases[i].label);
  }
}
