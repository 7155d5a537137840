// The sound, music, cutscene and rumble commands: DoSound plays a sound slot of the agent or the
// sound of the surface it stands on (optionally kept as the agent's voice, with a camera shake);
// SetSoundParams and StopSound change and stop the kept voice; SetSound sets the reverb of the
// agent's chunk; BeginMusic, EndContextMusic and FadeSoundGroup start and fade the music channels;
// six commands drive the cutscene controller; ControllerRumble rumbles the pads. Numbers from
// script data: slot counts past the eight slots draw among the eight, contact surface indices
// outside the surface table count as no contact, music ids keep their low 16 bits.
#include "game/agents/agent_sounds.h"
#include "game/agents/node_effects.h"
#include "game/camera/camera_shake.h"
#include "game/core/clock.h"
#include "game/core/math/random.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/video_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_placement.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/ports.h"
#include "game/script/agent_routines.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/packet_targets.h"
#include "game/script/tagged_value.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"
#include "game/sound/sound_core.h"
#include "game/world/chunk_reverb.h"
#include "game/world/collision_surface.h"

namespace {

// DoSound packs its slot count, mode, flags and surface kind into payload word +12, so the bit
// positions and offsets here must agree with the token parsers that fill them. It picks one sound
// id from the surface or from the slot list, Play chooses among four play calls by the flags, and
// a camera shake follows whether or not a sound was played. The handle that Play stores in the
// agent's sound_voice is the one SetSoundParams changes later. The music commands share a small
// set of channel numbers, and the cutscene commands all act on the one controller returned by
// Controller().
constexpr u32 kSoundSlots = 8;  // the slot list at +16
// Fills the whole four-bit field at bits 19-22. The parser writes only 0 to 5 there, so 15 cannot
// collide with a real surface kind.
constexpr u32 kNoSurfaceKind = 15;
// This and the flags below are bits of word +12. Bits 0-3 (slot count), 8-10 (mode) and 19-22
// (surface kind) are taken too, so a new flag has to avoid them.
constexpr u32 kUnplaced = 1u << 11;
constexpr u32 kThroughInstance = 1u << 12;
constexpr u32 kPitchVariation = 1u << 14;
constexpr u32 kVolumeVariation = 1u << 15;
constexpr u32 kPitchGiven = 1u << 16;
constexpr u32 kVolumeGiven = 1u << 17;
constexpr u32 kShake = 1u << 18;
constexpr u32 kOwnedVoice = 1u << 23;
constexpr u32 kFarView = 2025;            // view-distance value from which only bits 12, 23 play
constexpr u16 kSurfaceResponseKind = 10;  // the surface kind that event kind 3 tells the agent of
// Entry 18 of the Agent record's class table as the surface response calls it: (surface, up). The
// record's own declaration of the entry (agent_op::kNotice18) takes two points.
constexpr ClassSlot<agent_op::kNotice18.kByteOffset, void(CollisionSurface*, Vector4*)>
    kRecordSurfaceResponse{};

u32& Word(ScriptCommand* c, u32 offset) { return Payload<u32>(c, offset); }
// Several parsers store the token's raw 32 bits through Word. Reading the same offset as f32 here
// gives the number back without a conversion.
f32 Float(ScriptCommand* c, u32 offset) { return Payload<f32>(c, offset); }
u32 Controller() { return qr::guest::VideoController(); }

// With a parent, the object is looked up through the agent's instance. Without one, the
// prototype's own game_object field is a guest address and has to be translated before use.
const GameObject* AgentGameObject(Agent* agent) {
  return agent->prototype.parent != nullptr
             ? GetGameObjectAddress_FromInstance_(agent)
             : GuestPointer<GameObject>(agent->prototype.game_object);
}

// Step 3: the sound of the surface the agent stands on (current contact, else last), 0xFFFF
// without one; event kind 3 on a surface of kind 10 tells the agent's record.
u16 SurfaceSound(Agent* agent, u32 kind) {
  // AgentContactSurface reports through this flag whether the contact is current. The value is not
  // used, since a last contact serves as well as a current one.
  bool current = false;
  const s32 index = AgentContactSurface(agent, &current);
  // 0xFFFF makes DoSound play nothing. There is no return to the slot list, so a surface sound
  // requested in mid-air with no earlier contact stays silent.
  if (index == -1) return 0xFFFF;
  CollisionSurface* surface = CollisionSurfaceAt(static_cast<u32>(index));
  // Only fills the output parameter of GetSurfaceSound; the value is dropped.
  f32 scratch = 0.0f;
  const u16 id = GetSurfaceSound(surface, kind, &scratch);
  const u32 record = agent->prototype.linked_record;
  // The order of the tests matters: record is a guest address that may be 0, so it is checked
  // before the class table call goes through it. Any other event kind or surface kind skips the
  // notice and still returns the sound id.
  if (kind == 3 && record != 0 && surface->kind == kSurfaceResponseKind &&
      CallClassTableAt(GuestPointer<void>(record), ObjectInstanceContextBase::kTableWord,
                       agent_op::kGetCharacterHelper) != 0) {
    // The world's up direction (+Y) stands in for a contact normal, so the record gets the same
    // vector whatever the slope of the surface.
    Vector4 up = {0.0f, 1.0f, 0.0f, 1.0f};
    CallClassTableAt(GuestPointer<void>(record), ObjectInstanceContextBase::kTableWord,
                     kRecordSurfaceResponse, surface, &up);
  }
  return id;
}

// Step 4: a slot drawn from the list, its sound in the agent's object or fallback object.
u16 SlotSound(ScriptCommand* c, Agent* agent) {
  // Four bits can hold up to 15, but the list has eight entries of two bytes at +16 to +31. Index
  // 8 would read 16 + 2 * 8 = 32, the start of the tagged volume, hence the cap.
  u32 count = Word(c, 12) & 0xFu;
  if (count > kSoundSlots) count = kSoundSlots;
  const u16 slot = Payload<u16>(c, 16 + 2 * GetRandom(static_cast<s32>(count)));
  // The drawn value is a slot number, not a sound id. It is resolved against this agent, so one
  // script can give different sounds on different objects.
  return AgentSoundId(agent, slot);
}

// Volume A and pitch B of step 5: -1 (the sound's own) unless given.
f32 PlayVolume(ScriptCommand* c, f32 volume) {
  // A volume of 0 or less counts as not given. Without variation the result is then -1. With
  // variation the base is 1, so a variation of 0.2 returns 1 plus GetRandFloat_(0.2). A given 0.5
  // without variation returns 0.5 unchanged.
  const bool varied = (Word(c, 12) & kVolumeVariation) != 0;
  f32 a = volume > 0.0f ? volume : 1.0f;
  if (varied) a = a + GetRandFloat_(Float(c, 48));
  return volume > 0.0f || varied ? a : -1.0f;
}
// Unlike the volume, the pitch is judged by its flag alone, so a given pitch of 0 or below is
// passed on as it is. With only the variation flag set, the random part is added to 1.
f32 PlayPitch(ScriptCommand* c) {
  const u32 word = Word(c, 12);
  f32 b = (word & kPitchGiven) != 0 ? Float(c, 40) : 1.0f;
  if ((word & kPitchVariation) != 0) b = b + GetRandFloat_(Float(c, 44));
  return (word & (kPitchGiven | kPitchVariation)) != 0 ? b : -1.0f;
}

// Owned voices are handled first, then unplaced ones, then placed sounds. The handle is kept only
// if the agent's class allows an attached sound; otherwise the sound still plays, but nobody holds
// it.
void Play(ScriptCommand* c, Agent* agent, u16 id, f32 volume, const Vector4* position) {
  const u32 word = Word(c, 12);
  InstanceContext* context = AgentContext(agent);
  const f32 a = PlayVolume(c, volume);
  const f32 b = PlayPitch(c);
  const s32 acoustic = static_cast<s32>(GetListenerAcousticSetting());
  const s32 mode = static_cast<s32>((word >> 8) & 7u);
  bool keep = false;
  s32 loop = -1;
  u8 handle = kNoVoice;
  if ((word & kOwnedVoice) != 0) {
    // Asked of the agent's own class table, so the answer depends on the kind of agent and not on
    // the command.
    const bool owns =
        CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kMayAttachSound) != 0;
    if ((word & kUnplaced) != 0) {
      if (owns) {
        handle = PlayUnplacedSoundById(id, mode, context, acoustic, a, b);
        // A failed start returns kNoVoice. The test leaves the handle of an earlier voice in place
        // instead of overwriting it.
        if (handle != kNoVoice) agent->sound_voice = handle;
      } else {
        PlaySoundById(id, mode, acoustic, -1, a, b);
      }
      return;
    }
    keep = owns;
    // Loop argument 0 goes only with a voice the agent will hold; a sound without an owner gets
    // -1, the same value as the ordinary calls.
    loop = owns ? 0 : -1;
  } else if ((word & kUnplaced) != 0) {
    PlaySoundById(id, mode, acoustic, -1, a, b);
    return;
  }
  // Without either flag the sound is tied to the chunk and to the position read at the start of
  // the command. With bit 12 or bit 23 it is played through the instance context instead, and no
  // position is passed.
  if ((word & (kThroughInstance | kOwnedVoice)) == 0) {
    PlaySound_(id, mode, context->chunk, position, acoustic, loop, a, b);
    return;
  }
  handle = PlayInstanceSoundById(id, mode, context, acoustic, loop, a, b);
  if (keep && handle != kNoVoice) agent->sound_voice = handle;
}

// Two forms share the falloff at +68. If either axis strength exceeds 0.01, the per-axis form is
// used, with the first strength serving the first and third axes. Strengths of 0.3 and 0.1 are
// pushed as 0.3, 0.1, 0.3. Otherwise the single strength at +56 is used.
void Shake(ScriptCommand* c, const Vector4* position) {
  CameraShake* shake = TheCameraShake();
  const f32 first = Float(c, 60), second = Float(c, 64), falloff = Float(c, 68);
  if (first > 0.01f || second > 0.01f) {
    PushCameraShakeAxes(shake, position, first, second, first, falloff);
  } else {
    PushCameraShake(shake, position, Float(c, 56), falloff);
  }
}

}  // namespace

// The id is chosen before the distance test, so the surface notice to the agent's record is sent
// even when the sound is too far away to play.
void Cmd11_DoSound_ExecuteOn(ScriptCommand* c, GameNode* node) {
  Agent* agent = reinterpret_cast<Agent*>(node);
  const u32 word = Word(c, 12);
  f32 volume = -1.0f;
  if ((word & kVolumeGiven) != 0) {
    // The volume is a tagged value resolved with the node's properties, so it can only be capped
    // here at run time. The random variation is added later in Play and can lift the result above
    // 5.
    volume = GetTaggedFloat(&Payload<TaggedValue>(c, 32), PacketProperties(node));
    if (volume > 5.0f) volume = 5.0f;
  }
  InstanceContext* context = AgentContext(agent);
  const Vector4 position = InstancePosition(context);
  const u32 kind = (word >> 19) & 0xFu;
  // An agent that AgentMayAct refuses uses the slot list even if a surface kind is set.
  const u16 id = kind != kNoSurfaceKind && AgentMayAct(agent) ? SurfaceSound(agent, kind)
                                                              : SlotSound(c, agent);
  // Bits 2 to 23 of distance_clock hold the view distance, so the two low bits are shifted out
  // before comparing. A stored 8100 gives 8100 >> 2 = 2025, which is already far.
  const u32 view = (context->distance_clock >> 2) & 0x3FFFFFu;
  if (id != 0xFFFF && (view < kFarView || (word & (kThroughInstance | kOwnedVoice)) != 0)) {
    Play(c, agent, id, volume, &position);
  }
  // Outside the sound test on purpose of order: a command with no sound, or one too far away,
  // still shakes the camera.
  if ((word & kShake) != 0) Shake(c, &position);
}
QR_FORWARDING_COMMAND_CLASS_TABLE(Cmd11_DoSound, Cmd11_DoSound_Execute, Cmd11_DoSound_ExecuteOn);
QR_RETAIL_PORT(0x225028, Cmd11_DoSound_Execute);
QR_RETAIL_PORT(0x21E4E8, Cmd11_DoSound_ExecuteOn);

// Acts on the single voice kept in sound_voice, so a later owned DoSound that starts successfully
// becomes the target. Bits 0 and 1 tell which values were given, and a value that was not given
// leaves the voice as it is.
void Cmd215_SetSoundParams_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (!AgentMayAct(agent)) return;
  const u32 handle = agent->sound_voice;
  if ((Word(c, 12) & 1u) != 0) SetInstanceSoundPitch(handle, Float(c, 16));
  if ((Word(c, 12) & 2u) != 0) SetInstanceSoundVolume(handle, Float(c, 20));
}
QR_COMMAND_CLASS_TABLE(Cmd215_SetSoundParams, Cmd215_SetSoundParams_Execute);
QR_RETAIL_PORT(0x225478, Cmd215_SetSoundParams_Execute);

void Cmd196_StopSound_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  if (AgentMayAct(AgentOf(runner))) StopNodeVoice(AgentOf(runner));
}
QR_COMMAND_CLASS_TABLE(Cmd196_StopSound, Cmd196_StopSound_Execute);
QR_RETAIL_PORT(0x2252F0, Cmd196_StopSound_Execute);

void Cmd86_SetSound_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                            ExecutionState*) {
  InstanceContext* context = AgentContext(AgentOf(runner));
  // A context or chunk may be absent, and then the command has no effect. The reverb belongs to
  // the chunk, not to the agent that ran the command.
  ChunkData* chunk = context != nullptr ? context->chunk : nullptr;
  if (chunk == nullptr) return;
  // The parser built the ReverbBlock in place at +12, so its fields must keep the offsets the
  // parser writes. Bit 0 of +36 lies apart from the values and only selects the box variant.
  const auto* block = &Payload<ReverbBlock>(c, 12);
  if ((Word(c, 36) & 1u) != 0) {
    SetChunkBoxReverb(chunk, block);
  } else {
    SetChunkReverb(chunk, block);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd86_SetSound, Cmd86_SetSound_Execute);
QR_RETAIL_PORT(0x2251C8, Cmd86_SetSound_Execute);

namespace {

// Channel 0 plays music at the volume its id asks for.
f32 MusicVolume(s32 id) {
  switch (id) {
    case 29:
    case 30:
    case 35:
    case 54:
    case 55:
    case 61: return 1.0f;
    case 59: return 0.8f;
    default: return 0.75f;
  }
}

}  // namespace

// Word +16 holds the channel in bits 12-14 and a stream flag in bit 15, which moves to bit 20 of
// the request. Id 59 on channel 0 with the flag set gives 0x3B | 0xA0000 | 0x100000 = 0x1A003B at
// volume 0.8.
void Cmd88_BeginMusic_ExecuteOn(ScriptCommand* c, GameNode* node) {
  const s32 id = GetTaggedInt(&Payload<TaggedValue>(c, 12), PacketProperties(node));
  const u32 music = Word(c, 16);
  const u32 stream_flag = ((music >> 15) & 1u) << 20;
  const u32 channel = (music >> 12) & 7u;
  const u32 stream = static_cast<u32>(id) & 0xFFFFu;
  MusicRequest request = {stream | 0xA0000u | stream_flag, Float(c, 20), Float(c, 20),
                          Float(c, 24)};
  // Channel 0 ignores the script's volume from +20. On the other channels that volume goes to both
  // left and right.
  if (channel == 0) request.left = request.right = MusicVolume(id);
  if (channel <= 1) {
    PlayMusicRequest(static_cast<s32>(channel), &request);
  } else if (channel <= 3) {
    // Channels 2 and 3 use the base 0x80000 in place of 0xA0000, so the word is rebuilt from its
    // parts. Channel values 4 to 7 match no branch and start nothing.
    request.word = stream | 0x80000u | stream_flag;
    if (channel == 2) {
      PlayMusicRequest(2, &request);
    } else {
      // Channel 3 is no music slot: the request is attached to the agent's context as an emitter,
      // with the extra float at +28.
      AddMusicEmitter(AgentContext(reinterpret_cast<Agent*>(node)), &request, Float(c, 28));
    }
  }
}
void Cmd88_BeginMusic_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  ForwardToExecuteOn(c, runner);
}
QR_FORWARDING_COMMAND_CLASS_TABLE(Cmd88_BeginMusic, Cmd88_BeginMusic_Execute,
                                  Cmd88_BeginMusic_ExecuteOn);
QR_RETAIL_PORT(0x224E20, Cmd88_BeginMusic_Execute);
QR_RETAIL_PORT(0x21EE00, Cmd88_BeginMusic_ExecuteOn);

void Cmd89_EndContextMusic_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner*,
                                   ExecutionState*) {
  // Slot 1 is the number BeginMusic uses for channel 1, so this fades what was started there and
  // leaves the other slots alone.
  FadeOutMusicSlot(1, Float(c, 12));
}
QR_COMMAND_CLASS_TABLE(Cmd89_EndContextMusic, Cmd89_EndContextMusic_Execute);
QR_RETAIL_PORT(0x225180, Cmd89_EndContextMusic_Execute);

void Cmd176_FadeSoundGroup_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner*,
                                   ExecutionState*) {
  // Masked to three bits, the same width as BeginMusic's channel field.
  FadeOutMusicSlot(static_cast<s32>(Word(c, 16) & 7u), Float(c, 12));
}
QR_COMMAND_CLASS_TABLE(Cmd176_FadeSoundGroup, Cmd176_FadeSoundGroup_Execute);
QR_RETAIL_PORT(0x2251A0, Cmd176_FadeSoundGroup_Execute);

void Cmd180_QueueObjectVideo_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  // QueueObjectVideo takes a non-const object, while AgentGameObject returns a const one, which is
  // why the cast is needed.
  Agent* agent = AgentOf(runner);
  QueueObjectVideo(Controller(), const_cast<GameObject*>(AgentGameObject(agent)),
                   AgentContext(agent), Word(c, 12));
}
QR_COMMAND_CLASS_TABLE(Cmd180_QueueObjectVideo, Cmd180_QueueObjectVideo_Execute);
QR_RETAIL_PORT(0x2215C8, Cmd180_QueueObjectVideo_Execute);

void Cmd185_QueueVideo_Execute(ScriptCommand* c, TimeClock* clock, BehaviourRunner* runner,
                               ExecutionState*) {
  GameNode* node = RunnerAgent(runner);
  // Tested before the id is resolved, so a skipped cutscene never reaches the queue.
  if (CutsceneSkips(node)) return;
  const s32 id = GetTaggedInt(&Payload<TaggedValue>(c, 12), PacketProperties(node));
  QueueVideo(Controller(), id, clock, Word(c, 16) & 1u);
}
QR_COMMAND_CLASS_TABLE(Cmd185_QueueVideo, Cmd185_QueueVideo_Execute);
QR_RETAIL_PORT(0x225220, Cmd185_QueueVideo_Execute);

void Cmd186_StartQueuedVideo_Execute(ScriptCommand*, TimeClock* clock, BehaviourRunner*,
                                     ExecutionState*) {
  // Takes no id of its own: it acts on what a queue command left in the controller, so the
  // queueing has to come first.
  StartQueuedVideo(Controller(), clock);
}
QR_COMMAND_CLASS_TABLE(Cmd186_StartQueuedVideo, Cmd186_StartQueuedVideo_Execute);
QR_RETAIL_PORT(0x2252A0, Cmd186_StartQueuedVideo_Execute);

void Cmd181_VideoControllerUpdate_Execute(ScriptCommand*, TimeClock* clock, BehaviourRunner*,
                                          ExecutionState*) {
  TryStartCutscene(Controller(), clock);
}
QR_COMMAND_CLASS_TABLE(Cmd181_VideoControllerUpdate, Cmd181_VideoControllerUpdate_Execute);
QR_RETAIL_PORT(0x221630, Cmd181_VideoControllerUpdate_Execute);

void Cmd182_VideoControllerOp182_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                         ExecutionState*) {
  CancelQueuedVideo(Controller());
}
QR_COMMAND_CLASS_TABLE(Cmd182_VideoControllerOp182, Cmd182_VideoControllerOp182_Execute);
QR_RETAIL_PORT(0x221658, Cmd182_VideoControllerOp182_Execute);

void Cmd195_StopVideo_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  VideoController::Reset(Controller());
}
QR_COMMAND_CLASS_TABLE(Cmd195_StopVideo, Cmd195_StopVideo_Execute);
QR_RETAIL_PORT(0x2252C8, Cmd195_StopVideo_Execute);

void Cmd214_ControllerRumble_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner*,
                                     ExecutionState*) {
  VibrateForShake(Float(c, 12));
}
QR_COMMAND_CLASS_TABLE(Cmd214_ControllerRumble, Cmd214_ControllerRumble_Execute);
QR_RETAIL_PORT(0x2219E0, Cmd214_ControllerRumble_Execute);
