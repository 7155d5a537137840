// The cutscene skip's state: which instances the running cutscene drives (its agents), a ring of
// recent messages between instances, the skip's counters and the tables its run fills. One record
// for the whole game, among the module's statics (savestates carry it with guest memory); only
// module code reads it. Instances are kept by the guest address of their InstanceContext, 0 none.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

inline constexpr u32 kSkipAgentsMax = 128;
inline constexpr u32 kSkipRingSize = 64;
inline constexpr u32 kSkipRingReplayFrames = 60;  // older ring entries are not replayed
inline constexpr u32 kSkipTrackersMax = 256;
inline constexpr u32 kSkipNearWaitsMax = 8;
inline constexpr u32 kSkipGatheredMax = 512;
inline constexpr u32 kSkipHeldFramesMax = 240;  // no new hold starts from here on
inline constexpr u32 kSkipHoldFrames = 3;       // frames a run-ahead waits for an answer
inline constexpr u32 kSkipStallFrames =
    120;  // a skip that waits on nothing this long is given back

struct CutsceneMessage {
  u32 sender;    // context
  u32 receiver;  // context; 0 = an empty entry
  u32 frame;     // the skip's frame counter when noted
};
static_assert(sizeof(CutsceneMessage) == 12);

// Recent states of one behaviour level of one runner of an agent.
struct StateTracker {
  u32 agent;        // context
  u32 runner;       // BehaviourRunner
  u32 level;        // 0..7
  u32 current;      // the level's current state body
  u32 previous[3];  // the states before it, newest first
  u32 repeats;
  u8 looping;  // 1: the level cycles through play-animation-only jumps
  u8 unused[3];
};
static_assert(sizeof(StateTracker) == 36);

// An agent waiting to come near (or leave) a target.
struct NearWait {
  u32 agent_node;  // the agent's object node (node class 1)
  u32 condition;   // the waiting condition (kind 10)
  u32 target;      // context
  u32 body;        // the target's physics body
};
static_assert(sizeof(NearWait) == 16);

// A node that a run-ahead sub-frame updates.
struct GatheredNode {
  u32 node;
  u32 kind;  // node class: 1, 3, 6, 11, 12 or 15
  u8 last;   // 1 on the last node taken from one chunk's list of one class
  u8 unused[3];
};
static_assert(sizeof(GatheredNode) == 12);

struct CutsceneSkipState {
  u8 skipping;  // 1 while a skip runs
  u8 unused_01[3];
  u32 held_frames;     // frames of this skip held for the agents' answers
  u32 waits_closed;    // frames still to hold before the next run-ahead (the hold countdown)
  u32 agent_count;     // 0..128
  u32 tracker_count;   // 0..256
  u8 refusal_logged;   // the refusal line was printed for this cutscene
  u8 cut;              // a piece of this cutscene could not be read: it ended short
  u8 unused_16[2];
  u32 agents[kSkipAgentsMax];  // contexts; entry 0 normally the director
  u32 near_wait_count;         // 0..8
  u32 skip_frames;             // frames since the skip started
  u32 waits_ended;             // clock units by which the skip moved the agents' waits ahead
  u32 state_hash;              // FNV-1a of the agents' behaviour state at the last skip frame
  u32 stalled_frames;          // consecutive frames with no change and no wait to estimate
  s32 cutscene_site;           // the graph id the host refused for this cutscene, -1 none
  u8 director;                 // 1 while the cutscene's agents are recorded
  u8 counting_events;          // 1 while passed trigger events are counted (a run-ahead sub-frame)
  u8 bodies_are_agents;        // every live, awake, clocked physics body is an agent's
  u8 near_wait_passed;
  u32 frame_counter;  // game-flow frames; wraps
  u32 ring_index;     // the next ring entry to write, 0..63
  u32 passed_events;  // trigger events passed in the current sub-frame
  CutsceneMessage ring[kSkipRingSize];
  StateTracker trackers[kSkipTrackersMax];
  NearWait near_waits[kSkipNearWaitsMax];
};

// The chunk-node table a run-ahead fills (GatherChunkNodes) and updates.
struct ChunkNodeTable {
  u32 count;  // 0..512
  GatheredNode entries[kSkipGatheredMax];
};

CutsceneSkipState& SkipState();
ChunkNodeTable& SkipChunkNodes();

// Whether `context` is one of the agents (never 0 with an empty list).
bool IsSkipAgent(u32 context);
// Appends `context` when it is not 0, not an agent yet and the list has room; whether it did.
bool AddSkipAgent(u32 context);
// Forgets the cutscene: no refused graph, no trackers or agents, not recording, no refusal line.
void ResetSkipRecord();
