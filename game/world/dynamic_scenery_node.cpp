/*
 * Loads a chunk's animated scenery pieces and plays their key tracks on the instances that own
 * them. ReadDynamicScenery fills an array of pieces from the stream; DynamicSceneryNode_SetModel
 * then ties a node to one piece and builds its track player and meshes. A running update advances
 * the node's time, picks two neighbouring key rows, checks that they lie in the key block and
 * blends them. The result goes to the owner first, and the owner's matrix is then copied into the
 * meshes for drawing. The node holds a pointer to the piece, so the piece must stay in place while
 * the node animates.
 */
#include "game/world/dynamic_scenery_node.h"

#include "game/animation/dynamic_scenery.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/class_table.h"
#include "game/graphics/graphics_table.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/stream.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/chunk_scenery.h"
#include "game/world/collision_information.h"
#include "game/world/scenery_meshes.h"

namespace {

// Room ahead of an array for its element count: the block itself starts 16 bytes before the
// address kept in the record.
constexpr u32 kCountedHeader = 16;
constexpr u32 kItemFlag = 0x40000;
constexpr u32 kShownFlag = 0x400;
constexpr u32 kChannelCount = 7;
constexpr u32 kKeyGroupBytes = 8;
// The least a piece takes in the stream: its words, layout, row count, flag and two vectors.
constexpr u32 kLeastPieceBytes = 55;
constexpr f32 kFramesPerSecond = 25.0f;
constexpr f32 kSecondsPerFrame = 0.04f;
// A full turn is 65536 units: 65536 / (2 pi) = 10430.378, so 1.5708 radians, a quarter turn, is
// 16384.
constexpr f32 kUnitsPerRadian = 10430.378f;
constexpr f32 kRadiansPerUnit = 9.58738e-5f;
// A track time that needs more subtractions than this lies far off the track: it starts again.
constexpr u32 kMostWraps = 1024;

// The first group of a key block: the channel mask's bit count, the constant channels and where
// the piece's constants and row values start (in words).
struct KeyGroup {
  u8 unused;
  u8 mask_bits;
  u16 constant_flags;
  // Counted from the constants table, which follows the groups.
  u16 first_constant;
  // Counted from the start of a row, so one number serves both rows of a frame pair.
  u16 first_value;
};
static_assert(sizeof(KeyGroup) == kKeyGroupBytes);

DynamicSceneryNode* AsNode(GameNode* node) { return reinterpret_cast<DynamicSceneryNode*>(node); }
SceneryMeshes* MeshesOf(const DynamicSceneryNode* d) {
  return GuestPointer<SceneryMeshes>(d->meshes);
}
InstanceContext* OwnerOf(const DynamicSceneryNode* d) { return d->base.owner; }

f32 ReadF32(u32 address) { return *GuestPointer<const f32>(address); }

u32 PopCount7(u32 bits) {
  u32 n = 0;
  for (u32 k = 0; k < kChannelCount; ++k) n += (bits >> k) & 1u;
  return n;
}

// The bytes the piece's key block was read with: 8 G + 4 C + 4 N rows.
u64 KeyBlockBytes(const DynamicSceneryPart* piece) {
  // The layout word packs three counts: bits 0-6 the groups G, bits 11-21 the constants C, bits
  // 22-31 the values N in one row. With G 1, C 3, N 4 and 10 rows the block takes 8 + 12 + 160 =
  // 180 bytes.
  const u32 w = piece->keys.header;
  // A size of 0 makes KeysFit refuse a piece without rows.
  if (piece->keys.rows == 0) return 0;
  return u64{kKeyGroupBytes} * (w & 0x7Fu) + 4ull * ((w >> 11) & 0x7FFu) +
         4ull * (w >> 22) * piece->keys.rows;
}

// Whether every word this frame pair reads lies inside the key block.
bool KeysFit(const DynamicSceneryPart* piece, const KeyGroup& group, u32 f, u32 g) {
  // The sums are done in 64 bits so that large counts cannot wrap round and pass the test.
  const u64 size = KeyBlockBytes(piece);
  const u32 w = piece->keys.header;
  const u64 table = u64{kKeyGroupBytes} * (w & 0x7Fu);
  const u32 constants = PopCount7(group.constant_flags);
  const u64 constants_end = table + 4ull * (u64{group.first_constant} + constants);
  // The later row decides: at the loop's end g is 0 while f is the last frame.
  const u64 last_frame = f > g ? f : g;
  // Each channel that is not constant takes one word of the row. In the 180-byte block above, with
  // three constants and first_value 0, frame 9 ends at 8 + 12 + 16 * 9 + 4 * 4 = 180 and fits;
  // frame 10 would end at 196.
  const u64 rows_end = table + 4ull * ((w >> 11) & 0x7FFu) + 4ull * (w >> 22) * last_frame +
                       4ull * (u64{group.first_value} + (kChannelCount - constants));
  return size >= kKeyGroupBytes && constants_end <= size && rows_end <= size;
}

// Reported once per node, since the refused keys would otherwise be reported again at every
// running update.
void SayBadKeys(DynamicSceneryNode* d) {
  if (d->said_bad_keys != 0) return;
  d->said_bad_keys = 1;
  Say("[quillrun] dynamic scenery: a piece's keys lie outside its key block; it is not animated\n");
}

// The track time after dt, wrapped back by whole track lengths (negative times are kept).
f32 WrappedTime(f32 time, u32 frames) {
  const f32 length = static_cast<f32>(frames);
  // With 50 frames a time of 2.1 s is frame 52.5, so 2.0 s comes off and 0.1 s is left. The
  // fraction survives the wrap, which keeps the loop smooth. The caller leaves out tracks of 0
  // frames, whose length would never bring the time down.
  for (u32 n = 0; time * kFramesPerSecond >= length; ++n) {
    if (n == kMostWraps) return 0.0f;
    time -= length * kSecondsPerFrame;
  }
  return time;
}

// Takes the channel's value and steps the cursor past it. A constant moves only the constants
// pointer; a keyed channel moves both row pointers together, so channels must be read in track
// order. The flags are not shifted here, unlike in ReadTrackAngle: the caller does that.
f32 ReadChannel(TrackCursor* c, bool constant, f32 t, f32 u) {
  if (constant) {
    const f32 v = ReadF32(c->constants);
    c->constants += 4;
    return v;
  }
  const f32 current = ReadF32(c->row);
  const f32 next = ReadF32(c->next_row);
  c->row += 4;
  c->next_row += 4;
  return t * next + u * current;
}

s32 AngleUnits(f32 radians) {
  s32 a = 0;
  AngleFrom(&a, 0, radians);
  return a;
}

// Shows or hides the owner by the visibility channel (exactly 0.5, or no number, changes nothing);
// false when the piece stays hidden.
bool FollowVisibility(InstanceContext* owner, f32 v) {
  if (v > 0.5f) {
    owner->flags |= kShownFlag;
    return true;
  }
  if (v < 0.5f) {
    owner->flags &= ~kShownFlag;
    return false;
  }
  return (owner->flags & kShownFlag) != 0;
}

}  // namespace

void ReadDynamicScenery(DynamicSceneryBlock* record, BinaryReader* reader) {
  Stream* s = reinterpret_cast<Stream*>(reader);
  s32 header = 0;
  u16 count = 0;
  StreamReadInt(s, &header);
  StreamReadShort(s, &count);
  record->header = static_cast<u32>(header);
  // Emptied before the checks, so that a refused count or a failed allocation leaves a record with
  // no pieces.
  record->part_count = 0;
  record->parts = 0;
  if (u64{count} * kLeastPieceBytes > StreamBytesLeft(s)) {
    Say("[quillrun] dynamic scenery: more pieces than the section holds; none is read\n");
    return;
  }
  void* block =
      QR_ALLOCATE2(u32{count} * sizeof(DynamicSceneryPart) + kCountedHeader, "ReadDynamicScenery");
  if (block == nullptr) return;
  *static_cast<u32*>(block) = count;
  auto* parts = reinterpret_cast<DynamicSceneryPart*>(static_cast<u8*>(block) + kCountedHeader);
  // Every piece is initialised before the first one is read and before the record points at the
  // array.
  for (u32 i = 0; i < count; ++i) InitDynamicSceneryPart(&parts[i]);
  record->part_count = count;
  record->parts = GuestAddress(parts);
  for (u32 i = 0; i < count; ++i) ReadDynamicSceneryPart(&parts[i], s);
}

GameNode* NewDynamicSceneryNode() {
  auto* d = QR_NEW(DynamicSceneryNode, "LoadDynamicScenery");
  if (d == nullptr) return nullptr;
  InitGameNode_(&d->base);
  // Set after InitGameNode_, so that the base set-up cannot leave another method table in place.
  d->base.table = qr::guest::kDynamicSceneryNodeMethods;
  d->piece = nullptr;
  d->said_bad_keys = 0;
  d->unused_32 = 0;
  d->time = 0.0f;
  d->player = nullptr;
  d->meshes = 0;
  return &d->base;
}

u8 DynamicSceneryClockNumber() { return static_cast<u8>(qr::guest::DynamicSceneryClockIndex()); }

void SetUpDynamicSceneryCollision(InstanceContext* context, u32 hulls) {
  StepObjectCollision(&context->collision);
  // The surfaces are set to 0 only when the allocation gave some.
  if (AllocateHullSurfaces(&context->collision, static_cast<s32>(hulls)) != nullptr) {
    SetAllHullSurfaces(&context->collision, 0);
  }
}

void DynamicSceneryNode_SetModel(GameNode* node, u32 entry) {
  DynamicSceneryNode* d = AsNode(node);
  auto* piece = GuestPointer<DynamicSceneryPart>(entry);
  // What belonged to the previous piece goes first. The meshes field is zeroed as well, so a
  // failed allocation below leaves a node that draws nothing rather than one holding a freed
  // address.
  MemoryDeallocate2_(d->player);
  if (SceneryMeshes* old = MeshesOf(d)) SceneryMeshes::Destroy(old, 3);
  d->meshes = 0;
  d->piece = piece;
  d->player = QR_NEW(TrackPlayer, "DynamicSceneryNode::SetModel");
  // If the player could not be allocated it stays null, and DoDynamicSceneryAnimation then returns
  // at once.
  if (d->player != nullptr) d->player->descriptor = entry + offsetof(DynamicSceneryPart, keys);
  auto* meshes = QR_NEW(SceneryMeshes, "DynamicSceneryNode::SetModel");
  if (meshes == nullptr) return;
  const bool lod = piece->flag != 0;
  // The single entry is either of the LOD kind or a plain mesh, by the piece's flag; the model
  // below must be acquired from the matching table.
  SceneryMeshes::Construct(meshes, lod ? 0 : 1, lod ? 1 : 0);
  d->meshes = GuestAddress(meshes);
  const auto* box = reinterpret_cast<const BoundingBox*>(piece->first);
  if (MeshCount(meshes) != 0) {
    const u32 id = piece->model_id;
    const u32 model = lod ? GuestAddress(GraphicsTable<LodKind>::Acquire(
                                GraphicsTable<LodKind>::Record(), &id, nullptr))
                          : GuestAddress(GraphicsTable<MeshKind>::Acquire(
                                GraphicsTable<MeshKind>::Record(), &id, nullptr));
    SceneryMeshes::SetMesh(meshes, model, 0);
    SceneryMeshes::SetBox(meshes, box, 0, 1.0f);
  }
  // The owner collides with the same box that the mesh entry was given.
  if (InstanceContext* owner = OwnerOf(d))
    memcpy(owner->collision.local_box, box, sizeof(BoundingBox));
}

void ReadTrackAngle(s32* out, TrackCursor* c, f32 t) {
  s32 a = 0;
  if ((c->flags & 1u) != 0) {
    a = AngleUnits(ReadF32(c->constants));
    c->constants += 4;
  } else {
    const s32 n = AngleUnits(ReadF32(c->next_row));
    s32 current = AngleUnits(ReadF32(c->row));
    c->row += 4;
    c->next_row += 4;
    const s64 apart = s64{current} - n;
    // Moves the current angle by a full turn when the two lie more than half a turn apart. From
    // 61440 to 4096 the difference is 57344, so current becomes -4096 and a blend at t 0.5 gives 0
    // instead of 32768. The result may therefore be negative.
    if (apart > 0x8000) current = static_cast<s32>(static_cast<u32>(current) - 0x10000u);
    if (apart < -0x8000) current = static_cast<s32>(static_cast<u32>(current) + 0x10000u);
    const f32 blended = static_cast<f32>(n) * kRadiansPerUnit * t +
                        (1.0f - t) * static_cast<f32>(current) * kRadiansPerUnit;
    a = FloatToInt(blended * kUnitsPerRadian);
  }
  // The next channel's bit moves down to bit 0, so three calls in a row read three angles.
  c->flags = static_cast<u16>(c->flags >> 1);
  c->mask = static_cast<u16>(c->mask >> 1);
  *out = a;
}

void DoDynamicSceneryAnimation(GameNode* node, f32 dt) {
  DynamicSceneryNode* d = AsNode(node);
  DynamicSceneryPart* piece = d->piece;
  TrackPlayer* p = d->player;
  if (piece == nullptr || p == nullptr) return;
  // A track of no frames does not advance: the piece stays on frame 0.
  const u32 frames = piece->frame_count;
  if (frames != 0) d->time = WrappedTime(d->time + dt, frames);
  const f32 time = d->time;
  const u32 w = piece->keys.header;
  // Looked up at each update, so the player's addresses hold for this frame pair only.
  p->block = GuestAddress(GetReadDiskDataPosition_(GetDiskManager_(), &piece->keys.node));
  // The time has already advanced, so a piece whose keys arrive late joins its track part-way.
  if (p->block == 0) return;  // the key data is not loaded
  p->table = p->block + (w & 0x7Fu) * kKeyGroupBytes;
  // A time of 1.99 s in a 50-frame track is frame 49.75: f is 49, g wraps from 50 to 0, and t is
  // 0.75. A negative time gives a large f through the 16-bit mask, which KeysFit then tests
  // against the block.
  const u32 f = frames == 0 ? 0 : static_cast<u32>(FloatToInt(time * kFramesPerSecond)) & 0xFFFFu;
  u32 g = frames == 0 ? 0 : f + 1;
  if (frames != 0 && g >= frames) g -= frames;
  const KeyGroup group = *GuestPointer<const KeyGroup>(p->block);
  // Must come before any channel is read, because the cursor follows offsets taken from the key
  // data without further checks.
  if (!KeysFit(piece, group, f, g)) {
    SayBadKeys(d);
    return;
  }
  const u32 rows = p->table + ((w >> 11) & 0x7FFu) * 4;
  p->row = rows + f * (w >> 22) * 4;
  p->next_row = rows + g * (w >> 22) * 4;
  const f32 t = time * kFramesPerSecond - static_cast<f32>(f);
  const f32 u = 1.0f - t;
  const u16 flags = group.constant_flags;
  const u16 mask = static_cast<u16>((1u << (group.mask_bits & 15u)) - 1u);
  // The seven channels are read in the order x, y, z, three angles, visibility, matching flag bits
  // 0 to 6.
  TrackCursor c{flags, mask, p->table + 4u * group.first_constant, p->row + 4u * group.first_value,
                p->next_row + 4u * group.first_value};
  const f32 x = ReadChannel(&c, (flags & 1u) != 0, t, u);
  const f32 y = ReadChannel(&c, (flags & 2u) != 0, t, u);
  c.flags = static_cast<u16>(flags >> 2);
  c.mask = static_cast<u16>(mask >> 2);
  const f32 z = ReadChannel(&c, (flags & 4u) != 0, t, u);
  // ReadTrackAngle looks at bit 0, so the first angle's bit 3 is brought there; after three angles
  // bit 0 is the visibility channel's.
  c.flags = static_cast<u16>(flags >> 3);
  c.mask = static_cast<u16>(mask >> 3);
  s32 angles[3];
  for (s32& a : angles) ReadTrackAngle(&a, &c, t);
  Vector4 q;
  GetRotationXYZ(&q, &angles[0], &angles[1], &angles[2]);
  const f32 v = ReadChannel(&c, (c.flags & 1u) != 0, t, u);
  InstanceContext* owner = OwnerOf(d);
  if (owner == nullptr) return;
  const Vector4 position{x, y, z, 1.0f};
  // A hidden piece still moves and turns its owner; only the copy into the meshes is skipped, and
  // the first update that shows it again makes up for that.
  MoveInstanceTo(owner, &position);
  TurnInstanceTo(owner, &q);
  if (!FollowVisibility(owner, v)) return;
  DynamicSceneryNode::PlaceMeshes(d);
}

s32 DynamicSceneryNodeUpdate(DynamicSceneryNode* node, TimeClock* clock) {
  if ((clock->flags & kClockRunning) != 0) {
    // The product must be in seconds, the unit of the track time.
    DoDynamicSceneryAnimation(&node->base,
                              static_cast<f32>(clock->delta) * qr::guest::TimeToTicks());
  }
  return 1;
}

void DynamicSceneryNode::Destroy(DynamicSceneryNode* node, u32 flags) {
  node->base.table = qr::guest::kDynamicSceneryNodeMethods;
  MemoryDeallocate2_(node->player);
  node->player = nullptr;
  // The player and the meshes go before DestroyNode_, after which the node is not touched again.
  if (SceneryMeshes* meshes = MeshesOf(node)) SceneryMeshes::Destroy(meshes, 3);
  node->meshes = 0;
  DestroyNode_(&node->base, flags);
}

void DynamicSceneryNode::SetOwner(DynamicSceneryNode* node, InstanceContext* instance) {
  // The flag is set even when the node already has another owner and keeps it.
  instance->flags |= kItemFlag;
  SetContextIfNone(&node->base, instance);
}

u32 DynamicSceneryNode::GetClassId(DynamicSceneryNode*) { return kDynamicSceneryClassId; }
u32 DynamicSceneryNodeClass(DynamicSceneryNode*) { return kDynamicSceneryNodeClass; }

void DynamicSceneryNode::PlaceMeshes(DynamicSceneryNode* node) {
  InstanceContext* owner = OwnerOf(node);
  if (owner == nullptr) return;
  // Must precede the copy, or the meshes would take the matrix of the previous placement.
  RotateAndTranslate(owner->place);
  SceneryMeshes* meshes = MeshesOf(node);
  if (meshes != nullptr && MeshCount(meshes) != 0)
    SceneryMeshes::SetMatrix(meshes, &owner->place->matrix, 0);
}

u32 DynamicSceneryNode::Draw(DynamicSceneryNode* node, ChunkView* view) {
  SceneryMeshes* meshes = MeshesOf(node);
  return meshes != nullptr ? SceneryMeshesDraw(meshes, view) : 0;
}

u32 DynamicSceneryNode::DrawCulled(DynamicSceneryNode* node, ChunkView* view) {
  SceneryMeshes* meshes = MeshesOf(node);
  return meshes != nullptr ? SceneryMeshes::DrawCulled(meshes, view) : 0;
}

namespace {
const ClassTableSlot kDynamicSceneryNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DynamicSceneryNode::Destroy),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &DynamicSceneryNode::SetOwner),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &DynamicSceneryNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &NodeIgnoresRestart),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &DynamicSceneryNodeUpdate),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
};
}  // namespace
// The table's address must be the one that NewDynamicSceneryNode and Destroy store in the node.
QR_CLASS_TABLE(DynamicSceneryNode, qr::guest::kDynamicSceneryNodeMethods, kDynamicSceneryNodeSlots);

QR_RETAIL_PORT(0x001FE4D0, DynamicSceneryNode_SetModel);
QR_RETAIL_PORT(0x001FE640, DoDynamicSceneryAnimation);
QR_RETAIL_PORT(0x002017B0, DynamicSceneryNode::GetClassId);
QR_RETAIL_PORT(0x002017C0, DynamicSceneryNode::Destroy);
QR_RETAIL_PORT(0x00201828, ReadTrackAngle);
QR_RETAIL_PORT(0x002019A8, DynamicSceneryNode::SetOwner);
QR_RETAIL_PORT(0x002019D8, DynamicSceneryNodeUpdate);
QR_RETAIL_PORT(0x00201A18, DynamicSceneryNode::PlaceMeshes);
QR_RETAIL_PORT(0x00201A60, DynamicSceneryNode::Draw);
QR_RETAIL_PORT(0x00201A80, DynamicSceneryNode::DrawCulled);
QR_RETAIL_PORT(0x002997F8, ReadDynamicScenery);
