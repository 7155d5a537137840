// Reading, indexing and destroying OGI records.
#include "game/animation/ogi.h"

#include "game/animation/animation_records.h"
#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/graphics_table.h"
#include "game/guest_map.h"
#include "game/loading/binary_reader.h"
#include "game/loading/stream.h"
#include "game/world/collision_hull.h"

namespace {

// Fills an Ogi record from a stream and takes it down again. ReadOgi reads the counts and bounds,
// then runs the section readers in stream order, and the first refusal stops the rest.
// KeepWhatWasRead then trims the counts, and a record without hulls gets a box hull made from its
// bounds. Arrays come in two kinds, counted ones with a header in front of the stored address and
// plain ones without, and each kind has to be freed by its own helper.
constexpr u32 kCountedHeader = 16;
// The size in the stream, not in memory: five words and five vectors make 100 bytes, while an
// OgiJoint takes 96.
constexpr u32 kJointBytesRead = 5 * 4 + 5 * 16;
constexpr u32 kKeyPointBytesRead = 4 + 4 + 64;
constexpr u32 kHullBytesAtLeast = kStoredHullHeader + 4;
constexpr u32 kSurfaceTag = 0x66727553u;  // "Surf"

// Asked afresh at each use and not stored, so the answer must stay the same from the first count
// to the last surface record of one item.
bool LooseLayout() { return qr::guest::Rm2Queued() == 0; }

u32 ReadWord(Stream* s) {
  s32 v = 0;
  StreamReadInt(s, &v);
  return static_cast<u32>(v);
}

void ReadRaw(Stream* s, void* destination, u32 bytes) { StreamReadBytes(s, destination, bytes, 1); }

// A counted array of `count` elements (count in the 16-byte header); 0 when refused.
u32 NewCounted(u32 count, u32 element_bytes) {
  // The product is 32-bit, which is enough because the counts passed in come from single bytes:
  // 255 joints need 24480 bytes and the header.
  void* block = QR_ALLOCATE2(count * element_bytes + kCountedHeader, "ReadOgi");
  if (block == nullptr) return 0;
  memset(block, 0, count * element_bytes + kCountedHeader);
  *static_cast<u32*>(block) = count;
  return GuestAddress(block) + kCountedHeader;
}

void FreeCounted(u32 array) {
  // Steps back over the header to the address the heap gave out; FreePlain on such an array would
  // pass an address inside the block.
  if (array != 0) MemoryDeallocate_(GuestPointer<void>(array - kCountedHeader));
}

void FreePlain(u32 block) {
  if (block != 0) MemoryDeallocate_(GuestPointer<void>(block));
}

u32 NewPlain(u32 bytes) {
  void* block = QR_ALLOCATE(bytes, "ReadOgi");
  return GuestAddress(block);
}

// Whether `bytes` more can be read; else the stream is put at its end and one line said.
bool Fits(Stream* s, u64 bytes, const char* what) {
  // `bytes` is 64-bit so that a length taken from the data cannot wrap round to a small number and
  // pass.
  if (bytes <= StreamBytesLeft(s)) return true;
  SayLine()
      .Text("[quillrun] ReadOgi: ")
      .Text(what)
      .Text(" past the data's end; the rest refused\n")
      .Say();
  StreamSetEOF(s);
  return false;
}

void ReadCounts(Ogi* ogi, Stream* s) {
  if (!LooseLayout()) {
    // One read fills the nine counts and the seven bytes of `compact_tail`, so these fields must
    // stay adjacent and in this order.
    ReadRaw(s, &ogi->joint_count, 16);
    return;
  }
  u8* counts = &ogi->joint_count;
  // The loose layout spends a word on each count and only its low byte is kept: 300 would become
  // 44.
  for (u32 i = 0; i < 9; ++i) counts[i] = static_cast<u8>(ReadWord(s));
}

bool ReadJoints(Ogi* ogi, Stream* s) {
  const u32 n = ogi->joint_count;
  if (n == 0) return true;
  if (!Fits(s, u64{n} * kJointBytesRead, "joints")) return false;
  ogi->joints = NewCounted(n, sizeof(OgiJoint));
  if (ogi->joints == 0) return false;
  for (u32 i = 0; i < n; ++i) ReadJoint(&OgiJoints(ogi)[i], s);
  return true;
}

bool ReadKeyPoints(Ogi* ogi, Stream* s) {
  const u32 n = ogi->key_point_count;
  if (n == 0) return true;
  if (!Fits(s, u64{n} * kKeyPointBytesRead, "key points")) return false;
  ogi->key_points = NewCounted(n, sizeof(OgiKeyPoint));
  if (ogi->key_points == 0) return false;
  for (u32 i = 0; i < n; ++i) {
    OgiKeyPoint* k = &OgiKeyPoints(ogi)[i];
    const u32 a = ReadWord(s);
    const u32 b = ReadWord(s);
    ReadRaw(s, &k->local, 64);
    k->joint = static_cast<u8>(a);
    k->second = static_cast<u8>(b);
  }
  return true;
}

bool ReadRigidModels(Ogi* ogi, Stream* s) {
  const u32 n = ogi->rigid_count;
  if (n == 0) return true;
  // Covers the joint bytes and the ids only; the names of the loose layout have lengths of their
  // own and are checked one by one below.
  if (!Fits(s, n + u64{n} * 4, "rigid models")) return false;
  ogi->rigid_joints = NewPlain(n);
  ogi->rigid_ids = NewPlain(4 * n);
  ogi->rigid_models = NewPlain(4 * n);
  if (ogi->rigid_joints == 0 || ogi->rigid_ids == 0 || ogi->rigid_models == 0) return false;
  // Zeroed before the first model is acquired, so a refusal part-way leaves zeros behind the last
  // one made, and KeepWhatWasRead counts up to the first zero.
  memset(GuestPointer<void>(ogi->rigid_models), 0, 4 * n);
  ReadRaw(s, GuestPointer<void>(ogi->rigid_joints), n);
  u32* ids = GuestPointer<u32>(ogi->rigid_ids);
  u32* models = GuestPointer<u32>(ogi->rigid_models);
  for (u32 i = 0; i < n; ++i) {
    if (LooseLayout()) {
      // The model's name is skipped in the stream, never copied.
      const u32 length = ReadWord(s);
      if (!Fits(s, u64{length} + 4, "a rigid model's name")) return false;
      StreamMovePositionBy(s, static_cast<s32>(length));
    }
    if (!Fits(s, 4, "a rigid model's id")) return false;
    ids[i] = ReadWord(s);
    models[i] = GuestAddress(
        GraphicsTable<RigidModelKind>::Acquire(GraphicsTableOf(kRigidModelKind), &ids[i], nullptr));
  }
  return true;
}

bool ReadBindMatrices(Ogi* ogi, Stream* s) {
  const u32 n = ogi->joint_count;
  if (n == 0) return true;  // no joints, no matrices (the heap gives no block of 0 bytes)
  ogi->bind_matrices = NewPlain(n * 64);
  if (n != 0 && ogi->bind_matrices == 0) return false;
  if (!Fits(s, u64{n} * 64, "bind matrices")) return false;
  for (u32 i = 0; i < n; ++i) ReadRaw(s, &OgiBindMatrices(ogi)[i], 64);
  return true;
}

bool ReadSkins(Ogi* ogi, Stream* s) {
  if (!Fits(s, 8, "skin ids")) return false;
  ogi->skin_id = ReadWord(s);
  // Both ids are in the stream whether or not the skins are present; the presence bytes decide
  // only whether a resource is acquired.
  if (ogi->skin_present != 0) {
    ogi->skin = GuestAddress(
        GraphicsTable<SkinKind>::Acquire(GraphicsTableOf(kSkinKind), &ogi->skin_id, nullptr));
  }
  ogi->blend_skin_id = ReadWord(s);
  if (ogi->blend_skin_present != 0) {
    ogi->blend_skin = GuestAddress(GraphicsTable<BlendSkinKind>::Acquire(
        GraphicsTableOf(kBlendSkinKind), &ogi->blend_skin_id, nullptr));
  }
  return true;
}

CollisionHull* Hulls(const Ogi* ogi) { return GuestPointer<CollisionHull>(ogi->hulls); }

void ReadSurfaces(Ogi* ogi, Stream* s, u32 h) {
  for (u32 i = 0; i < h; ++i) {
    u8 record[16] = {};
    ReadRaw(s, record, 16);
    u32 tag = 0;
    memcpy(&tag, record, 4);
    // A record with another tag is still read in full, which keeps record i lined up with hull i,
    // and that hull's surface stays as it was.
    if (tag == kSurfaceTag) memcpy(&Hulls(ogi)[i].surface, record + 4, 2);
  }
}

bool ReadHulls(Ogi* ogi, Stream* s) {
  const u32 h = ogi->hull_count;
  if (h == 0) return true;
  // The least a hull can take, plus 1 for its byte in the joint list that follows the hulls.
  if (!Fits(s, u64{h} * (kHullBytesAtLeast + 1), "hulls")) return false;
  ogi->hulls = NewCounted(h, sizeof(CollisionHull));
  ogi->hull_joints = NewPlain(h);
  if (ogi->hulls == 0 || ogi->hull_joints == 0) return false;
  for (u32 i = 0; i < h; ++i) InitHull(&Hulls(ogi)[i]);
  for (u32 i = 0; i < h; ++i)
    ReadModelCollisionData(&Hulls(ogi)[i], reinterpret_cast<BinaryReader*>(s));
  // Checked again because the first check covered only the smallest hulls, and larger ones may
  // have used up these bytes.
  if (!Fits(s, h, "hull joints")) return false;
  ReadRaw(s, GuestPointer<void>(ogi->hull_joints), h);
  // Surface records that do not fit are no refusal: the hulls just read are kept and the answer is
  // still true.
  if (LooseLayout() && Fits(s, u64{h} * 16, "surface records")) ReadSurfaces(ogi, s, h);
  return true;
}

// Without hulls (none in the data, or refused): one box hull of the bounds, on no joint.
void MakeBoxHull(Ogi* ogi) {
  FreeCounted(ogi->hulls);
  FreePlain(ogi->hull_joints);
  ogi->hull_count = 1;
  ogi->hulls = NewCounted(1, sizeof(CollisionHull));
  ogi->hull_joints = NewPlain(1);
  // The hull and its joint byte are needed together, so when one is refused the other is given
  // back and the count says 0.
  if (ogi->hulls == 0 || ogi->hull_joints == 0) {
    FreeCounted(ogi->hulls);
    FreePlain(ogi->hull_joints);
    ogi->hulls = ogi->hull_joints = 0;
    ogi->hull_count = 0;
    return;
  }
  InitHull(Hulls(ogi));
  *GuestPointer<u8>(ogi->hull_joints) = kNoJoint;
  BuildBoxHull(Hulls(ogi), &ogi->minimum, &ogi->maximum);
}

// After a refusal the counts say only what was made, so no user reads past an array.
void KeepWhatWasRead(Ogi* ogi) {
  // One count serves both arrays, so it drops to 0 when either is absent; an array that does exist
  // stays in the record for DestroyOGI to free.
  if (ogi->joints == 0 || ogi->bind_matrices == 0) ogi->joint_count = 0;
  if (ogi->key_points == 0) ogi->key_point_count = 0;
  if (ogi->rigid_models == 0 || ogi->rigid_joints == 0 || ogi->rigid_ids == 0) {
    for (u32 i = 0; ogi->rigid_models != 0 && i < ogi->rigid_count; ++i) {
      const u32 model = GuestPointer<u32>(ogi->rigid_models)[i];
      if (model != 0) ReleaseRigidModel(GuestPointer<RigidModel>(model));
    }
    FreePlain(ogi->rigid_models);
    FreePlain(ogi->rigid_ids);
    FreePlain(ogi->rigid_joints);
    ogi->rigid_models = ogi->rigid_ids = ogi->rigid_joints = 0;
    ogi->rigid_count = 0;
  } else {
    // A refusal part-way through the models: the rest have no resource.
    u32 made = 0;
    while (made < ogi->rigid_count && GuestPointer<u32>(ogi->rigid_models)[made] != 0) ++made;
    // With 5 models and a refusal at the third one's name, two entries are set and the count
    // becomes 2.
    ogi->rigid_count = static_cast<u8>(made);
  }
  if (ogi->skin == 0) ogi->skin_present = 0;
  if (ogi->blend_skin == 0) ogi->blend_skin_present = 0;
}

}  // namespace

void InitOGI(void* record) {
  auto* ogi = static_cast<Ogi*>(record);
  ogi->id = -1;
  // The two fills clear offsets 64 to 103 and 112 to 139, which hold the counts, the name and the
  // array and resource addresses. DestroyOGI frees whatever is not 0 there, so this has to run
  // before ReadOgi.
  memset(&ogi->joint_count, 0, 104 - 64);
  memset(&ogi->joints, 0, 140 - 112);
  ogi->resource &= ~0x3FFFFu;
}

void ReadJoint(OgiJoint* joint, Stream* s) {
  u32 words[5];
  for (u32& w : words) w = ReadWord(s);
  joint->id = static_cast<u8>(words[0]);
  joint->track = static_cast<u8>(words[1]);
  joint->parent = static_cast<u8>(words[2]);
  // Two words share the byte: a fourth word of 2 and a fifth of 3 give 0x32, for which JointLevel
  // answers 3.
  joint->level = static_cast<u8>((words[4] << 4) | (words[3] & 0xFu));
  ReadRaw(s, &joint->translation, 16);
  // `second` comes before `rotation` in the stream but after it in the struct, so the five vectors
  // cannot be read as one block.
  ReadRaw(s, &joint->second, 16);
  ReadRaw(s, &joint->rotation, 16);
  ReadRaw(s, &joint->fourth, 16);
  ReadRaw(s, &joint->turn, 16);
}

void ReadOgi(void* record, BinaryReader* reader) {
  auto* ogi = static_cast<Ogi*>(record);
  auto* s = reinterpret_cast<Stream*>(reader);
  ReadCounts(ogi, s);
  ReadRaw(s, &ogi->minimum, 16);
  ReadRaw(s, &ogi->maximum, 16);
  if (LooseLayout()) ReadRaw(s, ogi->loose_block, 16);
  const bool read = ReadJoints(ogi, s) && ReadKeyPoints(ogi, s) && ReadRigidModels(ogi, s) &&
                    ReadBindMatrices(ogi, s) && ReadSkins(ogi, s) && ReadHulls(ogi, s);
  if (!read) KeepWhatWasRead(ogi);
  if (!read || ogi->hull_count == 0) MakeBoxHull(ogi);
}

u8 GetJointIndexByID(const Ogi* ogi, u32 id) {
  for (u32 i = 0; ogi->joints != 0 && i < ogi->joint_count; ++i) {
    // Only the low byte is compared, so an `id` of 257 finds the joint with id 1.
    if (OgiJoints(ogi)[i].id == static_cast<u8>(id)) return static_cast<u8>(i);
  }
  return kNoJoint;
}

void DestroyOGI(void* record, u32 flags) {
  auto* ogi = static_cast<Ogi*>(record);
  FreeCounted(ogi->joints);
  FreeCounted(ogi->key_points);
  for (u32 i = 0; ogi->rigid_models != 0 && i < ogi->rigid_count; ++i) {
    const u32 model = GuestPointer<u32>(ogi->rigid_models)[i];
    if (model != 0) ReleaseRigidModel(GuestPointer<RigidModel>(model));
  }
  if (ogi->skin != 0) ReleaseSkin(GuestPointer<Skin>(ogi->skin));
  if (ogi->blend_skin != 0) ReleaseBlendSkin(GuestPointer<BlendSkin>(ogi->blend_skin));
  FreePlain(ogi->rigid_models);
  FreePlain(ogi->rigid_joints);
  if (ogi->hulls != 0) {
    // Flags of 0, since the hulls lie inside one block that FreeCounted gives back afterwards.
    for (u32 i = ogi->hull_count; i-- > 0;) HullDestroy(&Hulls(ogi)[i], 0);
    FreeCounted(ogi->hulls);
  }
  FreePlain(ogi->hull_joints);
  FreePlain(ogi->rigid_ids);
  FreePlain(ogi->bind_matrices);
  StringDelete(&ogi->name);
  if ((flags & 1) != 0) MemoryDeallocate_(ogi);
}

void ReadOgiItem(u32 item, u32 data, u32 size) {
  BinaryReader reader;
  CreateBinReader(&reader, GuestPointer<void>(data), size, 0, 64);
  ReadOgi(GuestPointer<void>(GuestPointer<u32>(item)[1]), &reader);
  DeleteBinaryReader(&reader, 2);
}
