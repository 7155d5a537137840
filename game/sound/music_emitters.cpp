// Music emitters: adding them, the per-frame pass that places them and hands their players out
// and back, stopping them all, and the farthest sounding one for a player taken away.
#include "game/sound/music_emitters.h"

#include "game/core/math/matrix.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/music_bank.h"
#include "game/sound/music.h"
#include "game/sound/positional_sounds.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"

namespace {

// What one frame's position gives an emitter. The levels and pitch are used only when audible is
// true.
struct Placement {
  bool audible;
  f32 left, right, pitch;
};

// Checks neither range nor use: callers test SlotInUse first or pass a slot just allocated.
MusicEmitter* EmitterAt(const SoundRecordPool* pool, s32 i) {
  return GuestPointer<MusicEmitter>(pool->records) + i;
}
// The bit and the player field together give three states: bit clear, no player; bit set with a
// player, sounding; bit set with player 0, the stream has ended and must not restart yet.
bool HasPlayer(const MusicEmitter* e) { return (e->id_word & kEmitterHasPlayer) != 0; }
MusicPlayer* PlayerOf(const MusicEmitter* e) { return GuestPointer<MusicPlayer>(e->player); }
const MusicBank* Bank(u8* record) { return reinterpret_cast<const MusicBank*>(record); }
const MusicTrack* TrackIn(u8* bank, u32 id) {
  return GuestPointer<MusicTrack>(GetMusicBankEntry(Bank(bank), id));
}

// Null both for an emitter without an owner reference and for one whose object is gone;
// UpdateMusicEmitters frees the record in either case.
InstanceContext* OwnerObject(const MusicEmitter* e) {
  return e->owner != nullptr ? static_cast<InstanceContext*>(e->owner->target) : nullptr;
}

// A reused record may still hold a reference to its former object, so that one is released before
// the new one is taken.
void Follow(MusicEmitter* e, InstanceContext* object) {
  if (e->owner != nullptr ? e->owner->target == object : object == nullptr) return;
  RemoveReference(&e->owner);
  e->owner = object != nullptr ? AddReference(object) : nullptr;
}

// The player stops on its next step and goes idle; the emitter has none.
void GiveBack(MusicEmitter* e) {
  if (e->player != 0) SetMusicState(PlayerOf(e), kMusicStopping);
  e->player = 0;
  e->id_word &= ~kEmitterHasPlayer;
}

// The position q is relative to the listener. The distance is stored even when the emitter is
// inaudible, since StartEmitter and FarthestSoundingEmitter compare it.
Placement Place(MusicEmitter* e, const Vector4& q) {
  Placement out = {false, 0.0f, 0.0f, 1.0f};
  if ((e->id_word & kEmitterStereo) != 0) {
    const f32 d = gm::Sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    e->distance = d;
    // The level falls linearly: volume 1 at distance 30 gives 1 - 30/60 = 0.5 on both sides. A
    // volume of 1.5 at distance 15 gives 1.25, which is capped at 1.
    const f32 level = e->volume - d / kStereoEmitterRange;
    out.audible = level > kStereoEmitterAudible;
    out.left = out.right = level < 1.0f ? level : 1.0f;
    return out;
  }
  PlaceResult r;
  out.audible = SoundAtPlace(1, q.x, q.y, q.z, &r, e->volume, e->range, e->angle) != 0;
  e->distance = r.distance;
  if (!out.audible) return out;
  // The angle is fed back into the next frame's SoundAtPlace, and is replaced only while the
  // emitter is audible.
  e->angle = r.angle;
  out.left = r.left;
  out.right = r.right;
  out.pitch = r.pitch;
  return out;
}

// A player for an audible emitter without one: its stream starts from the beginning at once.
void StartEmitter(MusicEmitter* e, const Placement& at) {
  SoundSystem* system = TheSoundSystem();
  if (system == nullptr) return;
  MusicPlayer* p = nullptr;
  for (MusicPlayer& candidate : system->players) {
    if (MusicStateOf(&candidate) == kMusicIdle) {
      p = &candidate;
      break;
    }
  }
  // Only a farther emitter's player may be taken: two emitters in range would otherwise take one
  // player from each other on every frame, each restarting its stream.
  if (p == nullptr) p = TakeMusicPlayer(e->distance);
  if (p == nullptr) return;
  const u32 id = e->id_word & kEmitterId;
  // The emitter's loop bit (17) and the request's (20) differ, so it is translated rather than
  // copied. The fade time is 0.
  const MusicRequest request = {
      id | ((e->id_word & kEmitterLoop) != 0 ? kRequestLoop : 0) | kRequestPlayWhenReady, at.left,
      at.right, 0.0f};
  const MusicTrack* t = TrackIn(qr::guest::MusicBank(), id);
  if (t == nullptr) return;
  u8* bank = t->kind == kTrackInVoiceBank ? qr::guest::VoiceBank() : qr::guest::MusicBank();
  if (StartMusic(p, Bank(bank), &request) == 0) return;
  // Recorded only after a successful start; on failure the bit stays clear and the next frame
  // tries again while the emitter is audible.
  e->player = GuestAddress(p);
  e->id_word |= kEmitterHasPlayer;
  SetMusicPitch(p, at.pitch);
}

void StepEmitter(MusicEmitter* e, InstanceContext* object, ListenerCache* cache,
                 const Matrix4x4* listener) {
  Vector4 q;
  if (!ObjectToListener(cache, object, listener, &q)) {
    GiveBack(e);
    return;
  }
  const Placement at = Place(e, q);
  if (!HasPlayer(e)) {
    if (at.audible) StartEmitter(e, at);
    return;
  }
  // Giving back also clears the has-player bit, so an ended stream can start again when the
  // emitter next becomes audible.
  if (!at.audible) {
    GiveBack(e);
    return;
  }
  if (e->player == 0) return;  // its stream has ended
  (void)SetMusicVolume(PlayerOf(e), at.left, at.right);
  SetMusicPitch(PlayerOf(e), at.pitch);
}
}  // namespace

s32 AddMusicEmitter(InstanceContext* object, const MusicRequest* request, f32 range) {
  SoundRecordPool* pool = MusicEmitterPool();
  if (pool->count >= pool->capacity) return 0;
  const s32 slot = AllocateMusicEmitter(pool);
  if (slot == kNoSlot) return 0;
  MusicEmitter* e = EmitterAt(pool, slot);
  Follow(e, object);
  e->player = 0;
  e->distance = 0.0f;
  e->range = range;
  e->angle = 0.0f;
  const u32 id = request->word & kRequestId;
  // Clears the former id and the player, loop and stereo bits in one go. A looping request for id
  // 5 leaves 0x20005 in the low 19 bits.
  e->id_word = (e->id_word & kEmitterKept) | id |
               ((request->word & kRequestLoop) != 0 ? kEmitterLoop : 0);
  // An emitter has one volume, the mean of both sides: 0.8 and 0.4 give 0.6.
  e->volume = (request->left + request->right) / 2.0f;
  const MusicTrack* t = TrackIn(qr::guest::MusicBank(), id);
  // The music bank's entry may only point to the voice bank, whose entry then tells mono from
  // stereo. An id found in neither still makes an emitter, treated as mono.
  if (t != nullptr && t->kind == kTrackInVoiceBank) t = TrackIn(qr::guest::VoiceBank(), id);
  if (t != nullptr && t->kind == kTrackStereo) e->id_word |= kEmitterStereo;
  return 1;
}

void UpdateMusicEmitters() {
  SoundRecordPool* pool = MusicEmitterPool();
  if (pool->count == 0) return;
  Matrix4x4 l;
  if (!ListenerMatrix(&l)) InitIdentityMatrix(&l);
  // Shared by all emitters of this pass and reset at its end.
  ListenerCache cache;
  cache.count = 0;
  cache.frame = s32(qr::guest::FrameCounter());
  cache.camera_chunk = SoundCameraChunk();
  // Runs to the capacity, not the count, because used slots may lie anywhere in the pool.
  for (s32 i = 0; i < pool->capacity; ++i) {
    if (!SlotInUse(pool, i)) continue;
    MusicEmitter* e = EmitterAt(pool, i);
    InstanceContext* object = OwnerObject(e);
    if (object == nullptr) {
      GiveBack(e);  // a looping stream would otherwise play on where nothing reaches it
      FreeMusicEmitter(pool, i);
      continue;
    }
    StepEmitter(e, object, &cache, &l);
  }
  ResetListenerCache(&cache);
}

// Calls StopMusic directly instead of GiveBack, whose stop would wait for the player's next step.
void StopMusicEmitters() {
  SoundRecordPool* pool = MusicEmitterPool();
  for (s32 i = 0; i < pool->capacity; ++i) {
    if (!SlotInUse(pool, i)) continue;
    MusicEmitter* e = EmitterAt(pool, i);
    if (!HasPlayer(e)) continue;
    if (e->player != 0) StopMusic(PlayerOf(e));
    e->player = 0;
    e->id_word &= ~kEmitterHasPlayer;
  }
  if (pool->count != 0) ClearMusicEmitters(pool);
}

void ForgetEmitterPlayer(const MusicPlayer* player) {
  SoundRecordPool* pool = MusicEmitterPool();
  for (s32 i = 0; i < pool->capacity; ++i) {
    if (SlotInUse(pool, i) && EmitterAt(pool, i)->player == GuestAddress(player))
      EmitterAt(pool, i)->player = 0;
  }
}

MusicEmitter* FarthestSoundingEmitter(f32 distance) {
  SoundRecordPool* pool = MusicEmitterPool();
  MusicEmitter* far = nullptr;
  for (s32 i = 0; i < pool->capacity; ++i) {
    if (!SlotInUse(pool, i)) continue;
    MusicEmitter* e = EmitterAt(pool, i);
    // Equal distances do not count as farther. With sounding emitters at 10, 40 and 40, asking
    // with 20 gives the first one at 40, and asking with 40 gives null.
    if (e->player == 0 || !(e->distance > 0.0f) || !(e->distance > distance)) continue;
    if (far == nullptr || e->distance > far->distance) far = e;
  }
  return far;
}
