// The music player primitives (play, stop, pitch, fades, levels, output mode, lending to a movie)
// and the four slot commands of cutscenes, movies and script commands.
#include "game/guest_map.h"
#include "game/loading/stream_file.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/sound/music.h"
#include "game/sound/sound_core.h"

namespace {
// Sets a music player's state, levels, targets and fade times; the gradual part of a fade is done
// afterwards by StepFade, one step per UpdateMusic. The slot commands find their player in the
// sound system's prepared and playing tables and then call the player functions. A track requested
// without play-when-ready stays in the prepared table until PlayPreparedMusic moves it to playing
// and starts it. Stopping or fading a player here leaves the tables alone: UpdatePlayingSounds
// empties a slot once it finds the slot's player idle.
inline constexpr f32 kShortestFadeOut = 0.3f;

bool Stereo(const MusicPlayer* p) { return (p->flags & kMusicStereo) != 0; }
SoundVoice* Voice(u32 address) { return GuestPointer<SoundVoice>(address); }
u32 State(u32 player) { return MusicStateOf(GuestPointer<MusicPlayer>(player)); }

void LetGoOfVoice(u32 address) {
  if (address != 0) Voice(address)->flags &= ~kVoiceHeld;
}

// The stop without the state change: voices let go of, the host stream stopped.
void Halt(MusicPlayer* p) {
  LetGoOfVoice(p->voice_left);
  if (Stereo(p)) LetGoOfVoice(p->voice_right);
  if (p->stream != 0) Platform::Audio::StopMusic(MusicStreamNumber(p->stream));
}

void PitchVoice(u32 address, s32 pitch) {
  if (address != 0) SetVoicePitch(Voice(address), pitch);
}

// The slot's system, null for a slot above 3 or before CreateMusic.
SoundSystem* SlotSystem(s32 slot) { return u32(slot) < kMusicSlots ? TheSoundSystem() : nullptr; }
}  // namespace

// The host's channel number is read from the stream file at this address; address 0 gives -1, so a
// player without a stream can still be asked about.
s32 MusicStreamNumber(u32 stream) {
  return stream != 0 ? s32(GuestPointer<StreamFile>(stream)->channel) : -1;
}

MusicPlayer* ConstructMusicPlayer(MusicPlayer* player) {
  player->voice_left = player->voice_right = 0;
  player->stream = player->stream2 = 0;
  player->buffer = 0;
  // Masked rather than assigned: flag bits outside kMusicPlayerLayout keep what the memory held
  // before.
  player->flags &= ~kMusicPlayerLayout;
  return player;
}

// Expects a stream that is already prepared. With left 0.8 and fade_in 2, a step of 0.5 s moves
// the level by 0.5 / 2 * 0.8 = 0.2, so it arrives after four steps.
void PlayMusic(MusicPlayer* player, f32 left, f32 right, f32 fade_in) {
  player->fade_time = fade_in;
  player->fade_start_left = player->fade_start_right = 0.0f;
  player->current_left = player->current_right = 0.0f;
  player->target_left = left;
  player->target_right = right;
  // Without a fade the target levels are sent at once while current stays 0; the next StepPlaying
  // sees the difference and, the fade time being under kJumpFade, sets current to the target.
  const bool at_once = fade_in <= 0.0f;
  (void)SetMusicVolume(player, at_once ? left : 0.0f, at_once ? right : 0.0f);
  SetMusicState(player, at_once ? kMusicPlaying : kMusicFadingIn);
  (void)Platform::Audio::PlayMusic(MusicStreamNumber(player->stream));
}

// Takes effect at once, with no fade. The player becomes idle, so FirstIdle may hand it out again
// from here on.
void StopMusic(MusicPlayer* player) {
  Halt(player);
  // A player never bound has no stream: made idle it would be handed requests it cannot play.
  if (MusicStateOf(player) != kMusicUnbound) SetMusicState(player, kMusicIdle);
}

void SetMusicPitch(MusicPlayer* player, f32 factor) {
  // Scaled from the track's own base pitch, not from the last pitch sent, so factors do not pile
  // up: base 2000 with 1.5 gives 3000, and a later 1.0 gives 2000 again.
  const s32 pitch = FloatToInt(f32(player->base_pitch) * factor);
  PitchVoice(player->voice_left, pitch);
  if (Stereo(player)) PitchVoice(player->voice_right, pitch);
}

void SetMusicStereo(s32 mode) {
  // Stored before the loop because SetMusicVolume reads the mode to decide whether a stereo pair
  // is split: in mode 0 both voices get both levels, otherwise each voice keeps only its own side.
  // It is stored even when there is no sound system yet.
  qr::guest::SoundOutputMode() = mode;
  SoundSystem* system = TheSoundSystem();
  if (system == nullptr) return;
  for (MusicPlayer& p : system->players) {
    if (MusicStateOf(&p) != kMusicIdle) ApplyMusicVolume(&p);
  }
}
QR_RETAIL_PORT(0x001E6920, SetMusicStereo);

void ApplyMusicVolume(MusicPlayer* player) {
  (void)SetMusicVolume(player, player->current_left, player->current_right);
}

// The fade starts from the current levels, so cutting into an unfinished fade makes no jump. A
// time of 0 is raised to 0.3 s: from level 0.8, a step of 0.03 s then takes off 0.08.
void FadeMusicOut(MusicPlayer* player, u32 stop, f32 time) {
  player->target_left = player->target_right = 0.0f;
  player->fade_start_left = player->current_left;
  player->fade_start_right = player->current_right;
  player->fade_time = time < kShortestFadeOut ? kShortestFadeOut : time;
  SetMusicState(player, kMusicFadingOut);
  // Written both ways, since the bit survives from an earlier fade. With it StepFade's end leads
  // to kMusicStopping and frees the player; without it the player rests silent in kMusicFaded and
  // keeps its voices.
  player->flags = (stop & 1u) != 0 ? player->flags | kMusicStopAtFadeEnd
                                   : player->flags & ~kMusicStopAtFadeEnd;
}

void FadeMusicTo(MusicPlayer* player, f32 left, f32 right, f32 time) {
  // Leaving the fade-out state cancels a pending stop: StepPlaying then moves the levels to the
  // new targets. Other states are kept, so a player that is still preparing does not count as
  // playing too early.
  if (MusicStateOf(player) == kMusicFadingOut) SetMusicState(player, kMusicPlaying);
  player->fade_time = time;
  player->target_left = left;
  player->target_right = right;
  player->fade_start_left = player->current_left;
  player->fade_start_right = player->current_right;
}

void LendMusicPlayer(MusicPlayer* player, s32 lend) {
  if (lend != 0) {
    // An idle player holds no voices and no running stream, so only the others are halted. In
    // kMusicLent the player is passed over by FirstIdle and left alone by UpdateMusic, which keeps
    // its buffer free for the borrower.
    if (MusicStateOf(player) != kMusicIdle) Halt(player);
    SetMusicState(player, kMusicLent);
  } else if (MusicStateOf(player) == kMusicLent) {
    SetMusicState(player, kMusicIdle);
  }
}

void ReclaimMusicBuffers() {
  SoundSystem* system = TheSoundSystem();
  if (system == nullptr) return;
  // Can be run over all players, because a lend of 0 changes only those in kMusicLent.
  for (MusicPlayer& p : system->players) LendMusicPlayer(&p, 0);
}

s32 PlayPreparedMusic(s32 slot, f32 left, f32 right, f32 fade_in) {
  // The slot is compared as unsigned, so -1 is refused just as 4 is.
  SoundSystem* system = SlotSystem(slot);
  if (system == nullptr) return 0;
  const u32 p = system->prepared[slot];
  // With nothing prepared, a slot that already has a playing entry answers 1, so repeating the
  // command does not restart the track.
  if (p == 0) return system->playing[slot] != 0 ? 1 : 0;
  // Still preparing: the tables stay as they are and the caller can ask again later.
  if (State(p) != kMusicPrepared) return 0;
  system->playing[slot] = p;
  system->prepared[slot] = 0;
  PlayMusic(GuestPointer<MusicPlayer>(p), left, right, fade_in);
  return 1;
}

s32 FadeOutMusicSlot(s32 slot, f32 time) {
  SoundSystem* system = SlotSystem(slot);
  if (system == nullptr) return 0;
  // The prepared player comes first, so a track that has not begun yet can be cancelled too.
  const u32 p = system->prepared[slot] != 0 ? system->prepared[slot] : system->playing[slot];
  if (p == 0) return 0;
  FadeMusicOut(GuestPointer<MusicPlayer>(p), 1, time);
  return 1;
}

s32 MusicSlotPrepared(s32 slot) {
  SoundSystem* system = SlotSystem(slot);
  if (system == nullptr) return 0;
  const u32 p = system->prepared[slot];
  return p != 0 && State(p) == kMusicPrepared ? 1 : 0;
}

s32 MusicSlotPlaying(s32 slot) {
  SoundSystem* system = SlotSystem(slot);
  if (system == nullptr) return 0;
  const u32 p = system->playing[slot];
  if (p == 0) return 0;
  const u32 state = State(p);
  // Relies on the numeric order of the states. The check is needed because a play-when-ready
  // request enters the playing table as soon as it is bound, before its stream is ready.
  return state >= kMusicPrepared && state <= kMusicFaded ? 1 : 0;
}
