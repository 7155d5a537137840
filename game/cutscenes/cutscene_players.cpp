// Cutscene track playback: slot construction, cursor binding and the four players.
#include "game/cutscenes/cutscene_players.h"

#include "game/agents/place_sync.h"
#include "game/animation/animation_player.h"
#include "game/animation/animation_records.h"
#include "game/animation/model_joints.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/cutscenes/cutscene_tracks.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/script/particle_helpers.h"

namespace {

// Plays one frame of a cutscene piece onto agents, particle emitters, sound slots and the camera
// record. Each player binds a cursor to its track, reads the channels in their fixed order, moves
// the result through the optional placement matrix and stores it. The slots and the camera state
// carry cursors and bindings from frame to frame, so they must be initialised before the first
// frame and released through the reset functions, as the init functions overwrite cursors without
// freeing them. Passing kCutsceneFinish as the frame plays a track's end block instead of its
// keys.
constexpr u32 kFloatValues = 4;
constexpr u32 kFixedValues = 2;
constexpr u32 kTrackFrames = 150;
constexpr u32 kTrackRate = 25;
constexpr u32 kAnimatorWord = 36;       // the animation node's OgiAnimator

const Vector4& DefaultVector() {
  return *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
}
void SetDefaultPosition(Vector4* p) {
  p->x = DefaultVector().x;
  p->y = DefaultVector().y;
  p->z = DefaultVector().z;
}

void FreeCursor(u32* cursor) {
  // Clearing the cursor afterwards makes a second call harmless.
  if (*cursor != 0) MemoryDeallocate_(GuestPointer<void>(*cursor));
  *cursor = 0;
}

// Binds the slot's cursor to `track` (a new track frees the old cursor) and points it at frame f of
// `keys`, or at row 0 of `end` for the finish. False when there is no cursor to read.
bool BindCursor(u32* cursor, u32* bound, u32 track, const AnimationDataInformation* keys,
                const AnimationDataInformation* end, u32 f, u32 value_bytes) {
  // The finish starts from a fresh cursor but leaves `bound` alone, since the track itself has not
  // changed.
  if (f == kCutsceneFinish) {
    FreeCursor(cursor);
  } else if (*bound != track) {
    // Tracks are told apart by guest address, so the same track in the next piece counts as new.
    FreeCursor(cursor);
    *bound = track;
  }
  if (*cursor == 0) {
    void* made = QR_ALLOCATE(sizeof(AnimationData), "CutsceneCursor");
    // The cursor stays 0, so the next frame tries the allocation again.
    if (made == nullptr) return false;  // nothing plays this frame
    *cursor = GuestAddress(made);
  }
  auto* c = GuestPointer<AnimationData>(*cursor);
  return PointCutsceneCursor(c, f == kCutsceneFinish ? end : keys, f, value_bytes);
}

struct Pose {
  Vector4 position;
  s32 angle[3];
};
// Takes exactly six channels, three positions and then three angles. Callers that read on get the
// seventh, whose meaning depends on the kind of track.
Pose ReadPose(CutsceneChannels* ch) {
  Pose p;
  p.position.x = ch->Value();
  p.position.y = ch->Value();
  p.position.z = ch->Value();
  p.position.w = 1.0f;
  for (s32& a : p.angle) a = ch->Angle();
  return p;
}

// The rotation of q with `position` as row 3, through the placement.
Matrix4x4 PlacedMatrix(const Vector4* q, const Vector4* position, const Matrix4x4* placement) {
  Matrix4x4 m;
  Rotate_(&m, q);
  // The translation sits in elements 12 to 14, so it is applied after the rotation and is itself
  // carried through the placement by the multiplication.
  m.m[12] = position->x;
  m.m[13] = position->y;
  m.m[14] = position->z;
  m.m[15] = 1.0f;
  Matrix4x4 out;
  MultiplyMatrices(&m, placement, &out);
  return out;
}

InstanceContext* Instance(u32 address) { return GuestPointer<InstanceContext>(address); }

}  // namespace

// Gives the guest address of the animator, or 0 when there is no instance or it has no model node.
u32 InstanceAnimator(u32 instance) {
  InstanceContext* c = Instance(instance);
  GameNode* node = c != nullptr ? GetGameNode_(&c->nodes, kModelNodeClass) : nullptr;
  return node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + kAnimatorWord) : 0;
}

void InitCutsceneAgentSlot(CutsceneAgentSlot* slot) {
  // The cursor and animation are only zeroed here; a slot that has been in use goes through
  // ResetCutsceneAgentSlot, which frees them first.
  slot->instance = slot->track = slot->cursor = slot->animation = 0;
  // The other flag bits are kept.
  slot->flags &= ~kAgentSlotRegistered;
  slot->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  SetDefaultPosition(&slot->position);
}

void InitCutsceneEffectSlot(CutsceneEffectSlot* slot) {
  // -1 stands for no emitter, as 0 is a usable handle.
  slot->emitter = -1;
  slot->track = slot->cursor = 0;
  slot->angle[0] = slot->angle[1] = slot->angle[2] = 0;
  SetDefaultPosition(&slot->position);
}

void InitCutsceneSoundSlot(CutsceneSoundSlot* slot) {
  slot->unused_00 = -1;
  slot->track = slot->cursor = 0;
  SetDefaultPosition(&slot->position);
  slot->level = -1.0f;
}

void InitCutsceneCameraState(CutsceneCameraState* state) {
  // The cursors must already be freed. state->camera is left alone, so the camera record survives
  // a reset.
  state->track = state->shot = state->cut = 0;
  state->shot_index = 0;
  state->cut_flag = 0;
}

void SetCutsceneAgentSlot(CutsceneAgentSlot* slot, u32 instance, u32 registered) {
  slot->instance = instance;
  // `registered` is masked, not tested for non-zero: the caller must pass the flag in its own bit
  // position.
  slot->flags = (slot->flags & ~kAgentSlotRegistered) | (registered & kAgentSlotRegistered);
}

void PlayAgentTrack(CutsceneAgentSlot* slot, const CutsceneAgentTrack* track, u32 f,
                    const Matrix4x4* placement, f32 fraction) {
  if (!BindCursor(&slot->cursor, &slot->track, GuestAddress(track), &track->place,
                  &track->end_place, f, kFloatValues))
    return;
  InstanceContext* agent = Instance(slot->instance);
  // This comes after the binding, so the cursor follows the track even while no agent is there.
  if (agent == nullptr || agent->place == nullptr) return;  // no model for the track
  CutsceneChannels ch(GuestPointer<AnimationData>(slot->cursor), fraction, kFloatValues);
  const Pose pose = ReadPose(&ch);
  // The seventh channel drives one bit in the agent's flags.
  agent->flags = ApplyCutsceneSwitch(agent->flags, ch.Value(), kAgentSwitchBit);
  slot->position = pose.position;
  GetRotationXYZ(&slot->rotation, &pose.angle[0], &pose.angle[1], &pose.angle[2]);
  ObjectPlace* place = agent->place;
  // Working copies: the slot keeps the unplaced pose as input to PlacedMatrix, while these take
  // the placed one.
  Vector4 position = slot->position, rotation = slot->rotation;
  if (placement != nullptr) {
    const Matrix4x4 m = PlacedMatrix(&slot->rotation, &slot->position, placement);
    position = Vector4{m.m[12], m.m[13], m.m[14], m.m[15]};
    GetRotationVec_(&rotation, &m);
  }
  SyncPlacePosition(place);
  StoreInstancePosition(agent, &position);
  SyncPlaceRotation(place);
  StoreInstanceRotation(agent, &rotation);
  if (placement != nullptr) {
    // The slot ends with what the instance's place really holds, in placed coordinates. Without a
    // placement it already has the track's own pose.
    slot->position = place->position;
    slot->rotation = place->rotation;
  }
}

void PlayEffectTrack(CutsceneEffectSlot* slot, const CutsceneEffectTrack* track, u32 f,
                     const Matrix4x4* placement, f32 fraction) {
  if (!BindCursor(&slot->cursor, &slot->track, GuestAddress(track), &track->keys, &track->end, f,
                  kFloatValues))
    return;
  CutsceneChannels ch(GuestPointer<AnimationData>(slot->cursor), fraction, kFloatValues);
  const Pose pose = ReadPose(&ch);
  const f32 on = ch.Value();
  slot->position = pose.position;
  for (u32 i = 0; i < 3; ++i) slot->angle[i] = pose.angle[i];
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  MatrixFromAngles(&m, &slot->angle[0], &slot->angle[1], &slot->angle[2]);
  m.m[12] = slot->position.x;
  m.m[13] = slot->position.y;
  m.m[14] = slot->position.z;
  m.m[15] = 1.0f;
  if (placement != nullptr) {
    Matrix4x4 placed;
    MultiplyMatrices(&m, placement, &placed);
    m = placed;
    // The slot's position must follow the placement too, or it would stay in the track's own
    // space.
    slot->position = Vector4{m.m[12], m.m[13], m.m[14], m.m[15]};
    FUN_00185910(&m, &slot->angle[0], &slot->angle[1], &slot->angle[2]);
  }
  // The emitter is moved before the switch is tested, so it still gets its position on the frame
  // that lets it go.
  if (slot->emitter >= 0) AttachParticleEmitter(slot->emitter, &m);
  // At 0.4 the handle is dropped, at 0.5 it is kept. Once dropped, ReleaseCutsceneEffectSlot no
  // longer finds an emitter to free.
  if (on < 0.5f) slot->emitter = -1;  // left to itself, not freed
}

void PlaySoundTrack(CutsceneSoundSlot* slot, const CutsceneSoundTrack* track, u32 f,
                    const Matrix4x4* placement, f32 fraction) {
  if (!BindCursor(&slot->cursor, &slot->track, GuestAddress(track), &track->keys, &track->end, f,
                  kFloatValues))
    return;
  CutsceneChannels ch(GuestPointer<AnimationData>(slot->cursor), fraction, kFloatValues);
  Vector4 p;
  p.x = ch.Value();
  p.y = ch.Value();
  p.z = ch.Value();
  p.w = 1.0f;
  ch.Value();  // channel 3 carries nothing
  // Each Value() call steps one channel on, so the unused read above is needed for this one to be
  // channel 4. The placement does not affect the level.
  slot->level = ch.Value();
  if (placement != nullptr) {
    MultiplyMatrixByVector(placement, &p, &slot->position);
  } else {
    slot->position = p;
  }
}

void NextCameraShot(CutsceneCameraState* state) {
  // Dropping the cursor makes PlayCameraTrack create a new one for the next shot's keys.
  FreeCursor(&state->shot);
  // Stopping at 255 keeps the index from wrapping to 0, which would bring back the first shot.
  if (state->shot_index < 0xFF) ++state->shot_index;
}

void PlayCameraTrack(CutsceneCameraState* state, const CutsceneCameraTrack* camera, u32 f,
                     const Matrix4x4* placement, f32 fraction) {
  if (f == kCutsceneFinish) {
    FreeCursor(&state->shot);
  } else if (state->track != GuestAddress(camera)) {
    FreeCursor(&state->shot);
    FreeCursor(&state->cut);
    state->track = GuestAddress(camera);
  }
  // Cuts are handled before the shot is chosen, so a cut on this frame already shows the next
  // shot.
  if (f != kCutsceneFinish) {  // the cut channel has no end block
    if (state->cut == 0) {
      void* made = QR_ALLOCATE(sizeof(AnimationData), "CutsceneCutCursor");
      if (made != nullptr) state->cut = GuestAddress(made);
    }
    auto* cut = GuestPointer<AnimationData>(state->cut);
    // A failed allocation leaves no cut cursor; the frame then plays on with the current shot.
    if (cut != nullptr && PointCutsceneCursor(cut, &camera->cut, f, kFixedValues)) {
      CutsceneChannels ch(cut, fraction, kFixedValues);
      if (CutsceneCuts(&state->cut_flag, ch.Value())) NextCameraShot(state);
    }
  }
  const AnimationDataInformation* keys = &camera->end;
  if (f != kCutsceneFinish) {
    const u32 shots = camera->shot != nullptr ? CutsceneArrayCount(camera->shot) : 0;
    // The smaller of the array's own length and the stored count bounds the index.
    const u32 count = shots < camera->shots ? shots : camera->shots;
    if (count == 0) return;  // no shot to show
    // An index past the end stays on the last shot: with 3 shots, index 3 or more shows shot 2.
    keys = &camera->shot[state->shot_index < count ? state->shot_index : count - 1];
  }
  // Besides the first frame, this happens after a cut, a new track or the finish, each of which
  // freed the cursor.
  if (state->shot == 0) {
    void* made = QR_ALLOCATE(sizeof(AnimationData), "CutsceneShotCursor");
    if (made == nullptr) return;
    state->shot = GuestAddress(made);
  }
  auto* shot = GuestPointer<AnimationData>(state->shot);
  if (!PointCutsceneCursor(shot, keys, f, kFloatValues)) return;
  CutsceneChannels ch(shot, fraction, kFloatValues);
  Pose pose = ReadPose(&ch);
  // The seventh channel is scaled by kRadiansToAngle and stored in the record as an integer.
  const f32 angle = ch.Value();
  Vector4 q;
  GetRotationXYZ(&q, &pose.angle[0], &pose.angle[1], &pose.angle[2]);
  if (placement != nullptr) {
    const Matrix4x4 m = PlacedMatrix(&q, &pose.position, placement);
    pose.position = Vector4{m.m[12], m.m[13], m.m[14], m.m[15]};
    GetRotationVec_(&q, &m);
  }
  const u32 record = state->camera;
  // Without a camera record nothing is shown, but the cursors and the shot index have still moved
  // on.
  if (record == 0) return;
  *GuestPointer<Vector4>(record + kCameraRecordPosition) = pose.position;
  *GuestPointer<Vector4>(record + kCameraRecordRotation) = q;
  *GuestPointer<s32>(record + kCameraRecordAngle) = FloatToInt(angle * kRadiansToAngle);
}

u32 CutsceneTracksPlayed(u32 count, const void* array) {
  const u32 made = array != nullptr ? CutsceneArrayCount(array) : 0;
  // The result is the smallest of the piece's count, the array's length and kCutsceneSlots: 5
  // tracks claimed with 3 made gives 3, and 40 of each gives 32. A null array gives 0.
  const u32 n = count < made ? count : made;
  return n < kCutsceneSlots ? n : kCutsceneSlots;
}

namespace {
// Track i of a kind with slot i.
template <typename Slot, typename Track>
void PlayEach(void (*play)(Slot*, const Track*, u32, const Matrix4x4*, f32), Slot* slots,
              const Track* tracks, u32 count, u32 f, const Matrix4x4* placement, f32 fraction) {
  // Slot and track share the index, so `slots` needs an entry for each track played, up to
  // kCutsceneSlots.
  for (u32 i = 0, n = CutsceneTracksPlayed(count, tracks); i < n; ++i)
    play(&slots[i], &tracks[i], f, placement, fraction);
}
}  // namespace

void PlayAgentTracks(CutsceneAgentSlot* slots, const CutscenePiece* piece, u32 f,
                     const Matrix4x4* placement, f32 fraction) {
  PlayEach(&PlayAgentTrack, slots, piece->agent_tracks, piece->agents, f, placement, fraction);
}

void PlayEffectTracks(CutsceneEffectSlot* slots, const CutscenePiece* piece, u32 f,
                      const Matrix4x4* placement, f32 fraction) {
  PlayEach(&PlayEffectTrack, slots, piece->effect_tracks, piece->effects, f, placement, fraction);
}

void PlaySoundTracks(CutsceneSoundSlot* slots, const CutscenePiece* piece, u32 f,
                     const Matrix4x4* placement, f32 fraction) {
  PlayEach(&PlaySoundTrack, slots, piece->sound_tracks, piece->sounds, f, placement, fraction);
}

void PlayCameraTracks(CutsceneCameraState* state, const CutscenePiece* piece, u32 f,
                      const Matrix4x4* placement, f32 fraction) {
  // A piece has exactly one camera track, so there is no count to limit.
  PlayCameraTrack(state, &piece->camera, f, placement, fraction);
}

void StartAgentTrackAnimation(CutsceneAgentSlot* slot, const CutsceneAgentTrack* track) {
  const u32 animator = InstanceAnimator(slot->instance);
  // The animator lets go of its base slot before the old animation is destroyed, so that it is not
  // left playing freed data.
  if (animator != 0) StopAnimation(animator, 0, kAnimatorBaseSlot);
  if (slot->animation != 0) DestroyAnimation(GuestPointer<void>(slot->animation), 3);
  // Cleared before the allocation, so a full heap does not leave the slot with a stale address.
  slot->animation = 0;
  auto* a = QR_NEW(Animation, "StartAgentTrackAnimation");
  if (a == nullptr) return;  // the agent keeps still
  InitAnimationFromData(a, &track->joints, track->second != 0 ? &track->second_joints : nullptr);
  // The frame count fills bits 2 to 17 and the rate bits 18 to 22; the mask clears just those. 150
  // << 2 is 0x258 and 25 << 18 is 0x640000, and 25 fits the five bits, whose limit is 31.
  a->descriptor = (a->descriptor & ~((0xFFFFu << 2) | (0x1Fu << 18))) | (kTrackFrames << 2) |
                  (kTrackRate << 18);
  slot->animation = GuestAddress(a);
  // The slot keeps the animation even with nothing to play it; the next start or reset destroys
  // it.
  if (animator == 0) return;
  AnimationRequest request;
  InitAnimationRequest(&request, slot->animation, 1.0f);
  // The joint animation covers one piece, so it must not start over at the end.
  request.flags &= ~kAnimationLoop;
  StartAnimation(animator, &request, kAnimatorBaseSlot);
  DestroyAnimationRequest(&request, 2);
}

void ResetCutsceneAgentSlot(CutsceneAgentSlot* slot) {
  if (slot->animation != 0) DestroyAnimation(GuestPointer<void>(slot->animation), 3);
  slot->animation = 0;
  InstanceContext* c = Instance(slot->instance);
  // Registered instances are left in place; others are removed with the slot. The instance and its
  // flag have to be read before InitCutsceneAgentSlot clears both.
  if (c != nullptr && (slot->flags & kAgentSlotRegistered) == 0) CallRemove(c);
  FreeCursor(&slot->cursor);
  InitCutsceneAgentSlot(slot);
}

void ReleaseCutsceneEffectSlot(CutsceneEffectSlot* slot) {
  // An emitter dropped by PlayEffectTrack is already -1 here and is not freed.
  if (slot->emitter != -1) FreeInstanceParticleEmitter(slot->emitter);
  slot->emitter = -1;
}

void StopCutsceneCamera(CutsceneCameraState* state) {
  // Both cursors are freed first because the init call overwrites their addresses.
  FreeCursor(&state->shot);
  FreeCursor(&state->cut);
  InitCutsceneCameraState(state);
}
