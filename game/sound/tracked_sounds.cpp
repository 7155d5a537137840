// Tracked sounds: the InstanceSounds records that follow an object, their starts and the per-frame
// pass that re-places, restarts and frees them.
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/platform/float.h"
#include "game/sound/game_sound.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/positional_sounds.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"

namespace {

// Keeps sounds attached to objects through pool records that move between waiting, sounding and
// finished. The two play functions start a voice, fill a record and answer its index as the
// handle. UpdateInstanceSounds then steps the used records: a sounding one is placed anew against
// the listener, a waiting loop is started again, and a finished one gives back its voice and slot.
// A record refers to its object through a reference, so an object that has gone shows up as a null
// owner.
bool Loops(const InstanceSound* r) { return (r->flags & kTrackedLoop) != 0; }
bool Started(const SoundVoice* v) { return (v->flags & kVoiceStarted) != 0; }
SoundVoice* VoiceOf(const InstanceSound* r) { return GuestPointer<SoundVoice>(r->voice); }
s32 GroupOf(const InstanceSound* r) {
  return s32((r->flags & kTrackedGroup) >> kTrackedGroupShift);
}
s32 KindOf(const InstanceSound* r) { return s32((r->flags & kTrackedKind) >> kTrackedKindShift); }

InstanceContext* OwnerObject(const InstanceSound* r) {
  return r->owner != nullptr ? static_cast<InstanceContext*>(r->owner->target) : nullptr;
}

bool PoolFull(const SoundRecordPool* pool) { return pool->count >= pool->capacity; }

// The voice is owned by the record: no other sound takes it.
void Track(InstanceSound* r, SoundVoice* voice) {
  r->voice = GuestAddress(voice);
  SetTrackedState(r, kTrackedSounding);
  // The nonzero state is what makes TakeVoice pass this voice over when it steals.
  voice->flags = (voice->flags & ~kVoiceState) | (1u << kVoiceStateShift);
  r->frames = 0;
}

void Follow(InstanceSound* r, InstanceContext* object) {
  // Nothing changes when the record already refers to this object, or when neither side has one;
  // otherwise the old reference is dropped first, as a reused record may still hold one.
  if (r->owner != nullptr ? r->owner->target == object : object == nullptr) return;
  RemoveReference(&r->owner);
  r->owner = object != nullptr ? AddReference(object) : nullptr;
}

void Describe(InstanceSound* r, const GameSound* sound, s32 group, s32 kind, f32 volume,
              f32 pitch_factor) {
  r->sound = GuestAddress(sound);
  r->pitch_factor = pitch_factor;
  r->volume = volume;
  // kTrackedUnplaced is cleared here but kTrackedLoop is kept, so callers may set the loop flag
  // before this call but the unplaced flag only after it.
  r->flags = (r->flags & ~(kTrackedGroup | kTrackedKind | kTrackedUnplaced)) |
             ((u32(group) << kTrackedGroupShift) & kTrackedGroup) |
             ((u32(kind) << kTrackedKindShift) & kTrackedKind);
}

// This only turns the voice down and marks the record; FreeIfFinished lets the voice go.
void Silence(InstanceSound* r) {
  if (r->voice != 0) SetVoiceVolume(VoiceOf(r), 0.0f, 0.0f);
  SetTrackedState(r, kTrackedFinished);
}

s32 RestartAt(InstanceSound* r, InstanceContext* object) {
  Vector4 p;
  InstancePosition(object, &p);
  return PlaySoundAtPosition(GuestPointer<GameSound>(r->sound), GroupOf(r), object->chunk, &p,
                             KindOf(r), 0, r->volume, r->pitch_factor);
}

void StepUnplaced(InstanceSound* r) {
  SoundVoice* v = VoiceOf(r);
  if (v == nullptr || !Started(v)) {
    // With the voice cleared, FreeIfFinished can free the slot in this same pass.
    r->voice = 0;
    SetTrackedState(r, kTrackedFinished);
    return;
  }
  r->frames += 1;
  if (OwnerObject(r) == nullptr) Silence(r);
}

void StepWaiting(InstanceSound* r) {
  if (!Loops(r)) {
    SetTrackedState(r, kTrackedFinished);
    r->flags &= ~(kTrackedLoop | kTrackedUnplaced);
    return;
  }
  // A loop that went out of range still holds the voice Replace turned down. It is let go before
  // the restart, which may take another.
  if (r->voice != 0) {
    r->frames += 1;
    MuteVoice(VoiceOf(r));
    r->voice = 0;
  }
  InstanceContext* object = OwnerObject(r);
  if (object == nullptr) {
    SetTrackedState(r, kTrackedFinished);
    return;
  }
  const s32 number = RestartAt(r, object);
  // On -1 the record stays waiting and the next pass tries again, so a loop comes back once it can
  // be placed.
  if (number != -1) Track(r, VoiceOfNumber(u32(number)));
}

void Replace(InstanceSound* r, ListenerCache* cache, const Matrix4x4* l) {
  SoundVoice* v = VoiceOf(r);
  InstanceContext* object = OwnerObject(r);
  if (object == nullptr) {
    if (Loops(r)) Silence(r);  // a one-shot plays to its end where it is
    return;
  }
  Vector4 q;
  if (!ObjectToListener(cache, object, l, &q)) {
    Silence(r);
    return;
  }
  const GameSound* sound = GuestPointer<GameSound>(r->sound);
  PlaceResult out;
  // The voice's own pitch factor and volume are used, which SetInstanceSoundPitch and
  // SetInstanceSoundVolume keep up to date. The angle of the last pass goes in and the new one is
  // stored for the next.
  if (SoundAtPlace(FactoredPitch(sound, v->pitch_factor), q.x, q.y, q.z, &out,
                   PositionalVolume(v->volume), qr::guest::SoundRange(), v->angle) != 0) {
    v->angle = out.angle;
    SetVoicePitch(v, FloatToInt(out.pitch));
    SetVoiceVolume(v, out.left, out.right);
    return;
  }
  SetVoiceVolume(v, 0.0f, 0.0f);
  // Out of range, a loop waits for a restart, while a one-shot is over for good.
  SetTrackedState(r, Loops(r) ? kTrackedWaiting : kTrackedFinished);
}

void StepSounding(InstanceSound* r, ListenerCache* cache, const Matrix4x4* l) {
  SoundVoice* v = VoiceOf(r);
  if (v == nullptr || !Started(v)) {
    r->voice = 0;
    r->flags &= ~kTrackedUnplaced;
    // A loop whose voice has ended waits here and is started again by StepWaiting in the next
    // pass.
    SetTrackedState(r, Loops(r) ? kTrackedWaiting : kTrackedFinished);
    return;
  }
  r->frames += 1;
  Replace(r, cache, l);
}

void StepRecord(InstanceSound* r, ListenerCache* cache, const Matrix4x4* l, bool listener) {
  // Without a listener even loops are finished, not paused; they do not come back when a listener
  // is set.
  if (r->sound == 0 || !listener) Silence(r);
  if ((r->flags & kTrackedUnplaced) != 0) {
    StepUnplaced(r);
    return;
  }
  switch (TrackedStateOf(r)) {
    case kTrackedFinished: r->frames += 1; break;
    case kTrackedWaiting: StepWaiting(r); break;
    case kTrackedSounding: StepSounding(r, cache, l); break;
    default: break;
  }
}

// A finished record whose voice has not had a frame yet waits a pass; else its voice is let go.
void FreeIfFinished(SoundRecordPool* pool, s32 i) {
  InstanceSound* r = InstanceSoundAt(pool, i);
  if (TrackedStateOf(r) != kTrackedFinished) return;
  SoundVoice* v = VoiceOf(r);
  if (v != nullptr && r->frames == 0) return;
  if (v != nullptr && Started(v)) MuteVoice(v);
  FreeInstanceSound(pool, i);
}

}  // namespace

u8 PlayInstanceSoundAt(const GameSound* sound, s32 group, InstanceContext* object, s32 kind,
                       s32 loops, f32 volume, f32 pitch_factor) {
  SoundRecordPool* pool = InstanceSoundPool();
  if ((sound->flags & kSoundSamplesLoaded) == 0 || object == nullptr) return kNoVoice;
  // A sound that goes on has to have a record, so a full pool refuses it before it starts. With
  // loops at -1 the sound may play untracked, and kNoVoice then does not mean silence.
  if (loops != -1 && PoolFull(pool)) return kNoVoice;
  Vector4 p;
  InstancePosition(object, &p);
  const s32 number =
      PlaySoundAtPosition(sound, group, object->chunk, &p, kind, loops, volume, pitch_factor);
  // Only a loop may go on without a voice: it gets a waiting record and starts when a later pass
  // can place it.
  if (loops != 0 && number == -1) return kNoVoice;
  if (PoolFull(pool)) return kNoVoice;
  const s32 slot = AllocateInstanceSound(pool);
  if (slot == kNoSlot) return kNoVoice;
  InstanceSound* r = InstanceSoundAt(pool, slot);
  if (number == -1) {
    r->voice = 0;
    SetTrackedState(r, kTrackedWaiting);
  } else {
    Track(r, VoiceOfNumber(u32(number)));
  }
  r->flags = loops == 0 ? r->flags | kTrackedLoop : r->flags & ~kTrackedLoop;
  Follow(r, object);
  Describe(r, sound, group, kind, volume, pitch_factor);
  // The pool is constructed with 128 records, so the index fits in 8 bits.
  return u8(slot);
}

u8 PlayInstanceSound(const GameSound* sound, s32 group, InstanceContext* object, s32 kind,
                     f32 volume, f32 pitch_factor) {
  SoundRecordPool* pool = InstanceSoundPool();
  // The pool is checked before a voice is taken, so a full pool does not use one up.
  if ((sound->flags & kSoundSamplesLoaded) == 0 || PoolFull(pool)) return kNoVoice;
  SoundVoice* voice = FindFreeVoice(kind, 0);
  if (voice == nullptr) return kNoVoice;
  PlaySoundOnVoice(voice, sound, SoundGroupOf(group), 0, volume, pitch_factor);
  SetVoiceReverb(voice, kind);
  if (PoolFull(pool)) return kNoVoice;  // the voice plays on, untracked
  const s32 slot = AllocateInstanceSound(pool);
  if (slot == kNoSlot) return kNoVoice;
  InstanceSound* r = InstanceSoundAt(pool, slot);
  Track(r, voice);
  r->flags |= kTrackedLoop;
  Follow(r, object);
  Describe(r, sound, group, kind, volume, pitch_factor);
  // This has to follow Describe, which clears the flag. It sends the record to StepUnplaced, which
  // never moves the voice or restarts it.
  r->flags |= kTrackedUnplaced;
  return u8(slot);
}

void UpdateInstanceSounds() {
  SoundRecordPool* pool = InstanceSoundPool();
  if (pool->count == 0) return;
  Matrix4x4 l;
  const bool listener = ListenerMatrix(&l);
  if (!listener) InitIdentityMatrix(&l);
  ChunkData* camera_chunk = SoundCameraChunk();
  // Without a camera chunk no record is stepped, so finished ones keep their slots until a later
  // pass.
  if (camera_chunk == nullptr) return;
  ListenerCache cache;
  cache.count = 0;
  cache.frame = s32(qr::guest::FrameCounter());
  cache.camera_chunk = camera_chunk;
  // Used slots can have gaps between them, so the loop runs over the capacity, not the count;
  // freeing a slot on the way does not disturb it.
  for (s32 i = 0; i < pool->capacity; ++i) {
    if (!SlotInUse(pool, i)) continue;
    StepRecord(InstanceSoundAt(pool, i), &cache, &l, listener);
    FreeIfFinished(pool, i);
  }
  ResetListenerCache(&cache);
}
