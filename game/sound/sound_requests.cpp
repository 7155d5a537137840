// The sound requests of game code: by GameSound or id, placed or not, tracked handles, the listener
// and the objects' sound slots.
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/game_object.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/sound/game_sound.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/positional_sounds.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"

namespace {
// Turns game code's requests into playing voices, tracked records and slot lookups. The forms that
// take an id keep its low 16 bits, look the sound up and pass it on, answering 0 or kNoVoice when
// there is none. A tracked sound is known to its caller by its index in the record pool. Stop,
// volume and pitch find the record again through that handle and write to it, and
// UpdateInstanceSounds acts on what they wrote in a later pass.
inline constexpr u32 kOnceOnlySound = 447;  // whatever its callers ask, this sound plays once

// The record of a handle in use, else null.
InstanceSound* Tracked(u32 handle) {
  const SoundRecordPool* pool = InstanceSoundPool();
  return HandleInUse(pool, handle) ? InstanceSoundAt(pool, s32(handle)) : nullptr;
}

// The record's value, and its voice's while it sounds (the next pass places it with that).
void SetTrackedValue(u32 handle, f32 InstanceSound::*record_field, f32 SoundVoice::*voice_field,
                     f32 value) {
  InstanceSound* r = Tracked(handle);
  if (r == nullptr) return;
  // Both copies matter: Replace places a sounding record with the voice's value, while RestartAt
  // starts a loop again with the record's. Without the record's copy a change would be lost at the
  // next restart.
  r->*record_field = value;
  if (TrackedStateOf(r) == kTrackedSounding && r->voice != 0)
    GuestPointer<SoundVoice>(r->voice)->*voice_field = value;
}
}  // namespace

s32 PlaySound(const GameSound* sound, s32 group, s32 kind, s32 loops, f32 volume,
              f32 pitch_factor) {
  if ((sound->flags & kSoundSamplesLoaded) == 0) return 0;
  // Steal is 0, so this request takes only a free voice and never cuts off another sound.
  SoundVoice* voice = FindFreeVoice(kind, 0);
  if (voice == nullptr) return 0;
  PlaySoundOnVoice(voice, sound, SoundGroupOf(group), loops, volume, pitch_factor);
  SetVoiceReverb(voice, kind);
  return 1;
}

s32 PlaySoundById(u32 id, s32 group, s32 kind, s32 loops, f32 volume, f32 pitch_factor) {
  const GameSound* sound = GetSoundAddress(id & 0xFFFFu);
  return sound != nullptr ? PlaySound(sound, group, kind, loops, volume, pitch_factor) : 0;
}

u8 PlayInstanceSoundById(u32 id, s32 group, InstanceContext* instance, s32 kind, s32 loops,
                         f32 volume, f32 pitch_factor) {
  const GameSound* sound = GetSoundAddress(id & 0xFFFFu);
  if (sound == nullptr) return kNoVoice;
  // A 0 from the caller would set kTrackedLoop on the record, and the pass would start the sound
  // again whenever it ended.
  if ((id & 0xFFFFu) == kOnceOnlySound) loops = -1;
  return PlayInstanceSoundAt(sound, group, instance, kind, loops, volume, pitch_factor);
}

u8 PlayUnplacedSoundById(u32 id, s32 group, InstanceContext* instance, s32 kind, f32 volume,
                         f32 pitch_factor) {
  const GameSound* sound = GetSoundAddress(id & 0xFFFFu);
  if (sound == nullptr) return kNoVoice;
  return PlayInstanceSound(sound, group, instance, kind, volume, pitch_factor);
}

s32 PlaySound_(u32 id, s32 group, ChunkData* chunk, const Vector4* position, s32 kind, s32 loops,
               f32 volume, f32 pitch_factor) {
  const GameSound* sound = GetSoundAddress(id & 0xFFFFu);
  if (sound == nullptr) return 0;
  // The answer is a voice number or -1, and 0 is a number too, hence the comparison with -1.
  return PlaySoundAtPosition(sound, group, chunk, position, kind, loops, volume, pitch_factor) !=
                 -1
             ? 1
             : 0;
}

void StopInstanceSound(u32 handle) {
  InstanceSound* r = Tracked(handle);
  if (r == nullptr) return;
  SoundVoice* voice = GuestPointer<SoundVoice>(r->voice);
  const bool sounds = voice != nullptr && (voice->flags & kVoiceStarted) != 0;
  if (TrackedStateOf(r) == kTrackedSounding && sounds) SetVoiceVolume(voice, 0.0f, 0.0f);
  // The record and its handle stay in use until UpdateInstanceSounds next steps the record;
  // FreeIfFinished then mutes the voice and frees the slot.
  SetTrackedState(r, kTrackedFinished);
}

void SetInstanceSoundVolume(u32 handle, f32 volume) {
  SetTrackedValue(handle, &InstanceSound::volume, &SoundVoice::volume, volume);
}

void SetInstanceSoundPitch(u32 handle, f32 pitch_factor) {
  SetTrackedValue(handle, &InstanceSound::pitch_factor, &SoundVoice::pitch_factor, pitch_factor);
}

void SetSoundListener(InstanceContext* instance) {
  ReferenceRecord* holder = GuestPointer<ReferenceRecord>(qr::guest::SoundListener());
  const void* current = holder != nullptr ? holder->target : nullptr;
  // Setting the same listener again, or null when there is none, keeps the present reference.
  // Otherwise the old reference is given up before the new one is stored.
  if (current == instance) return;
  RemoveReference(&holder);
  qr::guest::SoundListener() = instance != nullptr ? GuestAddress(AddReference(instance)) : 0;
}

void GetSoundID_FromObject(u16* out, const GameObject* object, u32 slot) {
  // With a count of 3, slots 0 to 2 are read; slot 3, or an object without an item array, gives
  // 0xFFFF.
  const u32 count = object->sounds.count & 0xFFu;  // an 8-bit count
  *out = slot < count && object->sounds.items != 0 ? GuestPointer<u16>(object->sounds.items)[slot]
                                                   : u16(0xFFFF);
}

void FreeSoundSamples(u32, u32 id) { Platform::Audio::ReleaseSound(id); }

QR_RETAIL_PORT(0x001E5D98, PlaySound);
QR_RETAIL_PORT(0x001E5D10, PlaySoundById);
QR_RETAIL_PORT(0x001E5FA8, SetSoundListener);
