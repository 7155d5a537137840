// The cutscene skip's bookkeeping: the agents a cutscene drives (the director and whoever an agent
// messaged or told something), the ring of recent messages that a new director replays, the host's
// verdict on the cutscene's graphs and the forgetting of destroyed instances.
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/instances/instance_context.h"
#include "game/platform/platform.h"
#include "game/script/behaviour_runner.h"

namespace {
CutsceneSkipState g_skip = {.cutscene_site = -1};
ChunkNodeTable g_chunk_nodes = {};

// The graph id of each live level of the runner (levels 0..depth, at most 7) asked of the host;
// the first refused id, or -1 when every level may be skipped.
s32 FirstRefusedGraph(const BehaviourRunner* runner) {
  const u32 deepest = runner->depth < kBehaviourLevels - 1 ? runner->depth : kBehaviourLevels - 1;
  for (u32 k = 0; k <= deepest; ++k) {
    const ExecutionState* level = runner->levels[k];
    if (level == nullptr || LevelLeft(level) || level->script == nullptr) continue;
    const u16 graph = *reinterpret_cast<const u16*>(level->script);
    if (Platform::System::CutsceneSkippable(graph) == 0) return graph;
  }
  return -1;
}

template <typename T>
u32 RemoveWhere(T* entries, u32 count, u32 context, u32 T::*field) {
  u32 kept = 0;
  for (u32 i = 0; i < count; ++i) {
    if (entries[i].*field != context) entries[kept++] = entries[i];
  }
  return kept;
}
}  // namespace

CutsceneSkipState& SkipState() { return g_skip; }
ChunkNodeTable& SkipChunkNodes() { return g_chunk_nodes; }

bool IsSkipAgent(u32 context) {
  for (u32 i = 0; i < g_skip.agent_count; ++i) {
    if (g_skip.agents[i] == context) return true;
  }
  return false;
}

bool AddSkipAgent(u32 context) {
  if (context == 0 || g_skip.agent_count >= kSkipAgentsMax || IsSkipAgent(context)) return false;
  g_skip.agents[g_skip.agent_count++] = context;
  return true;
}

void ResetSkipRecord() {
  g_skip.cutscene_site = -1;
  g_skip.tracker_count = 0;
  g_skip.agent_count = 0;
  g_skip.director = 0;
  g_skip.refusal_logged = 0;
  g_skip.cut = 0;
}

void NoteCutsceneCut() { g_skip.cut = 1; }

void ForgetCutsceneAgents() { ResetSkipRecord(); }

void NoteCutsceneDirector(InstanceContext* director) {
  g_skip.director = 1;
  AddSkipAgent(GuestAddress(director));
  // Two passes in index order follow a chain of messages whatever its order in the ring.
  const u32 now = g_skip.frame_counter;
  for (u32 pass = 0; pass < 2; ++pass) {
    for (const CutsceneMessage& m : g_skip.ring) {
      if (m.receiver == 0 || now - m.frame > kSkipRingReplayFrames || m.sender == 0) continue;
      if (g_skip.agent_count == 0) continue;
      if (IsSkipAgent(m.sender)) AddSkipAgent(m.receiver);
    }
  }
}

void NoteCutsceneSite(BehaviourRunner* runner) {
  if (g_skip.director == 0 || g_skip.cutscene_site != -1) return;
  if (runner == nullptr || runner->assignment == nullptr) return;
  g_skip.cutscene_site = FirstRefusedGraph(runner);
}

void NoteCutsceneAgent(InstanceContext* sender, InstanceContext* receiver) {
  const u32 from = GuestAddress(sender);
  const u32 to = GuestAddress(receiver);
  if (from == 0 || to == 0) return;
  if (g_skip.director == 0) {
    g_skip.ring[g_skip.ring_index] = {from, to, g_skip.frame_counter};
    g_skip.ring_index = (g_skip.ring_index + 1) % kSkipRingSize;
    return;
  }
  if (g_skip.agent_count == 0 || !IsSkipAgent(from)) return;
  AddSkipAgent(to);
  // An agent just spoke to someone: the run-ahead waits for the answer.
  if (to != from && g_skip.skipping != 0 && g_skip.held_frames < kSkipHeldFramesMax) {
    g_skip.waits_closed = kSkipHoldFrames;
  }
}

void NoteCutsceneTold(InstanceContext* teller, InstanceContext* told) {
  const u32 from = GuestAddress(teller);
  if (from == 0 || told == nullptr || g_skip.director == 0 || !IsSkipAgent(from)) return;
  AddSkipAgent(GuestAddress(told));
}

void ForgetCutsceneAgent(InstanceContext* context) {
  const u32 gone = GuestAddress(context);
  u32 kept = 0;
  for (u32 i = 0; i < g_skip.agent_count; ++i) {
    if (g_skip.agents[i] != gone) g_skip.agents[kept++] = g_skip.agents[i];
  }
  g_skip.agent_count = kept;
  g_skip.near_wait_count = 0;
  g_skip.tracker_count =
      RemoveWhere(g_skip.trackers, g_skip.tracker_count, gone, &StateTracker::agent);
  for (CutsceneMessage& m : g_skip.ring) {
    if (m.sender == gone || m.receiver == gone) m = {};
  }
}

void NoteCutscenePassedEvent() { g_skip.passed_events += g_skip.counting_events; }
