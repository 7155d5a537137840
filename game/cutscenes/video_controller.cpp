// The cutscene player: queuing, starting, the per-frame step with its piece switches and
// captions, the finish, pause and resume, the agents' binding and release, and the stops.
#include "game/cutscenes/video_controller.h"

#include "game/animation/animation_player.h"
#include "game/animation/model_joints.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_loader.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/cutscene_skip.h"
#include "game/cutscenes/cutscene_tracks.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/loading/chunk_flags.h"
#include "game/objects/chunk_table.h"
#include "game/objects/game_object.h"
#include "game/objects/model_instances.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/render/renderer.h"
#include "game/script/agent_routines.h"
#include "game/sound/music.h"
#include "game/text2d/colours.h"
#include "game/text2d/text_queue.h"

namespace {

// This equals the word QueueVideo builds from id 1 and flag 0, so object videos share one stream
// request whatever their cutscene id is.
constexpr u32 kObjectStreamWord = 0x00030001u;
constexpr u32 kStreamKind = 0x00030000u;
constexpr u32 kStreamFlagShift = 20;
constexpr u32 kFramesPerSecond = 25;
constexpr u32 kErrorColour = 14, kSkipColour = 12;

VideoController* Video(u32 controller) { return GuestPointer<VideoController>(controller); }
CutscenePiece* Piece(u32 address) { return GuestPointer<CutscenePiece>(address); }
TimeClock* Clock(const VideoController* v) { return GuestPointer<TimeClock>(v->clock); }
// A missing clock counts as running, so it does not hold the video; ComputeFrame then keeps
// last_time and the frame stands still.
bool ClockStopped(const VideoController* v) {
  const TimeClock* c = Clock(v);
  return c != nullptr && (c->flags & kClockRunning) == 0;
}

// Slot i belongs to track i. The binding, the piece switch, the release and the reset take their
// loop bound from here, so they agree on which slots a piece uses.
u32 AgentCount(const CutscenePiece* p) { return CutsceneTracksPlayed(p->agents, p->agent_tracks); }
u32 EffectCount(const CutscenePiece* p) {
  return CutsceneTracksPlayed(p->effects, p->effect_tracks);
}

// A piece still loading is left to the loader, which destroys it when it arrives.
void DestroyPiece(u32* piece) {
  // The caller's word is zeroed whether the piece is destroyed now or only marked as dropped, so
  // the controller keeps no address of a record that the loader will destroy later.
  CutscenePiece* p = Piece(*piece);
  *piece = 0;
  if (p == nullptr) return;
  if (p->loading != 0) p->dropped = 1;
  else DestroyCutscenePiece(p, 3);
}

// A constructed piece requested as `number` of cutscene `id` into `*slot`; none on a full heap.
void RequestPiece(u32 controller, u32* slot, u32 id, u32 number) {
  auto* piece = QR_NEW(CutscenePiece, "CutscenePiece");
  if (piece == nullptr) return;  // the piece never arrives: the video waits, late
  InitCutscenePiece(piece);
  *slot = GuestAddress(piece);
  // By now the slot holds the address. That order matters, because OnCutscenePieceLoaded and
  // OnCutscenePieceRefused recognise a piece only by comparing its address with the controller's
  // two piece fields.
  RequestCutscenePiece(controller, piece, id, number);
}

// Clears both outcome flags and drops any earlier next piece before asking, so that the flags
// speak of this request alone. With piece 2 current, piece 3 of the same cutscene is requested.
// Needs a current piece, which is read without a null check.
void RequestNextPiece(u32 controller, VideoController* v) {
  const CutscenePiece* current = Piece(v->piece);
  v->flags &= ~(kVideoNextLoaded | kVideoNextRefused);
  DestroyPiece(&v->next_piece);
  v->next_number = current->number + 1;
  RequestPiece(controller, &v->next_piece, current->cutscene, current->number + 1u);
}

s32 RequestStream(u32 word) {
  const MusicRequest request = {word, 1.0f, 1.0f, 0.0f};
  return PlayMusicRequest(static_cast<s32>(kCutsceneChannel), &request);
}
bool StreamReady() { return MusicSlotPrepared(static_cast<s32>(kCutsceneChannel)) != 0; }
void StartStream() { PlayPreparedMusic(static_cast<s32>(kCutsceneChannel), 1.0f, 1.0f, 0.0f); }
void FadeStream() { FadeOutMusicSlot(static_cast<s32>(kCutsceneChannel), 0.0f); }

// Start and last time begin equal, so the first ComputeFrame counts from frame 0 even if the clock
// has long been running. Without a clock both are 0.
void ResetTimes(VideoController* v, TimeClock* clock) {
  v->clock = GuestAddress(clock);
  v->flags &= ~kVideoStartWaits;
  v->piece_frame = 0;
  v->start_time = v->last_time = clock != nullptr ? clock->time : 0;
  v->fraction = 0.0f;
  v->piece_index = 0;
  v->frame = 0;
}

void AddCaption(const GameString* caption, f32 x, u32 colour) {
  auto* r = GuestPointer<Renderer>(qr::guest::MainRenderer());
  if (r == nullptr || caption->text == 0) return;
  // The scales and the colour are written into the shared renderer and are not put back here, so
  // later text drawn through it has to set its own.
  r->text_scale_x = 0.5f;
  r->text_scale_y = 0.5f;
  GetColor(&r->colour, colour);
  QueueText(r, GuestPointer<const char>(caption->text), x, 0.12f);
}
void AddErrorCaption(VideoController* v) { AddCaption(&v->error_caption, 0.85f, kErrorColour); }

// The agent's control record (its main node's linked record), 0 none.
u32 ControlRecord(u32 instance) {
  auto* c = GuestPointer<InstanceContext>(instance);
  GameNode* node = c != nullptr ? GetGameNode_(&c->nodes, 1) : nullptr;
  if (node == nullptr) return 0;
  // A record whose table word is 0 has no methods to call and counts as none; CallControl then
  // does nothing.
  const u32 record = reinterpret_cast<InstanceNodePrototype*>(node)->linked_record;
  return record != 0 && *GuestPointer<u32>(record + ObjectInstanceContextBase::kTableWord) != 0
             ? record
             : 0;
}
void CallControl(u32 instance, AnySlot<void()> slot) {
  if (const u32 record = ControlRecord(instance))
    CallClassTableAt(GuestPointer<void>(record), ObjectInstanceContextBase::kTableWord, slot);
}
void StopBaseAnimation(u32 instance) {
  if (const u32 animator = InstanceAnimator(instance))
    StopAnimation(animator, 0, kAnimatorBaseSlot);
}

s32 FindRegisteredAgent(const VideoController* v, u16 id) {
  // The clamp to 15 keeps a larger agent_count from carrying the loop past the 16-entry arrays. If
  // an id is registered twice, the first entry wins.
  const u32 count = v->agent_count < kCutsceneAgentsMax ? v->agent_count : kCutsceneAgentsMax;
  for (u32 i = 0; i < count; ++i)
    if (static_cast<u16>(v->agent_ids[i]) == id) return static_cast<s32>(i);
  return -1;
}

// Puts the registered agent under cutscene control and gives it the OGI of `id`.
void TakeRegisteredAgent(u32 instance, u16 id) {
  CallControl(instance, agent_op::kNotice15);  // under cutscene control
  StopBaseAnimation(instance);
  auto* c = GuestPointer<InstanceContext>(instance);
  GameNode* model = GetGameNode_(&c->nodes, kModelNodeClass);
  GameNode* main = GetGameNode_(&c->nodes, 1);
  // An agent without a model node has already been notified and had its animation stopped; only
  // the OGI change is skipped.
  if (model == nullptr) return;
  const GameObject* object =
      main != nullptr
          ? GetGameObjectAddress_FromInstance_(reinterpret_cast<InstanceNodeType0*>(main))
          : nullptr;
  const u32 word = object != nullptr ? object->flags : 0;
  const u32 ogi = id != 0xFFFF ? GameResourceRecord(kOgiResources, id) : 0;
  // The object's flags word packs two six-bit numbers: 0xC5 gives 3 from bits 6 to 11 and 5 from
  // bits 0 to 5. Without an object both are 0.
  SetInstanceOGI_(model, ogi, (word >> 6) & 0x3Fu, word & 0x3Fu);
}

// Fills one slot per agent track, either with a registered agent that is borrowed for the cutscene
// or with a model instance made for it. The distinction is stored in the slot, because
// ReleaseCutsceneAgents gives back only the registered ones.
void BindCutsceneAgents(VideoController* v) {
  const CutscenePiece* piece = Piece(v->piece);
  for (u32 i = 0, n = AgentCount(piece); i < n; ++i) {
    const CutsceneAgentTrack* track = &piece->agent_tracks[i];
    // A track without a model leaves its slot untouched rather than moving later tracks up, so
    // slot and track numbers stay aligned.
    if (track->model == 0xFFFF) continue;
    CutsceneAgentSlot* slot = &v->agent_slots[i];
    const s32 found = FindRegisteredAgent(v, track->model);
    // An id can be registered while its context is 0; such a track gets a made instance like an
    // unregistered one.
    if (found >= 0 && v->agents[found] != 0) {
      const u32 agent = v->agents[found];
      SetCutsceneAgentSlot(slot, agent, 1);
      TakeRegisteredAgent(agent, static_cast<u16>(v->agent_ids[found]));
    } else {
      InstanceContext* made =
          CreateModelInstance(GuestPointer<ChunkData>(v->owner), track->model, nullptr);
      // If no instance could be made, the slot still receives 0, which ReleaseCutsceneAgents
      // skips.
      if (made != nullptr) SetContextClockNumber(made, v->clock_number);
      SetCutsceneAgentSlot(slot, GuestAddress(made), 0);
    }
    StartAgentTrackAnimation(slot, track);
  }
}

// Has to run before StopCutscenePlayback, which resets the slots read here and destroys the piece
// that supplies their count.
void ReleaseCutsceneAgents(VideoController* v) {
  const CutscenePiece* piece = Piece(v->piece);
  if (piece == nullptr) return;
  for (u32 i = 0, n = AgentCount(piece); i < n; ++i) {
    const CutsceneAgentSlot& slot = v->agent_slots[i];
    if ((slot.flags & kAgentSlotRegistered) == 0 || slot.instance == 0) continue;
    CallControl(slot.instance, agent_op::kNotice16);  // control given back
    StopBaseAnimation(slot.instance);
  }
}

// The director's persistent flag store and number, null when it has none.
ChunkFlagStore* DirectorFlag(const VideoController* v, u16* number) {
  // Goes from the director's main node to its linked record, and from that record's chunk id to
  // the chunk's saved store. The number is written only once the chunk is found, so callers must
  // test the returned store before using it.
  auto* director = GuestPointer<InstanceContext>(v->director);
  GameNode* node = director != nullptr ? GetGameNode_(&director->nodes, 1) : nullptr;
  const u32 record =
      node != nullptr ? reinterpret_cast<InstanceNodePrototype*>(node)->linked_record : 0;
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManagerForLoading());
  if (record == 0 || table == nullptr) return nullptr;
  const auto* base = GuestPointer<const ObjectInstanceContextBase>(record);
  ChunkEntry* chunk = FindChunkEntryById(table, base->chunk_id);
  if (chunk == nullptr) return nullptr;
  *number = base->flag_slot;
  return chunk->saved;
}

// The common finish for a cutscene that ran out and for one that was skipped, so both set the
// director's flag and WasCutsceneSeen answers true for both. The state is set last because
// StopCutscenePlayback leaves it alone.
void GameController_EndCutscene(u32 controller, VideoController* v) {
  ReleaseCutsceneAgents(v);
  u16 number = 0;
  if (ChunkFlagStore* flags = DirectorFlag(v, &number)) SetPersistentFlag(flags, number, 1);
  StopCutscenePlayback(controller);
  v->state = kVideoEnded;
}

void PlayTracks(VideoController* v, u32 f, f32 fraction) {
  const CutscenePiece* piece = Piece(v->piece);
  // A null placement tells the track players that there is no director matrix to apply.
  const Matrix4x4* placement = (v->flags & kVideoPlaced) != 0 ? &v->placement : nullptr;
  PlayAgentTracks(v->agent_slots, piece, f, placement, fraction);
  PlayEffectTracks(v->effect_slots, piece, f, placement, fraction);
  PlaySoundTracks(v->sound_slots, piece, f, placement, fraction);
  PlayCameraTracks(&v->camera, piece, f, placement, fraction);
}

// Until the next piece has arrived the current one stays and each call adds one to late, which
// brings up the error caption from kVideoLateCaption on. The arrival sets the count back to 0.
void AdvanceCutscenePiece(u32 controller, VideoController* v) {
  if ((v->flags & kVideoNextLoaded) == 0 || v->next_piece == 0) {
    ++v->late;
    return;
  }
  DestroyPiece(&v->piece);
  v->piece = v->next_piece;
  // The piece has changed owner fields; without this zero, the RequestNextPiece call below would
  // destroy the piece that has just become current.
  v->next_piece = 0;
  v->piece_frame = 0;
  const CutscenePiece* piece = Piece(v->piece);
  v->playing_number = piece->number;
  // The agents stay bound across the switch; only their animations are started again from the new
  // piece's tracks.
  for (u32 i = 0, n = AgentCount(piece); i < n; ++i)
    StartAgentTrackAnimation(&v->agent_slots[i], &piece->agent_tracks[i]);
  // Only a full piece can have a successor: one of 150 frames asks for the next, one of 149 is the
  // last.
  if (piece->frames >= kCutscenePieceFrames) RequestNextPiece(controller, v);
}

// The frame from the clock and the piece switch; true while the frame is below the end frame.
bool ComputeFrame(u32 controller, VideoController* v, const TimeClock* clock) {
  v->last_time = clock != nullptr ? clock->time : v->last_time;
  // If the time factor turns the clock difference into 6.5, x is 162.5: frame 162, fraction 0.5,
  // piece index 1 and piece frame 12.
  const f32 x = qr::guest::TimeToTicks() * static_cast<f32>(v->last_time - v->start_time) *
                static_cast<f32>(kFramesPerSecond);
  s32 whole = 0;
  // A value outside the s32 range, or a NaN, fails this test and leaves frame 0, since converting
  // it would not be defined.
  if (x > -2147483648.0f && x < 2147483648.0f) whole = FloatToInt(x);
  v->frame = static_cast<u16>(whole);
  v->fraction = x - static_cast<f32>(whole);
  v->piece_index = static_cast<u16>(v->frame / kCutscenePieceFrames);
  v->piece_frame = static_cast<u16>(v->frame % kCutscenePieceFrames);
  if (v->piece_index == Piece(v->piece)->number + 1u) {
    // The piece that was to follow could not be read: the cutscene ends with the frames it held.
    if ((v->flags & kVideoNextRefused) != 0) {
      NoteCutsceneCut();
      return false;
    }
    AdvanceCutscenePiece(controller, v);
    // The switch set piece_frame to 0, but the clock may be further on: at frame 152 the new piece
    // has to begin at its frame 2.
    v->piece_frame = static_cast<u16>(v->frame % kCutscenePieceFrames);
    if (v->piece == 0) return false;  // the next piece was refused: the video has ended
  }
  // The end frame is compared with the frame of the whole cutscene, not with piece_frame.
  return v->frame < Piece(v->piece)->end_frame;
}

void StepCutscene(u32 controller, VideoController* v) {
  if (ClockStopped(v)) {
    v->state = kVideoHeld;
    return;
  }
  // A sound-only video has no piece and no frames, so the channel falling silent is its end. This
  // test must come before the piece check below, which would return without ever ending it.
  if ((v->flags & kVideoSoundOnly) != 0) {
    if (MusicSlotPlaying(static_cast<s32>(kCutsceneChannel)) != 0) return;
    StopCutscenePlayback(controller);
    v->state = kVideoEnded;
    v->flags &= ~kVideoSoundOnly;
    return;
  }
  if (v->piece == 0) return;
  // The error caption takes the place of the skip caption, so the two are not queued in the same
  // step.
  if (v->late >= kVideoLateCaption) AddErrorCaption(v);
  else if ((v->flags & kVideoStarted) != 0) AddCaption(&v->skip_caption, 0.83f, kSkipColour);
  if (ComputeFrame(controller, v, Clock(v))) {
    PlayTracks(v, v->piece_frame, v->fraction);
    return;
  }
  // ComputeFrame also answers false when the piece is gone. The finish is then left out, so the
  // director's flag is not set for it.
  if (v->piece != 0) GameController_EndCutscene(controller, v);
}

}  // namespace

VideoController* ConstructVideoController(VideoController* v, u32 given, u8 clock_number) {
  v->given = given;
  // Bits 14 and up keep what the memory held. The flags named in the header lie below them and
  // start clear, except for placed.
  v->flags = (v->flags & ~0x3FFFu) | kVideoPlaced;
  v->state = kVideoIdle;
  v->late = 0;
  v->object = 0;
  InitIdentityMatrix(&v->placement);
  v->owner = 0;
  v->clock = 0;
  v->skip_caption = GameString{0, 0, 0};
  v->error_caption = GameString{0, 0, 0};
  v->agent_count = 0;
  v->clock_number = clock_number;
  v->camera.camera = 0;
  InitCutsceneCameraState(&v->camera);
  for (CutsceneAgentSlot& s : v->agent_slots) {
    s.flags = 0;
    InitCutsceneAgentSlot(&s);
  }
  for (CutsceneEffectSlot& s : v->effect_slots) InitCutsceneEffectSlot(&s);
  for (CutsceneSoundSlot& s : v->sound_slots) InitCutsceneSoundSlot(&s);
  // Zero means no piece; DestroyPiece would take another value for the address of a record to
  // destroy.
  v->piece = v->next_piece = 0;
  v->unused_1514 = 0;
  v->start_time = v->last_time = 0;
  v->piece_index = v->frame = v->piece_frame = 0;
  v->fraction = 0.0f;
  return v;
}
QR_RETAIL_PORT(0x0029A7E8, ConstructVideoController);

u32 QueueObjectVideo(u32 controller, GameObject* object, InstanceContext* director, u32 id) {
  VideoController* v = Video(controller);
  if (v == nullptr) return 0;
  v->object = GuestAddress(object);
  v->playing_number = -1;
  v->next_number = 0;
  v->director = GuestAddress(director);
  if (director != nullptr && director->place != nullptr) {
    // The matrix is copied after this call, and only once, so a director that moves after queuing
    // does not carry the cutscene along. Without a place the earlier placement stays.
    RotateAndTranslate(director->place);
    v->placement = director->place->matrix;
  }
  v->flags |= kVideoPlaced;
  v->owner = director != nullptr ? GuestAddress(director->chunk) : 0;
  // A video queued again lets go of what the last one left.
  DestroyPiece(&v->piece);
  DestroyPiece(&v->next_piece);
  // State and flags are set before the request, because the arrival handlers decide by them. A
  // cancelled flag left from the last video would make OnCutscenePieceLoaded throw the new piece
  // away.
  v->state = kVideoQueued;
  v->flags &=
      ~(kVideoSoundOnly | kVideoCancelled | kVideoStartWaits | kVideoLoaded | kVideoNextLoaded);
  RequestPiece(controller, &v->piece, id, 0);
  // The answer is not looked at; TryStartCutscene waits until the stream is ready.
  RequestStream(kObjectStreamWord);
  return 1;
}

u32 QueueVideo(u32 controller, s32 id, TimeClock* clock, u32 flag) {
  VideoController* v = Video(controller);
  if (v == nullptr) return 0;
  // Flag 1 and id 5 give 0x00130005. The mask keeps a negative or large id out of the kind and
  // flag bits, and only bit 0 of the answer counts as acceptance.
  const u32 answer = static_cast<u32>(RequestStream((flag << kStreamFlagShift) | kStreamKind |
                                                    (static_cast<u32>(id) & 0xFFFFu))) &
                     1u;
  v->flags = (v->flags & ~kVideoAccepted) | (answer != 0 ? kVideoAccepted : 0);
  // A refused request leaves state and clock as they were; with the accepted flag cleared,
  // StartQueuedVideo then answers 0.
  if (answer != 0) {
    v->clock = GuestAddress(clock);
    v->state = kVideoQueued;
    v->flags = (v->flags & ~kVideoStartWaits) | kVideoSoundOnly;
  }
  return answer;
}

u32 TryStartCutscene(u32 controller, TimeClock* clock) {
  VideoController* v = Video(controller);
  if (v == nullptr) return 0;
  // Piece and sound must both be there before the clock is read, so that picture and stream start
  // from the same moment.
  if (v->state == kVideoReady && v->piece != 0 && StreamReady()) {
    ResetTimes(v, clock);
    BindCutsceneAgents(v);
    StartStream();
    v->state = kVideoPlaying;
    v->late = 0;
    v->flags |= kVideoStarted;
    if (Piece(v->piece)->frames >= kCutscenePieceFrames) RequestNextPiece(controller, v);
    return 1;
  }
  // Remembers that a start was asked for. OnCutscenePieceLoaded uses the flag to start the video
  // by itself, and OnCutscenePieceRefused uses it to report an end to whoever waits.
  if (v->state == kVideoReady || v->state == kVideoQueued) v->flags |= kVideoStartWaits;
  ++v->late;
  return 0;
}

u32 StartQueuedVideo(u32 controller, TimeClock* clock) {
  VideoController* v = Video(controller);
  if (v == nullptr || (v->flags & kVideoAccepted) == 0) return 0;
  if (StreamReady()) {
    ResetTimes(v, clock);
    StartStream();
    v->state = kVideoPlaying;
    // Using up the acceptance means that one accepted request starts one video; a further call
    // answers 0.
    v->flags &= ~kVideoAccepted;
    return 1;
  }
  v->flags |= kVideoStartWaits;
  ++v->late;
  return 0;
}

bool IsVideoReady(u32 controller) {
  const VideoController* v = Video(controller);
  return v != nullptr && (v->flags & kVideoSoundOnly) != 0 && StreamReady();
}

void OnCutscenePieceLoaded(u32 controller, CutscenePiece* piece) {
  VideoController* v = Video(controller);
  if (v == nullptr) return;
  u32 arrived = GuestAddress(piece);
  // A piece is wanted only while the video is neither idle, ended nor cancelled. Otherwise the
  // arrival is cleaned up below and the video goes idle.
  if (v->state != kVideoIdle && v->state != kVideoEnded && (v->flags & kVideoCancelled) == 0) {
    if (arrived == v->piece) {
      v->state = kVideoReady;
      v->flags |= kVideoLoaded;
      if ((v->flags & kVideoStartWaits) != 0) {
        // A video queued without a director (QueueObjectVideo allows a null one) runs on the global
        // clock; the director's record is not read through null.
        const auto* director = GuestPointer<const InstanceContext>(v->director);
        TryStartCutscene(controller, director != nullptr ? GetContextClock(director)
                                                         : &game_clock::GlobalClock());
      }
      // TryStartCutscene adds one to late when the stream is not ready yet, so the reset comes
      // after it and the count begins again at the piece's arrival.
      v->late = 0;
    } else if (arrived == v->next_piece) {
      v->late = 0;
      v->flags |= kVideoNextLoaded;
    } else {
      DestroyPiece(&arrived);  // a piece nobody waits for any more
    }
    return;
  }
  // A piece that one of the fields holds is not destroyed through this local copy, which would
  // leave the field pointing at a destroyed record.
  if (arrived != v->piece && arrived != v->next_piece) DestroyPiece(&arrived);
  DestroyPiece(&v->piece);
  if (arrived == v->next_piece && v->state == kVideoQueued) DestroyPiece(&v->next_piece);
  v->state = kVideoIdle;
  v->late = 0;
}

void OnCutscenePieceRefused(u32 controller, CutscenePiece* piece) {
  VideoController* v = Video(controller);
  u32 refused = GuestAddress(piece);
  // A refused piece that neither field holds belongs to an earlier request, so it is destroyed
  // without touching the present video.
  if (v == nullptr || (refused != v->piece && refused != v->next_piece)) {
    DestroyPiece(&refused);
    return;
  }
  // A next piece that cannot be read (a frame count of 150 or more asks for one) does not end the
  // cutscene at once: the current piece plays its frames, and the cutscene ends after them.
  if (refused == v->next_piece && v->piece != 0) {
    const CutscenePiece* current = Piece(v->piece);
    SayLine()
        .Text("[quillrun] cutscene ")
        .Decimal(current->cutscene)
        .Text(": piece ")
        .Decimal(current->number)
        .Text(" claims ")
        .Decimal(current->frames)
        .Text(" frames, and piece ")
        .Decimal(current->number + 1u)
        .Text(", which would hold those past its 150, cannot be read; the cutscene ends after ")
        .Text("piece ")
        .Decimal(current->number)
        .Say();
    DestroyPiece(&v->next_piece);
    // ComputeFrame reads the refused flag when the frame passes the current piece. Without it, the
    // switch would go on counting late frames for a piece that never comes.
    v->flags = (v->flags & ~kVideoNextLoaded) | kVideoNextRefused;
    return;
  }
  NoteCutsceneCut();
  v->flags |= kVideoCancelled;
  const bool started = v->state == kVideoPlaying || v->state == kVideoHeld;
  // A director that asked for the start waits for the end, as for a started one.
  const bool awaited = started || (v->flags & kVideoStartWaits) != 0;
  // Only a started video has bound its agents, and they must be given back while the slots and the
  // piece still exist.
  if (started) ReleaseCutsceneAgents(v);
  StopCutscenePlayback(controller);
  v->state = awaited ? kVideoEnded : kVideoIdle;
  // Resume copies saved_state into state, so it must not still say playing for a video that is
  // over.
  v->saved_state = v->state;
}

void VideoController::Update(u32 controller) {
  VideoController* v = Video(controller);
  if (v == nullptr) return;
  switch (v->state) {
    case kVideoHeld:
      CheckVideoClock(controller);
      break;
    case kVideoPlaying:
      StepCutscene(controller, v);
      break;
    case kVideoQueued:
      if ((v->flags & kVideoStartWaits) != 0) {
        // For an object video this call cannot succeed, since TryStartCutscene needs kVideoReady
        // and the state here is queued. What it does is count the waiting frames in late, which
        // the caption test below reads.
        if ((v->flags & kVideoSoundOnly) != 0) StartQueuedVideo(controller, Clock(v));
        else TryStartCutscene(controller, Clock(v));
      }
      if ((v->flags & kVideoSoundOnly) == 0 && v->late >= kVideoLateCaption) AddErrorCaption(v);
      break;
    default:
      break;
  }
}
QR_RETAIL_PORT(0x0029EC60, VideoController::Update);

void CheckVideoClock(u32 controller) {
  VideoController* v = Video(controller);
  if (v != nullptr && v->state == kVideoHeld && ClockStopped(v)) v->state = v->saved_state;
}

// More than a query: it stores the new times and frame, may switch pieces or request one, and may
// raise late.
bool UpdateCutsceneFrame(u32 controller, TimeClock* clock) {
  VideoController* v = Video(controller);
  if (v == nullptr || v->piece == 0) return false;
  return ComputeFrame(controller, v, clock);
}

void VideoController::Pause(u32 controller) {
  VideoController* v = Video(controller);
  if (v == nullptr) return;
  // Whatever the state is, it is saved, so a queued video can be held too and Resume puts it back
  // into the queue.
  v->saved_state = v->state;
  v->state = kVideoHeld;
}
QR_RETAIL_PORT(0x0029EED8, VideoController::Pause);

void VideoController::Resume(u32 controller) {
  VideoController* v = Video(controller);
  if (v != nullptr) v->state = v->saved_state;
}
QR_RETAIL_PORT(0x0029EEF0, VideoController::Resume);

void VideoController::Skip(u32 controller) {
  VideoController* v = Video(controller);
  if (v == nullptr || (v->flags & kVideoStarted) == 0 || v->piece == 0 || v->state != kVideoPlaying)
    return;
  // The end keys must be played first, as the finish destroys the piece and resets the slots they
  // are played on.
  PlayTracks(v, kCutsceneFinish, 0.0f);
  GameController_EndCutscene(controller, v);
}
QR_RETAIL_PORT(0x0029B658, VideoController::Skip);

// Leaves the state to its callers, which set it afterwards. It also works without a piece, as for
// a sound-only video: the slot loops are skipped and the camera, the stream and the clock are
// still cleared.
void StopCutscenePlayback(u32 controller) {
  VideoController* v = Video(controller);
  if (v == nullptr) return;
  // The track counts come from the piece, so the slots are let go before it is destroyed.
  if (const CutscenePiece* piece = Piece(v->piece)) {
    for (u32 i = 0, n = EffectCount(piece); i < n; ++i)
      ReleaseCutsceneEffectSlot(&v->effect_slots[i]);
    for (u32 i = 0, n = AgentCount(piece); i < n; ++i) ResetCutsceneAgentSlot(&v->agent_slots[i]);
  }
  StopCutsceneCamera(&v->camera);
  DestroyPiece(&v->piece);
  DestroyPiece(&v->next_piece);
  FadeStream();
  v->clock = 0;
  v->late = 0;
}

void StopCutsceneSound() { FadeStream(); }

void VideoController::Reset(u32 controller) {
  VideoController* v = Video(controller);
  if (v == nullptr) return;
  StopCutscenePlayback(controller);
  v->playing_number = -1;
  v->next_number = 0;
  v->state = v->saved_state = kVideoIdle;
  v->flags &= ~kVideoSoundOnly;
}
QR_RETAIL_PORT(0x0029E5A0, VideoController::Reset);

void CancelQueuedVideo(u32 controller) {
  VideoController* v = Video(controller);
  if (v == nullptr) return;
  // While the piece is still loading, this flag does the work: OnCutscenePieceLoaded sees it,
  // destroys the piece and returns to idle.
  v->flags |= kVideoCancelled;
  if (v->state == kVideoReady) {
    DestroyPiece(&v->piece);
    DestroyPiece(&v->next_piece);
    v->state = kVideoIdle;
  }
  FadeStream();
  v->late = 0;
}

bool WasCutsceneSeen(u32 controller) {
  const VideoController* v = Video(controller);
  u16 number = 0;
  ChunkFlagStore* flags = v != nullptr ? DirectorFlag(v, &number) : nullptr;
  // Without a director, a chunk entry or a store the answer is false, so such a cutscene counts as
  // not seen.
  return flags != nullptr && GetPersistentFlag(flags, number) != 0;
}

// Does for one agent what ReleaseCutsceneAgents does for each registered slot. The controller's
// slots are left alone, hence the unused first argument.
void ReleaseCutsceneAgent(u32, InstanceContext* instance) {
  CallControl(GuestAddress(instance), agent_op::kNotice16);
  StopBaseAnimation(GuestAddress(instance));
}
