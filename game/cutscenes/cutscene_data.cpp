// Cutscene pieces: construction, the piece file reader and destruction. The reader checks the
// bytes left before every field and every key block, so a short or damaged file is refused whole
// instead of being read past its end.
#include "game/cutscenes/cutscene_data.h"

#include "game/animation/animation_player.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/stream.h"
#include "game/objects/game_object.h"
#include "game/platform/say.h"
#include "game/sound/instance_sounds.h"

namespace {
// Builds, fills and tears down cutscene pieces. ReadCutscene drives the work: it takes the header,
// allocates the track arrays from the header's counts, then reads agents, sounds, effects and the
// camera in file order through one PieceReader. That reader's failure flag is shared by all these
// steps, so one failed read stops the rest and sends the piece to DestroyTracks. A piece has to go
// through InitCutscenePiece first, because the teardown walks the array pointers and blocks it
// sets.
constexpr u32 kArrayHeader = 16;
constexpr u32 kControllerObject = 20;  // the cutscene controller's current object
constexpr u32 kKeyBlockHead = 6;       // layout word and key count
// Blocks start from this value, so a piece that fails halfway can be torn down with its unread
// blocks in a defined state.
constexpr AnimationDataInformation kNoBlock = {0, 0, 0, -1};

// A counted array of `count` records of `bytes` (the count in the header's first word), or 0 on a
// full heap.
void* NewCountedArray(u32 count, void* block) {
  // A null block passes straight through, which lets callers hand over the allocation result
  // unchecked. Callers add the header to the size themselves: 3 agent tracks take 16 + 3 * 76 =
  // 244 bytes.
  if (block == nullptr) return nullptr;
  *static_cast<u32*>(block) = count;
  return static_cast<u8*>(block) + kArrayHeader;
}
void FreeCountedArray(void* array) {
  // The heap knows the block by its header, so the pointer goes back 16 bytes before it is freed.
  if (array != nullptr) MemoryDeallocate_(static_cast<u8*>(array) - kArrayHeader);
}

// The reads of one piece file: each field only when its bytes are left.
class PieceReader {
 public:
  explicit PieceReader(Stream* s) : s_(s) {}
  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }
  // A refused read gives 0 and clears ok(), so callers may read several fields in a row and test
  // ok() once afterwards.
  u8 U8() {
    u8 v = 0;
    if (Need(1)) StreamReadByte(s_, &v);
    return v;
  }
  u16 U16() {
    u16 v = 0;
    if (Need(2)) StreamReadShort(s_, &v);
    return v;
  }
  u32 U32() {
    u32 v = 0;
    if (Need(4)) StreamReadUInt(s_, &v);
    return v;
  }
  void Skip32() { U32(); }
  // A float (4-byte) or 16-bit key block; one that does not fit is refused and fails the piece.
  void Block(AnimationDataInformation* info, u32 value_bytes) {
    // The six head bytes must be there before either block reader touches the stream.
    if (!Need(kKeyBlockHead)) return;
    if (value_bytes == 4) ReadFloatData(info, s_);
    else ReadAnimationData(info, s_);
    // A block without a node is accepted only when its computed size is 0. With a size but no node
    // its keys were not stored, and the whole piece fails.
    if (info->node < 0 && KeyBlockBytes(info, value_bytes) != 0) ok_ = false;
  }

 private:
  bool Need(u32 bytes) {
    // Once cleared, ok_ stays cleared: a later, smaller field that would fit is refused too, so
    // nothing is read from a wrong position.
    if (ok_ && StreamBytesLeft(s_) < bytes) ok_ = false;
    return ok_;
  }
  Stream* s_;
  bool ok_ = true;
};

const GameObject* ControllerObject() {
  const u32 controller = qr::guest::VideoController();
  return controller != 0
             ? GuestPointer<const GameObject>(*GuestPointer<u32>(controller + kControllerObject))
             : nullptr;
}

// Clears the top bit, so 0x8012 becomes 0x0012. 0xFFFF is let through because masking would turn
// "none" into the id 0x7FFF.
u16 Resolved(u16 id) { return id == 0xFFFF ? id : static_cast<u16>(id & 0x7FFFu); }

void InitAgentTrack(CutsceneAgentTrack* t) {
  t->model = 0xFFFF;
  t->second = 0;
  t->place = t->joints = t->second_joints = t->end_place = t->kept = t->second_kept = kNoBlock;
}
void InitKeyTrack(CutsceneKeyTrack* t, u8 flag) {
  t->id = 0xFFFF;
  t->flag = flag;
  t->keys = t->end = kNoBlock;
}
void DestroyKeyTrack(CutsceneKeyTrack* t) {
  ReleaseAnimationBlock(&t->end);
  ReleaseAnimationBlock(&t->keys);
}

// The blocks are read in file order, which differs from the order of the struct: end_place comes
// before joints.
void ReadAgentTrack(CutsceneAgentTrack* t, PieceReader& r) {
  r.Skip32();
  u16 model = r.U16();
  GetOgiID_FromScriptSlots(&model, ControllerObject(), model);
  t->model = Resolved(model);
  t->second = r.U8();
  r.Block(&t->place, 4);
  r.Block(&t->end_place, 4);
  r.Block(&t->joints, 2);
  r.Block(&t->kept, 2);
  // With no second animation the file holds no blocks for it, and reading on would eat into the
  // next track.
  if (t->second == 0) return;
  r.Block(&t->second_joints, 2);
  r.Block(&t->second_kept, 2);
}

void ReadSoundTrack(CutsceneSoundTrack* t, PieceReader& r) {
  r.Skip32();
  u16 id = r.U16();
  const GameObject* object = ControllerObject();
  // Without an object there are no sound slots to look in, so the track gets no id. Its key blocks
  // are still read to bring the stream to the next track.
  if (object != nullptr) GetSoundID_FromObject(&id, object, id);
  else id = 0xFFFF;
  t->id = Resolved(id);
  r.Block(&t->keys, 4);
  r.Block(&t->end, 4);
}

void ReadEffectTrack(CutsceneEffectTrack* t, PieceReader& r) {
  r.Skip32();
  t->id = r.U16();
  t->flag = r.U8();
  r.Block(&t->keys, 4);
  r.Block(&t->end, 4);
}

bool ReadCameraTrack(CutsceneCameraTrack* camera, PieceReader& r) {
  r.Skip32();
  const u8 shots = r.U8();
  // The count is one byte, so the largest array is 16 + 255 * 12 = 3076 bytes. With no shots the
  // header alone is still allocated.
  const u32 bytes = kArrayHeader + shots * sizeof(AnimationDataInformation);
  void* array = NewCountedArray(shots, QR_ALLOCATE(bytes, "ReadCutsceneCameraTrack"));
  if (array == nullptr) return false;
  camera->shot = static_cast<AnimationDataInformation*>(array);
  camera->shots = shots;
  // All shots are set before the first is read, since a failure partway leaves the rest unread
  // while the teardown still releases the full count.
  for (u32 i = 0; i < shots; ++i) camera->shot[i] = kNoBlock;
  for (u32 i = 0; i < shots; ++i) r.Block(&camera->shot[i], 4);
  r.Block(&camera->cut, 2);
  r.Block(&camera->end, 4);
  // True means only that the array was made; a short file shows in r.ok().
  return true;
}

// The header's track counts and the fields kept with them.
void ReadHeader(CutscenePiece* piece, PieceReader& r, u32* counts) {
  r.Skip32();
  piece->end_frame = r.U16();
  piece->frames = r.U16();
  piece->cutscene = r.U16();
  piece->number = r.U16();
  // The counts go to the caller, not the piece, whose own counts stay 0 until
  // AllocateCutsceneTracks has made the arrays.
  for (u32 k = 0; k < 3; ++k) counts[k] = r.U8();
  piece->kept_08 = r.U16();
  for (u32& word : piece->kept_10) word = r.U32();
}

void DestroyTracks(CutscenePiece* piece) {
  // The length comes from the array's header, not from piece->agents. A count of 3 visits 2, 1, 0,
  // and a null array visits nothing.
  for (u32 i = CutsceneArrayCount(piece->agent_tracks); i-- > 0;)
    DestroyCutsceneAgentTrack(&piece->agent_tracks[i], 0);
  FreeCountedArray(piece->agent_tracks);
  for (u32 i = CutsceneArrayCount(piece->sound_tracks); i-- > 0;)
    DestroyKeyTrack(&piece->sound_tracks[i]);
  FreeCountedArray(piece->sound_tracks);
  for (u32 i = CutsceneArrayCount(piece->effect_tracks); i-- > 0;)
    DestroyKeyTrack(&piece->effect_tracks[i]);
  FreeCountedArray(piece->effect_tracks);
  DestroyCutsceneCameraTrack(&piece->camera, 0);
  // With the pointers cleared, a later DestroyCutscenePiece finds no arrays to free again after a
  // refused read.
  piece->agent_tracks = nullptr;
  piece->sound_tracks = nullptr;
  piece->effect_tracks = nullptr;
  piece->agents = piece->sounds = piece->effects = 0;
}
}  // namespace

u32 CutsceneArrayCount(const void* array) {
  return array != nullptr
             ? *reinterpret_cast<const u32*>(static_cast<const u8*>(array) - kArrayHeader)
             : 0;
}

CutscenePiece* InitCutscenePiece(CutscenePiece* piece) {
  piece->end_frame = 0;
  piece->frames = kCutscenePieceFrames;
  piece->cutscene = 0xFFFF;
  piece->number = 0xFFFF;
  piece->agents = piece->sounds = piece->effects = 0;
  piece->loading = piece->dropped = 0;
  for (u32& word : piece->kept_10) word = 0;
  piece->camera.shots = 0;
  piece->camera.shot = nullptr;
  piece->camera.end = kNoBlock;
  piece->camera.cut = kNoBlock;
  piece->agent_tracks = nullptr;
  piece->sound_tracks = nullptr;
  piece->effect_tracks = nullptr;
  return piece;
}

bool AllocateCutsceneTracks(CutscenePiece* piece, u32 agents, u32 sounds, u32 effects) {
  bool made = true;
  if (agents != 0) {
    void* block =
        QR_ALLOCATE(kArrayHeader + agents * sizeof(CutsceneAgentTrack), "AllocateCutsceneTracks");
    piece->agent_tracks = static_cast<CutsceneAgentTrack*>(NewCountedArray(agents, block));
    // Zeroing the local count skips the construction loop and also makes the stored count 0. The
    // other kinds are still tried.
    if (piece->agent_tracks == nullptr) agents = 0, made = false;
    for (u32 i = 0; i < agents; ++i) InitAgentTrack(&piece->agent_tracks[i]);
  }
  CutsceneKeyTrack** arrays[2] = {&piece->sound_tracks, &piece->effect_tracks};
  u32* counts[2] = {&sounds, &effects};
  for (u32 k = 0; k < 2; ++k) {
    if (*counts[k] == 0) continue;
    void* block =
        QR_ALLOCATE(kArrayHeader + *counts[k] * sizeof(CutsceneKeyTrack), "AllocateCutsceneTracks");
    *arrays[k] = static_cast<CutsceneKeyTrack*>(NewCountedArray(*counts[k], block));
    if (*arrays[k] == nullptr) *counts[k] = 0, made = false;
    // k is 0 for sounds, which start with flag 1, and 1 for effects, which start with flag 0.
    for (u32 i = 0; i < *counts[k]; ++i) InitKeyTrack(&(*arrays[k])[i], k == 0 ? 1 : 0);
  }
  // Counts are kept as bytes; those from ReadHeader were read as single bytes and fit.
  piece->agents = static_cast<u8>(agents);
  piece->sounds = static_cast<u8>(sounds);
  piece->effects = static_cast<u8>(effects);
  return made;
}

bool ReadCutscene(CutscenePiece* piece, Stream* s) {
  PieceReader r(s);
  u32 counts[3];
  ReadHeader(piece, r, counts);
  // Testing ok() first avoids allocating from the counts of a header that was cut short.
  if (r.ok() && !AllocateCutsceneTracks(piece, counts[0], counts[1], counts[2])) r.Fail();
  for (u32 i = 0; r.ok() && i < piece->agents; ++i) ReadAgentTrack(&piece->agent_tracks[i], r);
  for (u32 i = 0; r.ok() && i < piece->sounds; ++i) ReadSoundTrack(&piece->sound_tracks[i], r);
  for (u32 i = 0; r.ok() && i < piece->effects; ++i) ReadEffectTrack(&piece->effect_tracks[i], r);
  if (r.ok() && !ReadCameraTrack(&piece->camera, r)) r.Fail();
  if (r.ok()) return true;
  static bool said = false;
  SayOnce("[quillrun] ReadCutscene: a cutscene piece ends before its tracks do; it is refused\n",
          &said);
  // Only the tracks go; the piece itself stays with the caller, which must still dispose of it.
  DestroyTracks(piece);
  return false;
}

void ReadCutsceneAgentTrack(CutsceneAgentTrack* track, Stream* s) {
  PieceReader r(s);
  ReadAgentTrack(track, r);
}
void ReadCutsceneSoundTrack(CutsceneSoundTrack* track, Stream* s) {
  PieceReader r(s);
  ReadSoundTrack(track, r);
}
void ReadCutsceneEffectTrack(CutsceneEffectTrack* track, Stream* s) {
  PieceReader r(s);
  ReadEffectTrack(track, r);
}
bool ReadCutsceneCameraTrack(CutsceneCameraTrack* camera, Stream* s) {
  PieceReader r(s);
  return ReadCameraTrack(camera, r);
}

void DestroyCutsceneAgentTrack(CutsceneAgentTrack* t, u32 flags) {
  ReleaseAnimationBlock(&t->second_kept);
  ReleaseAnimationBlock(&t->end_place);
  ReleaseAnimationBlock(&t->kept);
  ReleaseAnimationBlock(&t->second_joints);
  ReleaseAnimationBlock(&t->joints);
  ReleaseAnimationBlock(&t->place);
  // Tracks inside an array are destroyed with flags 0, because the array is freed as one block.
  if ((flags & 1u) != 0) MemoryDeallocate_(t);
}

void DestroyCutsceneCameraTrack(CutsceneCameraTrack* camera, u32 flags) {
  for (u32 i = CutsceneArrayCount(camera->shot); i-- > 0;) ReleaseAnimationBlock(&camera->shot[i]);
  FreeCountedArray(camera->shot);
  camera->shot = nullptr;
  camera->shots = 0;
  ReleaseAnimationBlock(&camera->cut);
  ReleaseAnimationBlock(&camera->end);
  if ((flags & 1u) != 0) MemoryDeallocate_(camera);
}

void DestroyCutscenePiece(CutscenePiece* piece, u32 flags) {
  DestroyTracks(piece);
  if ((flags & 1u) != 0) MemoryDeallocate_(piece);
}
