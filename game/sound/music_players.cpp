// The music players' state machine: requests on the music slots, binding a player to a track,
// each frame's step of every player and slot, taking a player away, levels and fades, and lending a
// player's stream buffer to a movie.
#include "game/guest_map.h"
#include "game/loading/music_bank.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"

namespace {
inline constexpr f32 kJumpFade = 1e-5f;  // shorter fades jump to their targets

MusicPlayer* PlayerAt(u32 address) { return GuestPointer<MusicPlayer>(address); }
bool Idle(const MusicPlayer* p) { return MusicStateOf(p) == kMusicIdle; }
bool Stereo(const MusicPlayer* p) { return (p->flags & kMusicStereo) != 0; }
SoundVoice* Voice(u32 address) { return GuestPointer<SoundVoice>(address); }

// What the slot plays or waits to start: the prepared player, else the playing one; 0 for none.
u32 CurrentOf(const SoundSystem* system, u32 slot) {
  return system->prepared[slot] != 0 ? system->prepared[slot] : system->playing[slot];
}

MusicPlayer* FirstIdle(SoundSystem* system) {
  for (MusicPlayer& p : system->players) {
    if (Idle(&p)) return &p;
  }
  return nullptr;
}

const MusicTrack* TrackOf(const MusicBank* bank, u32 id) {
  return GuestPointer<MusicTrack>(GetMusicBankEntry(bank, id));
}

// The bank a track of the music bank lies in; null when the music bank has no entry.
const MusicBank* BankOfTrack(u32 id) {
  const MusicTrack* t = TrackOf(reinterpret_cast<const MusicBank*>(qr::guest::MusicBank()), id);
  if (t == nullptr) return nullptr;
  return reinterpret_cast<const MusicBank*>(t->kind == kTrackInVoiceBank ? qr::guest::VoiceBank()
                                                                          : qr::guest::MusicBank());
}

// The slot-0 fade time of an id: level music cross-fades over 3 s, a few tracks differ.
f32 SlotZeroFade(u32 id) {
  if (id == 7 || id == 30) return 0.0f;
  if (id == 61 || id == 62) return 1.0f;
  return 3.0f;
}

// A voice of either core, stolen from a plain sound when none is free, owned by the player.
SoundVoice* BindVoice() {
  SoundVoice* v = FindFreeVoice(0, 0);
  if (v == nullptr) v = FindFreeVoice(0, 1);
  if (v == nullptr) return nullptr;
  v->flags |= kVoiceHeld;
  SetVoiceReverb(v, 0);
  v->flags = (v->flags & ~kVoiceState) | (2u << kVoiceStateShift);
  return v;
}

// A voice bound for a start that is refused goes back to the core update, which frees it.
void UnbindVoice(SoundVoice* v) {
  if (v != nullptr) v->flags &= ~(kVoiceHeld | kVoiceState);
}

bool SideReached(f32 current, f32 target, f32 start) {
  return start < target ? current >= target : current <= target;
}

// The fade step: both sides moved by dt / T of their span; a side that met its target stays there.
bool StepFade(MusicPlayer* p, f32 dt) {
  bool reached = true;
  if (p->fade_time < kJumpFade) {
    p->current_left = p->target_left;
    p->current_right = p->target_right;
  } else {
    const f32 share = dt / p->fade_time;
    p->current_left = p->current_left + share * (p->target_left - p->fade_start_left);
    p->current_right = p->current_right + share * (p->target_right - p->fade_start_right);
    if (SideReached(p->current_left, p->target_left, p->fade_start_left)) {
      p->current_left = p->target_left;
    } else {
      reached = false;
    }
    if (SideReached(p->current_right, p->target_right, p->fade_start_right)) {
      p->current_right = p->target_right;
    } else {
      reached = false;
    }
  }
  (void)SetMusicVolume(p, p->current_left, p->current_right);
  return reached;
}

void StepPreparing(MusicPlayer* p, bool paused) {
  const bool ready = Platform::Audio::IsMusicReady(MusicStreamNumber(p->stream));
  if (paused || !ready) return;
  if ((p->flags & kMusicAutoStart) == 0) {
    SetMusicState(p, kMusicPrepared);
    return;
  }
  p->fade_start_left = p->fade_start_right = 0.0f;
  p->current_left = p->current_right = 0.0f;
  if (p->fade_time <= 0.0f) {
    (void)SetMusicVolume(p, p->target_left, p->target_right);
    SetMusicState(p, kMusicPlaying);
  } else {
    (void)SetMusicVolume(p, 0.0f, 0.0f);
    SetMusicState(p, kMusicFadingIn);
  }
  (void)Platform::Audio::PlayMusic(MusicStreamNumber(p->stream));
}

void StepPlaying(MusicPlayer* p, f32 dt) {
  if (!Platform::Audio::IsMusicPlaying(MusicStreamNumber(p->stream))) {
    SetMusicState(p, kMusicStopping);
    return;
  }
  if (p->current_left != p->target_left || p->current_right != p->target_right) StepFade(p, dt);
}

void StepStopping(MusicPlayer* p) {
  if (p->voice_left != 0) Voice(p->voice_left)->flags &= ~kVoiceHeld;
  if (Stereo(p) && p->voice_right != 0) Voice(p->voice_right)->flags &= ~kVoiceHeld;
  if (p->stream != 0) Platform::Audio::StopMusic(MusicStreamNumber(p->stream));
  SetMusicState(p, kMusicIdle);
  // Idle, the player may be handed to anyone: an emitter still naming it must not drive it.
  ForgetEmitterPlayer(p);
}

// Binds the track's streams on the host (its voices already held) and prepares them.
void SendTrack(MusicPlayer* p, const MusicBank* bank, const MusicTrack* t) {
  const s32 stream = MusicStreamNumber(p->stream);
  const u32 group_word = SoundGroupOf(s32((p->flags & kMusicGroup) >> kMusicGroupShift));
  Platform::Audio::ReadMusic(bank->data_file, t->offset, t->size);
  p->base_pitch = u32(Platform::Audio::PitchOfRate(s32(t->rate)));
  const u16 pitch = u16(FloatToInt(qr::guest::PitchScale() * f32(p->base_pitch)));
  const bool once = (p->flags & kMusicLoop) == 0;
  // The forwarder's last argument is the host's "once" flag.
  (void)Platform::Audio::StreamMusic(bank->data_file, stream,
                                     group_word | VoiceNumber(Voice(p->voice_left)), pitch, once);
  if (Stereo(p)) {
    Platform::Audio::InterleaveMusic(stream, GuestPointer<u32>(bank->header)[1]);
    Platform::Audio::AddMusicChannel(MusicStreamNumber(p->stream2), stream,
                                     group_word | VoiceNumber(Voice(p->voice_right)),
                                     p->sound_memory + kMusicChannelMemory);
    Platform::Audio::SetMusicEnd(stream, t->end);
  }
  Platform::Audio::PrepareMusic(stream);
  SetMusicState(p, kMusicPreparing);
}

// Starts q on p and records p in the slot's table; a refused start leaves the slot empty.
s32 StartOnSlot(SoundSystem* system, u32 slot, MusicPlayer* p, const MusicRequest* r,
                const MusicRequest* q) {
  const bool play = (r->word & kRequestPlayWhenReady) != 0;
  system->prepared[slot] = play ? 0 : GuestAddress(p);
  system->playing[slot] = play ? GuestAddress(p) : 0;
  const MusicBank* bank = BankOfTrack(r->word & kRequestId);
  if (bank != nullptr && StartMusic(p, bank, q) != 0) return 1;
  system->prepared[slot] = system->playing[slot] = 0;
  return 0;
}

// A request on a slot that plays or waits to start: `free` is the first idle player, or null.
s32 RequestOnCurrent(SoundSystem* system, u32 slot, MusicPlayer* cur, MusicPlayer* free,
                     const MusicRequest* r, const MusicRequest* q) {
  if (cur->music_id == (r->word & kRequestId)) {
    FadeMusicTo(cur, q->left, q->right, q->fade_time);
    return 1;
  }
  if (slot == 1) {
    StopMusic(cur);
    return StartOnSlot(system, slot, cur, r, q);
  }
  if (slot == 3) return free != nullptr ? StartOnSlot(system, slot, free, r, q) : 0;
  FadeMusicOut(cur, 1, q->fade_time);
  if (free != nullptr) return StartOnSlot(system, slot, free, r, q);
  qr::guest::MusicSlotQueued()[slot] = 1;
  reinterpret_cast<MusicRequest*>(qr::guest::QueuedMusicRequests())[slot] = *r;
  return 0;
}

// The slot's queued request starts on an idle or taken player once the slot is empty; with no
// player it waits for a later pass.
void StartQueued(SoundSystem* system, u32 slot) {
  if (qr::guest::MusicSlotQueued()[slot] == 0) return;
  if (system->prepared[slot] != 0 || system->playing[slot] != 0) return;
  MusicPlayer* h = FirstIdle(system);
  if (h == nullptr) h = TakeMusicPlayer(0.0f);
  if (h == nullptr) return;
  const MusicRequest* r = reinterpret_cast<MusicRequest*>(qr::guest::QueuedMusicRequests()) + slot;
  system->prepared[slot] = 0;
  system->playing[slot] = GuestAddress(h);
  const MusicBank* bank = BankOfTrack(r->word & kRequestId);
  if (bank == nullptr || StartMusic(h, bank, r) == 0) system->playing[slot] = 0;
  qr::guest::MusicSlotQueued()[slot] = 0;
}

// The farthest emitter with a player beyond `distance` gives it up; 0 when none does.
u32 TakeFromEmitter(f32 distance) {
  MusicEmitter* far = FarthestSoundingEmitter(distance);
  if (far == nullptr) return 0;
  const u32 player = far->player;
  StopMusic(PlayerAt(player));
  far->player = 0;
  far->id_word &= ~kEmitterHasPlayer;
  return player;
}

// Every player that is about to stop anyway is stopped now; the last of them.
u32 TakeStopping(SoundSystem* system) {
  u32 m = 0;
  for (MusicPlayer& p : system->players) {
    const u32 state = MusicStateOf(&p);
    if (state == kMusicStopping ||
        (state == kMusicFadingOut && (p.flags & kMusicStopAtFadeEnd) != 0)) {
      StopMusic(&p);
      m = GuestAddress(&p);
    }
  }
  return m;
}
}  // namespace

SoundSystem* TheSoundSystem() {
  const u32 system = qr::guest::SoundSystem();
  return system != 0 ? GuestPointer<SoundSystem>(system) : nullptr;
}

s32 UpdateMusic(MusicPlayer* player, bool paused, f32 dt) {
  switch (MusicStateOf(player)) {
    case kMusicPreparing: StepPreparing(player, paused); break;
    case kMusicFadingIn:
      if (StepFade(player, dt)) SetMusicState(player, kMusicPlaying);
      break;
    case kMusicPlaying: StepPlaying(player, dt); break;
    case kMusicFadingOut:
      if (StepFade(player, dt)) {
        SetMusicState(player,
                      (player->flags & kMusicStopAtFadeEnd) != 0 ? kMusicStopping : kMusicFaded);
      }
      break;
    case kMusicStopping: StepStopping(player); break;
    default: break;
  }
  return Idle(player) ? 0 : 1;
}

s32 StartMusic(MusicPlayer* player, const MusicBank* bank, const MusicRequest* request) {
  const u32 id = request->word & kRequestId;
  const MusicTrack* t = TrackOf(bank, id);
  if (t == nullptr) return 0;  // no entry: nothing to stream
  u32 stereo = player->flags & kMusicStereo;
  if (t->kind == kTrackMono) stereo = 0;
  if (t->kind == kTrackStereo) stereo = kMusicStereo;
  SoundVoice* left = BindVoice();
  SoundVoice* right = left != nullptr && stereo != 0 ? BindVoice() : nullptr;
  if (left == nullptr || (stereo != 0 && right == nullptr)) {
    UnbindVoice(left);
    return 0;  // no voice even by stealing: the player stays as it was
  }
  player->music_id = id;
  player->voice_left = GuestAddress(left);
  if (right != nullptr) player->voice_right = GuestAddress(right);
  const u32 w = request->word;
  player->flags = (player->flags & ~(kMusicStereo | kMusicGroup | kMusicLoop | kMusicAutoStart)) |
                  stereo | (((w >> kRequestGroupShift) & 7u) << kMusicGroupShift) |
                  ((w & kRequestLoop) != 0 ? kMusicLoop : 0) |
                  ((w & kRequestPlayWhenReady) != 0 ? kMusicAutoStart : 0);
  player->target_left = request->left;
  player->target_right = request->right;
  player->fade_time = request->fade_time;
  SendTrack(player, bank, t);
  return 1;  // the host's prepare answers nothing
}

s32 PlayMusicRequest(s32 slot, const MusicRequest* request) {
  SoundSystem* system = TheSoundSystem();
  if (system == nullptr || u32(slot) >= kMusicSlots) return 0;
  const u32 s = u32(slot);
  MusicRequest q = *request;
  if (s == 0) q.fade_time = SlotZeroFade(request->word & kRequestId);
  const u32 cur = CurrentOf(system, s);
  MusicPlayer* free = FirstIdle(system);
  if (cur != 0) return RequestOnCurrent(system, s, PlayerAt(cur), free, request, &q);
  if (free == nullptr) free = TakeMusicPlayer(0.0f);
  if (s == 0) q.fade_time = (request->word & kRequestId) == 27 ? 1.0f : 0.0f;
  if (free == nullptr) return 0;
  return StartOnSlot(system, s, free, request, &q);
}
QR_RETAIL_PORT(0x001DDFF0, PlayMusicRequest);

void UpdatePlayingSounds(bool paused, f32 dt) {
  SoundSystem* system = TheSoundSystem();
  if (system == nullptr) return;
  for (MusicPlayer& p : system->players) {
    if (!Idle(&p)) UpdateMusic(&p, paused, dt);
  }
  for (u32 s = 0; s < kMusicSlots; ++s) {
    const u32 p = CurrentOf(system, s);
    if (p != 0 && Idle(PlayerAt(p))) system->prepared[s] = system->playing[s] = 0;
    StartQueued(system, s);
  }
}

MusicPlayer* TakeMusicPlayer(f32 distance) {
  SoundSystem* system = TheSoundSystem();
  if (system == nullptr) return nullptr;
  u32 m = TakeFromEmitter(distance);
  if (m == 0) m = TakeStopping(system);
  if (m == 0) {
    m = CurrentOf(system, 2);
    if (m != 0) StopMusic(PlayerAt(m));
  }
  if (m == 0) return nullptr;
  for (u32 s = 0; s < kMusicSlots; ++s) {
    if (CurrentOf(system, s) == m) system->prepared[s] = system->playing[s] = 0;
  }
  return PlayerAt(m);
}

s32 SetMusicVolume(MusicPlayer* player, f32 left, f32 right) {
  const s32 l = EncodeLevel(left);
  const s32 r = EncodeLevel(right);
  const bool split = Stereo(player) && qr::guest::SoundOutputMode() != 0;
  s32 result = 0;
  auto send = [&result](u32 address, s32 a, s32 b) {
    if (address == 0) return;
    SoundVoice* v = Voice(address);
    v->level_left = a;
    v->level_right = b;
    result = Platform::Audio::SetVoiceVolume(s32(VoiceNumber(v)), s16(a), s16(b));
  };
  send(player->voice_left, l, split ? 0 : r);
  if (Stereo(player)) send(player->voice_right, split ? 0 : l, r);
  return result;
}

s32 FadeMusic(MusicPlayer* player, f32 dt) { return StepFade(player, dt) ? 1 : 0; }

u32 LendMusicBuffer() {
  SoundSystem* system = TheSoundSystem();
  if (system == nullptr) return 0;
  for (MusicPlayer& p : system->players) {
    if (MusicStateOf(&p) == kMusicLent) return p.buffer;
  }
  MusicPlayer* p = FirstIdle(system);
  if (p == nullptr) p = TakeMusicPlayer(0.0f);
  if (p == nullptr) return 0;
  if (p->buffer != 0) LendMusicPlayer(p, 1);
  return p->buffer;
}
