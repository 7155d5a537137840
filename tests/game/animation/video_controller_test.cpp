// The cutscene player: the agent registration (ids compared as 16-bit, a registered id takes the
// new instance, at most 15 agents), starts with and without a ready stream, the next piece by the
// first one's frame count, the end at the end frame, pause, resume and held clocks, late pieces
// and their caption, registered agents taken and given back, the finish and the seen flag.
#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/video_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/loading/chunk_flags.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_instance_context.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/libc/string.h"
#include "game/render/renderer.h"
#include "game/sound/music.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/text2d/text_queue.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

QT_TEST(CutsceneController, RegistersAtMost15AgentsOnceEach) {
  auto* v = qt::NewRecord<VideoController>();
  auto* a = qt::NewRecord<InstanceContext>();
  auto* b = qt::NewRecord<InstanceContext>();
  RegisterCutsceneAgent(GuestAddress(v), 7, a);
  RegisterCutsceneAgent(GuestAddress(v), 0x10007, b);  // the same id as 16 bits
  QT_EXPECT_EQ(v->agent_count, 1u);
  QT_EXPECT_EQ(v->agents[0], GuestAddress(b));
  for (u32 id = 100; v->agent_count < 15; ++id) RegisterCutsceneAgent(GuestAddress(v), id, a);
  RegisterCutsceneAgent(GuestAddress(v), 500, b);  // a 16th: ignored
  QT_EXPECT_EQ(v->agent_count, 15u);
  QT_EXPECT_EQ(v->agent_ids[14], 113);
  QT_EXPECT_EQ(v->agents[15], 0u);
  RegisterCutsceneAgent(GuestAddress(v), 7, a);  // still replaces when full
  QT_EXPECT_EQ(v->agents[0], GuestAddress(a));
  RegisterCutsceneAgent(0, 7, a);  // no controller: nothing
}

namespace {

// Clock units of a little more than a cutscene frame (360 at 9,000 a second and 25 frames a
// second, which the single-precision frame computation puts just below the frame).
constexpr s32 kFrameTime = 361;

// A stream prepared on the cutscene channel, so that starts find it ready.
void ReadyStream() {
  if (TheSoundSystem() == nullptr) CreateMusic();
  SoundSystem* system = TheSoundSystem();
  QT_ASSERT_TRUE(system != nullptr);
  system->prepared[kCutsceneChannel] = GuestAddress(&system->players[0]);
  SetMusicState(&system->players[0], kMusicPrepared);
}

// The main renderer, with an empty text queue, for the captions.
Renderer* CaptionRenderer() {
  auto* r = qt::NewRecord<Renderer>();
  TextQueueConstruct(&r->texts);
  qr::guest::MainRenderer() = GuestAddress(r);
  return r;
}

// The text of the last caption queued since the last call, "" when none.
const char* LastCaption(Renderer* r) {
  static char text[32];
  text[0] = 0;
  if (r->texts.count > 0) {
    const TextGroup* g = r->texts.groups[r->texts.count - 1];
    const char* t = g->count > 0 ? TextOf(&g->items[g->count - 1]->text) : "";
    const u32 n = strlen(t) < sizeof text ? strlen(t) : sizeof text - 1;
    memcpy(text, t, n);
    text[n] = 0;
  }
  TextQueueDestroy(&r->texts, 0);
  TextQueueConstruct(&r->texts);
  return text;
}

VideoController* NewPlayer() {
  auto* v = ConstructVideoController(qt::NewRecord<VideoController>(), 0, 1);
  CopyToString(&v->skip_caption, "Press (JUMP) to skip movie");
  CopyToString(&v->error_caption, "DISC ERROR");
  qr::guest::VideoController() = GuestAddress(v);
  return v;
}

// The player's first piece (cutscene 3, number 0) arrived, no tracks.
CutscenePiece* Arrived(VideoController* v, u16 end_frame, u16 frames) {
  auto* piece = InitCutscenePiece(qt::NewRecord<CutscenePiece>());
  piece->end_frame = end_frame;
  piece->frames = frames;
  piece->cutscene = 3;
  piece->number = 0;
  v->piece = GuestAddress(piece);
  v->state = kVideoQueued;
  OnCutscenePieceLoaded(GuestAddress(v), piece);
  return piece;
}

}  // namespace

// Start, the next piece's request by the first piece's frame count, the end at the end frame.
QT_TEST(CutsceneController, StartsAndEndsAtTheEndFrame) {
  qt::AnimationStartUpValues();
  qt::CutscenePieceLoading();
  Renderer* r = CaptionRenderer();
  struct Case {
    const char* label;
    u16 end_frame, frames;
    s32 steps_to_end;  // updates, a frame apart, until state 5
    bool next;         // a next piece is asked for at the start
  } cases[] = {{"end frame 0 ends on the first step", 0, 149, 1, false},
               {"149 frames: no next piece", 3, 149, 4, false},
               {"150 frames: the next piece at once", 3, 150, 4, true}};
  for (const Case& c : cases) {
    ReadyStream();
    VideoController* v = NewPlayer();
    TimeClock clock{kClockRunning, 1000, 0};
    Arrived(v, c.end_frame, c.frames);
    if (v->state != kVideoReady) QT_FAIL(c.label);
    if (TryStartCutscene(GuestAddress(v), &clock) != 1 || v->state != kVideoPlaying) QT_FAIL(c.label);
    if ((v->next_piece != 0) != c.next) QT_FAIL(c.label);
    if (c.next && GuestPointer<CutscenePiece>(v->next_piece)->loading == 0) QT_FAIL(c.label);
    s32 steps = 0;
    while (v->state == kVideoPlaying && steps < 10) {
      VideoController::Update(GuestAddress(v));
      clock.time += kFrameTime;
      ++steps;
    }
    if (steps != c.steps_to_end || v->state != kVideoEnded) QT_FAIL(c.label);
    if (v->piece != 0 || v->next_piece != 0 || v->clock != 0) QT_FAIL(c.label);
    if (c.steps_to_end > 1 && strcmp(LastCaption(r), "Press (JUMP) to skip movie") != 0) QT_FAIL(c.label);
    LastCaption(r);
  }
}

// A start whose stream is not ready waits and retries while queued; pause and resume give the
// state back; a stopped clock holds the video.
QT_TEST(CutsceneController, WaitsPausesAndHolds) {
  qt::AnimationStartUpValues();
  CaptionRenderer();
  VideoController* v = NewPlayer();
  TimeClock clock{kClockRunning, 0, 0};
  v->state = kVideoQueued;
  QT_EXPECT_EQ(TryStartCutscene(GuestAddress(v), &clock), 0u);  // no stream yet
  QT_EXPECT_TRUE((v->flags & kVideoStartWaits) != 0);
  QT_EXPECT_EQ(v->late, 1);
  ReadyStream();
  v->state = kVideoIdle;
  Arrived(v, 100, 149);  // the waiting start goes at once, on the director's (global) clock
  QT_EXPECT_EQ(v->state, kVideoPlaying);
  QT_EXPECT_EQ(v->late, 0);
  v->clock = GuestAddress(&clock);
  VideoController::Pause(GuestAddress(v));
  QT_EXPECT_EQ(v->state, kVideoHeld);
  VideoController::Resume(GuestAddress(v));
  QT_EXPECT_EQ(v->state, kVideoPlaying);
  clock.flags = 0;
  VideoController::Update(GuestAddress(v));
  QT_EXPECT_EQ(v->state, kVideoHeld);
  clock.flags = kClockRunning;
  VideoController::Update(GuestAddress(v));
  QT_EXPECT_EQ(v->state, kVideoHeld);  // held until the clock stops again, as the game has it
  VideoController::Reset(GuestAddress(v));
  QT_EXPECT_EQ(v->state, kVideoIdle);
  QT_EXPECT_EQ(v->playing_number, -1);
}

// A next piece that does not come: each frame adds to the late count, and from 13 late frames
// "DISC ERROR" replaces the skip caption.
QT_TEST(CutsceneController, LatePiecesShowTheDiscError) {
  qt::AnimationStartUpValues();
  qt::CutscenePieceLoading();
  ReadyStream();
  Renderer* r = CaptionRenderer();
  VideoController* v = NewPlayer();
  TimeClock clock{kClockRunning, 0, 0};
  Arrived(v, 400, 150);
  QT_ASSERT_EQ(TryStartCutscene(GuestAddress(v), &clock), 1u);
  const u32 current = v->piece;
  clock.time = 150 * kFrameTime;  // piece 1's first frame: the next piece is not loaded
  for (s32 late = 1; late <= 14; ++late) {
    VideoController::Update(GuestAddress(v));
    if (v->late != late || v->piece != current) QT_FAIL("the late count");
    const char* caption = LastCaption(r);
    const char* wanted = late - 1 >= kVideoLateCaption ? "DISC ERROR" : "Press (JUMP) to skip movie";
    if (strcmp(caption, wanted) != 0) QT_FAIL(caption);
    clock.time += kFrameTime;
  }
  QT_EXPECT_EQ(v->piece_frame, 13u);  // played from the current piece meanwhile
  VideoController::Skip(GuestAddress(v));
  QT_EXPECT_EQ(v->state, kVideoEnded);
}

namespace {

u32 g_taken = 0, g_given = 0;
void TakeControl(void*) { ++g_taken; }
void GiveControl(void*) { ++g_given; }

// An agent context whose control record counts the cutscene control calls and whose object record
// names chunk 4 and persistent flag 3.
InstanceContext* ControlledAgent() {
  Agent* agent = qt::NewTestAgent();
  u8* record = qt::NewBlock(96);
  *reinterpret_cast<u16*>(record + 20) = 4;
  *reinterpret_cast<u16*>(record + 22) = 3;
  *reinterpret_cast<u32*>(record + ObjectInstanceContextBase::kTableWord) =
      qt::ClassTable::New(17)
          .Entry(agent_op::kNotice15, &TakeControl)
          .Entry(agent_op::kNotice16, &GiveControl)
          .address();
  agent->prototype.linked_record = GuestAddress(record);
  return qt::NewAgentContext(nullptr, agent);
}

}  // namespace

// A registered agent is taken under cutscene control at the start, placed by its track, and given
// back when the cutscene is finished at once on its end keys; the director's persistent flag then
// marks the cutscene as seen. A track of a model nobody registered gets no registered agent.
QT_TEST(CutsceneController, FinishGivesTheAgentsBackAndMarksTheCutsceneSeen) {
  qt::AnimationStartUpValues();
  qt::InitInstanceFramework();
  qt::CutscenePieceLoading();
  ReadyStream();
  CaptionRenderer();
  auto* table = qt::NewRecord<ChunkTable>();
  auto* chunk = qt::NewRecord<ChunkEntry>();
  chunk->id = 4;
  chunk->saved = NewSavedChunkFlagStore();
  table->entries[0] = chunk;
  table->count = 1;
  qr::guest::ChunkManagerForLoading() = GuestAddress(table);
  VideoController* v = NewPlayer();
  InstanceContext* director = ControlledAgent();
  InstanceContext* agent = ControlledAgent();
  v->director = GuestAddress(director);
  RegisterCutsceneAgent(GuestAddress(v), 5, agent);
  g_taken = g_given = 0;
  QT_EXPECT_FALSE(WasCutsceneSeen(GuestAddress(v)));
  CutscenePiece* piece = Arrived(v, 100, 149);
  AllocateCutsceneTracks(piece, 1, 0, 0);
  const f32 rows[] = {1, 2, 3, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0}, end[] = {7, 8, 9, 0, 0, 0, 0};
  CutsceneAgentTrack* track = &piece->agent_tracks[0];
  track->model = 5;
  track->place = qt::FloatKeyBlock(7, 0, nullptr, 0, rows, 7, 2);
  track->end_place = qt::FloatKeyBlock(7, 0, nullptr, 0, end, 7, 1);
  TimeClock clock{kClockRunning, 0, 0};
  QT_ASSERT_EQ(TryStartCutscene(GuestAddress(v), &clock), 1u);
  QT_EXPECT_EQ(g_taken, 1u);
  QT_EXPECT_EQ(v->agent_slots[0].instance, GuestAddress(agent));
  QT_EXPECT_EQ(v->agent_slots[0].flags & kAgentSlotRegistered, kAgentSlotRegistered);
  VideoController::Update(GuestAddress(v));
  QT_EXPECT_EQ(agent->place->position.y, 2.0f);
  VideoController::Skip(GuestAddress(v));
  QT_EXPECT_EQ(v->state, kVideoEnded);
  QT_EXPECT_EQ(agent->place->position.x, 7.0f);  // the end keys
  QT_EXPECT_EQ(g_given, 1u);
  QT_EXPECT_EQ(v->agent_slots[0].instance, 0u);
  QT_EXPECT_TRUE(WasCutsceneSeen(GuestAddress(v)));
  VideoController::Skip(GuestAddress(v));  // not playing: nothing
  QT_EXPECT_EQ(g_given, 1u);
}
