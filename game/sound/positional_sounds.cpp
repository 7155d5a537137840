// Placement of sounds in listener space and the starts of positional sounds.
#include "game/sound/positional_sounds.h"

#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/platform/float.h"
#include "game/platform/math_imports.h"
#include "game/platform/platform.h"
#include "game/platform/platform_math.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/sound/game_sound.h"
#include "game/sound/sound_core.h"
#include "game/platform/ports.h"

namespace {
// Turns a point in listener space into two levels, a pitch and an angle, and starts sounds with
// the result. PlaySoundAtPosition takes a point in a chunk, brings it into listener space through
// the inverted listener matrix, finds a voice and passes both to PlaySoundAt, which lets
// SoundAtPlace decide whether the sound is audible at all. ChunkToListener and ObjectToListener do
// the same conversion through a per-frame cache of chunk matrices. That cache leaves slot numbers
// in the chunks themselves, which ResetListenerCache has to take back before the slots are reused.
inline constexpr f32 kAudible = 0.005f;  // a level not above this is inaudible
inline constexpr gm::FloatConstant kPanAxis{0x3F3504F3u};  // 0.70710677: axes at 45 degrees
// Floor and span add up to 1, so a side's share of the level runs from 0.25, facing directly away,
// to 1.
inline constexpr f32 kPanFloor = 0.25f;
inline constexpr f32 kPanSpan = 0.75f;
inline constexpr f32 kBehindBend = 0.01f;  // the pitch of a sound behind drops by up to 1 %
inline constexpr f32 kMaxStartVolume = 1.5f;

f32 TwoPi() { return gm::kPi + gm::kPi; }

// The horizontal direction (x, z) of `p` at unit length, (0, 0) when it has none.
void HorizontalDirection(f32 x, f32 z, f32* hx, f32* hz) {
  // Height is left out: a sound overhead still loses level by its distance but is panned by x and
  // z alone.
  const Vector4 h = {x, 0.0f, z, 0.0f};
  const f32 k = RSQRT_n32(&h, gm::kNormaliseEps);
  *hx = x * k;
  *hz = z * k;
}

// Each side's share follows the direction's projection on an axis 45 degrees to that side. A sound
// due right (1, 0) gives right 0.89 and left 0.36 of the level, straight ahead gives 0.89 on both,
// straight behind 0.36 on both, and no direction 0.625 on both. out->pitch must already be set, as
// it is scaled here.
void PlaceStereo(f32 level, f32 hx, f32 hz, PlaceResult* out) {
  f32 right = level * (((kPanAxis * hx + kPanAxis * hz) * 0.5f + 0.5f) * kPanSpan + kPanFloor);
  f32 left = level * (((-kPanAxis * hx + kPanAxis * hz) * 0.5f + 0.5f) * kPanSpan + kPanFloor);
  // What one side has above 1 moves to the other, so a loud sound spreads instead of losing level.
  // Level 1.2 due right gives 1.068 and 0.432, which become 1 and 0.5.
  if (right > 1.0f) {
    left = left + (right - 1.0f);
    right = 1.0f;
    if (left > 1.0f) left = 1.0f;
  } else if (left > 1.0f) {
    right = right + (left - 1.0f);
    left = 1.0f;
    if (right > 1.0f) right = 1.0f;
  }
  out->left = left;
  out->right = right;
  if (hz < 0.0f) out->pitch = out->pitch * (1.0f + kBehindBend * hz);
  out->angle = 0.0f;
}

// The angle of (hx, hz) unwrapped against `previous`, kept in (-pi, 3pi].
f32 SurroundAngle(f32 hx, f32 hz, f32 previous) {
  s32 units = 0;
  FUN_001830a8_n32(&units, hx, hz);
  const f32 raw = f32(units) * gm::kUnitsToRadians;
  const f32 two_pi = TwoPi();
  f32 base = 0.0f, r = previous;
  // A previous angle of pi or more lies on the second turn: it is brought back to one turn for the
  // comparison, and the turn is kept in base.
  if (previous >= gm::kPi) {
    base = two_pi;
    r = previous - two_pi;
  }
  // A jump from beyond a quarter turn on one side to beyond it on the other is taken as a crossing
  // of the half-turn line. Previous 3.0 and raw -3.0 give 3.283, not -3.0, so the angle moves on
  // smoothly.
  if (raw < -gm::kHalfPi && r > gm::kHalfPi) {
    base = base + two_pi;
  } else if (raw > gm::kHalfPi && r < -gm::kHalfPi) {
    base = base - two_pi;
  }
  f32 q = raw + base;
  // Wraps by two full turns, not one: PlaceSurround halves the angle, so 4 pi here is a whole turn
  // there and the levels do not change, while 2 pi would flip the sign of both.
  if (q > two_pi + gm::kPi) {
    q = q - (two_pi + two_pi);
  } else if (q <= -gm::kPi) {
    q = q + (two_pi + two_pi);
  }
  return q;
}

void PlaceSurround(f32 full, f32 hx, f32 hz, f32 previous, PlaceResult* out) {
  const f32 q = SurroundAngle(hx, hz, previous);
  out->angle = q;
  // At angle 0 this is pi / 4 and both sides get 0.707 of the level. The squares of the two levels
  // always add up to full squared, and either level may be negative: at angle pi they are equal in
  // size with opposite signs.
  const f32 theta = q / 2.0f + gm::kPi * 0.25f;
  f32 sc[4];
  Platform::Math::SinCos(theta, 0.0f, sc);
  out->left = full * sc[1];
  out->right = full * sc[0];
}

InstanceContext* ListenerObject() {
  const u32 record = qr::guest::SoundListener();
  if (record == 0) return nullptr;
  return static_cast<InstanceContext*>(GuestPointer<ReferenceRecord>(record)->target);
}

}  // namespace

// The level falls in a straight line with distance: volume 1 and range 20 give 0.75 at distance 5.
// A volume of 1.5 holds full level up to distance 10 and fades out just before 30. On 0 only
// out->distance has been written.
s32 SoundAtPlace(s32 pitch, f32 x, f32 y, f32 z, PlaceResult* out, f32 volume, f32 range,
                 f32 previous_angle) {
  const f32 d = gm::Sqrt(x * x + y * y + z * z);
  out->distance = d;
  const f32 level = volume - d / (range != 0.0f ? range : kDefaultSoundRange);
  // Written as a negated comparison so that a NaN level is refused as well.
  if (!(level > kAudible)) return 0;
  out->pitch = f32(pitch);
  // Mono and surround use the capped level; stereo gets the uncapped one, because PlaceStereo
  // spreads the excess itself.
  const f32 full = level < 1.0f ? level : 1.0f;
  const s32 mode = qr::guest::SoundOutputMode();
  if (mode == 0) {
    out->left = out->right = full;
    out->angle = 0.0f;
    return 1;
  }
  f32 hx = 0.0f, hz = 0.0f;
  HorizontalDirection(x, z, &hx, &hz);
  // Any mode other than mono and surround is placed as stereo, so no stale levels are sent.
  if (mode == 2) {
    PlaceSurround(full, hx, hz, previous_angle, out);
  } else {
    PlaceStereo(level, hx, hz, out);
  }
  return 1;
}

s32 ChunkToListener(ListenerCache* cache, ChunkData* chunk, const Matrix4x4* listener,
                    Matrix4x4* out) {
  // Only chunks stamped with the cache's frame are placed. Null is refused first, so a null camera
  // chunk can never match below.
  if (chunk == nullptr || s32(chunk->drawing_stamp) != cache->frame) return 0;
  // The camera's chunk needs no matrix of its own; the listener matrix alone is the answer.
  if (chunk == cache->camera_chunk) {
    *out = *listener;
    return 1;
  }
  // The chunk's own field is its index into the cache, which saves a search; -1 means not cached.
  // Only its range is checked, so a number left from an earlier use would pick another chunk's
  // matrix.
  const s32 slot = chunk->particle_view;
  if (slot >= 0 && slot < kListenerCacheMatrices) {
    MultiplyMatrices(&cache->matrices[slot], listener, out);
    return 1;
  }
  if (cache->count >= kListenerCacheMatrices) {
    MultiplyMatrices(&chunk->matrix, listener, out);  // past the room: formed, not cached
    return 1;
  }
  const s32 n = cache->count;
  cache->chunks[n] = chunk;
  chunk->particle_view = n;
  cache->matrices[n] = chunk->matrix;
  cache->count = n + 1;
  MultiplyMatrices(&cache->matrices[n], listener, out);
  return 1;
}

bool ObjectToListener(ListenerCache* cache, InstanceContext* object, const Matrix4x4* listener,
                      Vector4* out) {
  Matrix4x4 m;
  if (ChunkToListener(cache, object->chunk, listener, &m) == 0) return false;
  // Brings the place's matrix up to date before its translation, elements 12 to 15, is read as the
  // object's position.
  RotateAndTranslate(object->place);
  const Vector4 t = {object->place->matrix.m[12], object->place->matrix.m[13],
                     object->place->matrix.m[14], object->place->matrix.m[15]};
  MultiplyMatrixByVector(&m, &t, out);
  return true;
}

void ResetListenerCache(ListenerCache* cache) {
  // Only numbered chunks need undoing: the camera's chunk and those past the room were never given
  // a slot. The count itself is left as it is.
  for (s32 i = 0; i < cache->count; ++i) cache->chunks[i]->particle_view = -1;
}

ChunkData* SoundCameraChunk() {
  const u32 renderer = qr::guest::MainRenderer();
  if (renderer == 0) return nullptr;
  InstanceContext* camera = ViewCamera(GuestPointer<Renderer>(renderer)->view);
  return camera != nullptr ? camera->chunk : nullptr;
}

bool ListenerMatrix(Matrix4x4* out) {
  InstanceContext* listener = ListenerObject();
  if (listener == nullptr || listener->place == nullptr) return false;
  RotateAndTranslate(listener->place);
  *out = listener->place->matrix;
  // The place matrix leads out of listener space, so its inverse leads into it. The rigid inverse
  // holds only for a matrix of rotation and translation, without scale.
  orve_vu0_invert_rigid_in_place(GuestAddress(out));
  return true;
}

void InstancePosition(InstanceContext* instance, Vector4* out) {
  *out = FUN_0019ab68(instance->place)->position;
}

// Zero or a negative volume means the default of 1, not silence; 2 is cut to 1.5.
f32 PositionalVolume(f32 volume) {
  if (volume > kMaxStartVolume) return kMaxStartVolume;
  return volume > 0.0f ? volume : 1.0f;
}

// A factor of 0 or less leaves the base pitch as it is; base 1000 with 0.5 gives 500.
s32 FactoredPitch(const GameSound* sound, f32 pitch_factor) {
  return pitch_factor > 0.0f ? FloatToInt(f32(sound->base_pitch) * pitch_factor)
                             : s32(sound->base_pitch);
}

// Expects p in listener space. On -1 nothing was started and the voice stays with the caller, who
// has to release it. The voice keeps the volume and factor as requested, before their defaults are
// applied.
s32 PlaySoundAt(SoundVoice* voice, const GameSound* sound, u32 group_word, const Vector4* p,
                s32 loops, f32 volume, f32 pitch_factor) {
  voice->volume = volume;
  voice->pitch_factor = pitch_factor;
  voice->angle = 0.0f;
  voice->flags &= ~kVoiceState;
  PlaceResult out;
  if (SoundAtPlace(FactoredPitch(sound, pitch_factor), p->x, p->y, p->z, &out,
                   PositionalVolume(volume), qr::guest::SoundRange(), 0.0f) == 0)
    return -1;
  voice->angle = out.angle;
  voice->pitch = FloatToInt(out.pitch);
  voice->level_right = EncodeLevel(out.right);
  voice->level_left = EncodeLevel(out.left);
  // The voice's number is combined with the group bits for the host and is also the return value.
  // A loops value of -1 is sent as 1; other values go through unchanged.
  const u32 number = VoiceNumber(voice);
  (void)Platform::Audio::PlaySound(u32(sound->sound_id), group_word | number,
                                   s16(voice->level_left), s16(voice->level_right),
                                   u16(voice->pitch), sound->attack_rate, kReleaseRate,
                                   loops == -1 ? 1u : u32(loops));
  voice->polls = 0;
  // Set only after the host has been told to play, so a sound refused as inaudible never counts as
  // started.
  voice->flags |= kVoiceStarted;
  return s32(number);
}

s32 PlaySoundAtPosition(const GameSound* sound, s32 group, ChunkData* chunk, const Vector4* p,
                        s32 kind, s32 loops, f32 volume, f32 pitch_factor) {
  InstanceContext* listener = ListenerObject();
  if ((sound->flags & kSoundSamplesLoaded) == 0 || chunk == nullptr || listener == nullptr ||
      listener->place == nullptr)
    return -1;
  const u32 frame = qr::guest::FrameCounter();
  // Stamps of this frame and the one before both pass, so a sound asked for before the chunk is
  // drawn this frame still plays: at frame 100, stamps 99 and 100 pass and 98 does not. These
  // checks come before the voice search, so a refused sound takes no voice.
  if (chunk->drawing_stamp != frame && chunk->drawing_stamp != frame - 1) return -1;
  SoundVoice* voice = FindFreeVoice(kind, 0);
  if (voice == nullptr) return -1;
  Matrix4x4 l;
  (void)ListenerMatrix(&l);  // the listener was checked above
  Matrix4x4 m = l;
  // A point in the listener's own chunk already shares the listener's coordinates; from another
  // chunk it goes through that chunk's matrix first.
  if (chunk != listener->chunk) MultiplyMatrices(&chunk->matrix, &l, &m);
  Vector4 q;
  MultiplyMatrixByVector(&m, p, &q);
  const s32 r = PlaySoundAt(voice, sound, SoundGroupOf(group), &q, loops, volume, pitch_factor);
  // Too far or too quiet: the voice found above is given back, as nothing else would do it here.
  if (r == -1) {
    ReleaseVoice(voice);
  } else {
    SetVoiceReverb(voice, kind);
  }
  return r;
}
QR_RETAIL_PORT(0x001DF3C8, PlaySoundAtPosition);
