// The scenery section of a chunk's SM2 file: the header into the ChunkData, the root record at
// once, and every cell below it one queue step later, in depth-first pre-order. The section comes
// from discs and mods: every record is bounded against the bytes the reader holds. A record that
// does not fit stops the tree there (the reader is left at its end, so the cells queued later read
// nothing); the cells made so far stay valid and are released as usual.
#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/scenery_resources.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_strings.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/chunk_scenery.h"
#include "game/world/query_volume.h"
#include "game/world/scenery_cell.h"
#include "game/world/scenery_meshes.h"

namespace {

constexpr u32 kSkyFollows = 1u << 16;
constexpr u32 kLightsFollow = 1u << 17;
constexpr u32 kBoxBlockBytes = 64;
constexpr u32 kLightMaskBytes = 16;
constexpr u32 kChildTypeBytes = 4 * kSceneryChildren;

// True when `bytes` more can be read; otherwise the tree stops here: one line, reader at its end.
bool Fits(BinaryReader* reader, u32 bytes) {
  static bool said = false;
  Stream* s = AsStream(reader);
  if (StreamBytesLeft(s) >= bytes) return true;
  SayOnce("[quillrun] scenery: a record runs past its section; the rest is not read\n", &said);
  StreamSetEOF(s);
  return false;
}

// A zero-filled cell record (nodes read from the file keep a depth of 0).
void* NewCellRecord(u32 bytes, const char* line, bool* said) {
  void* cell = AllocateOrSay(bytes, line, said);
  if (cell != nullptr) memset(cell, 0, bytes);
  return cell;
}

SceneryMeshes* ReadCellMeshes(BinaryReader* reader) {
  auto* meshes = QR_NEW(SceneryMeshes, "SceneryBaseRead");
  if (meshes == nullptr) {
    StreamSetEOF(AsStream(reader));
    return nullptr;
  }
  memset(meshes, 0, sizeof(SceneryMeshes));  // the counts too, should the items end before them
  return SceneryMeshes::ConstructRead(meshes, reader);
}

// The child of type `type`, made and queued for reading; 0 for any other type. A refusal of the
// heap stops the tree (the records behind it would be read into the wrong cells).
SceneryCell* MakeChild(SceneryNode* node, s32 type, BinaryReader* reader) {
  static bool leaf_said = false, node_said = false;
  SceneryCell* child = nullptr;
  if (type == s32(kSceneryLeafCellType)) {
    child = static_cast<SceneryCell*>(NewCellRecord(
        sizeof(SceneryCell), "[quillrun] scenery leaf: the game heap is full\n", &leaf_said));
    if (child != nullptr) SceneryLeafConstructInPlace(child);
  } else if (type == s32(kSceneryNodeCellType)) {
    auto* n = static_cast<SceneryNode*>(NewCellRecord(
        sizeof(SceneryNode), "[quillrun] scenery node: the game heap is full\n", &node_said));
    if (n != nullptr) child = &SceneryNodeConstruct(n)->tree.base;
  } else {
    return nullptr;
  }
  auto* r = child != nullptr ? QR_NEW(SceneryCellReader, "SceneryCellReader") : nullptr;
  if (r == nullptr) {
    if (child != nullptr) MemoryDeallocate2_(child);
    StreamSetEOF(AsStream(reader));
    return nullptr;
  }
  *r = SceneryCellReader{qr::guest::kSceneryCellReaderMethods, reader, child};
  child->parent = &node->tree.base;
  if (!QueueSceneryWork(r, 0)) {
    MemoryDeallocate2_(child);
    StreamSetEOF(AsStream(reader));
    return nullptr;
  }
  return child;
}

void ReadSky(ChunkData* chunk, Stream* s) {
  s32 id = 0;
  StreamReadInt(s, &id);
  chunk->world_objects[0] = static_cast<u32>(id);
  chunk->world_objects[1] = GuestAddress(
      GraphicsTable<SkyKind>::Acquire(GraphicsTable<SkyKind>::Record(), &chunk->world_objects[0],
                                      nullptr));
}

// The name's byte count is bounded before the name is touched: one past the section leaves it.
bool NameFits(BinaryReader* reader, u32* count) {
  static bool said = false;
  Stream* s = AsStream(reader);
  const u32 left = StreamBytesLeft(s);
  if (left < 4) return Fits(reader, 4);
  memcpy(count, GuestPointer<const void>(reader->position), 4);
  if (*count <= left - 4) return true;
  SayOnce("[quillrun] scenery: the chunk name runs past its section; the section is not read\n",
          &said);
  StreamSetEOF(s);
  return false;
}

}  // namespace

void SceneryBaseRead(SceneryCell* cell, BinaryReader* reader) {
  Stream* s = AsStream(reader);
  if (!Fits(reader, 4)) return;
  s32 kind = 0;
  StreamReadInt(s, &kind);
  if (kind == s32(kNoSceneryObject)) {
    cell->meshes = nullptr;
  } else if (kind == s32(kSceneryMeshesType)) {
    cell->meshes = ReadCellMeshes(reader);
  }
  if (!Fits(reader, kBoxBlockBytes + kLightMaskBytes)) return;
  BoxVolume box;
  box.base.table = qr::guest::kBoxVolumeMethods;
  BoxVolumeRead(&box, s);
  cell->min = box.min;
  cell->max = box.max;
  StreamReadBytes(s, cell->lights, kLightMaskBytes, 1);
}

void SceneryNode::Read(SceneryNode* node, BinaryReader* reader) {
  SceneryBaseRead(&node->tree.base, reader);
  if (!Fits(reader, kChildTypeBytes)) return;
  s32 types[kSceneryChildren];
  StreamReadBytes(AsStream(reader), types, kChildTypeBytes, 1);
  for (u32 i = 0; i < kSceneryChildren; ++i) {
    node->children[i] = ::MakeChild(node, types[i], reader);
  }
}

void SceneryRoot::Read(SceneryRoot* root, BinaryReader* reader) {
  if (!Fits(reader, 4)) return;
  StreamReadUInt(AsStream(reader), &root->depth_limit);
  root->node.tree.base.chunk = nullptr;
  SceneryNode::Read(&root->node, reader);
}

namespace {

// The root record: a node constructed in place with the root's table.
void ReadRootRecord(ChunkData* chunk, BinaryReader* reader) {
  static bool said = false;
  auto* root = static_cast<SceneryRoot*>(
      NewCellRecord(sizeof(SceneryRoot), "[quillrun] ReadScenery: the game heap is full\n", &said));
  if (root == nullptr) return;
  SceneryNodeConstruct(&root->node);
  root->node.tree.base.table = qr::guest::kSceneryRootMethods;
  SceneryRoot::Read(root, reader);
  chunk->scenery = GuestAddress(root);
}

}  // namespace

void ReadScenery(ChunkData* chunk, BinaryReader* reader) {
  Stream* s = AsStream(reader);
  if (!Fits(reader, 4)) return;
  u32 flags = 0;
  StreamReadBytes(s, &flags, 4, 1);
  // The section's flags become the chunk's state word, but its life state and whether its light
  // set was made stay the chunk's: a section could otherwise give a loading chunk a life state, or
  // clear the light-set bit without which the set is never destroyed and the chunk never closes.
  constexpr u32 kChunkOwn = kChunkStateMask | kChunkLightMade;
  chunk->flags = (flags & ~kChunkOwn) | (chunk->flags & kChunkOwn);
  u32 name_bytes = 0;
  if (!NameFits(reader, &name_bytes)) return;
  const u32 after_name = StreamGetReadAmount(s) + 4 + name_bytes;
  GetGameResourceName_(&chunk->file_name, s);
  // A name the heap had no room for is left unread by the name reader: the header goes on behind.
  if (StreamGetReadAmount(s) != after_name) StreamSetPosition(s, after_name);
  if (!Fits(reader, 9)) return;
  StreamReadUInt(s, &chunk->scenery_word);
  s32 type = 0;
  StreamReadInt(s, &type);
  StreamReadOtherByte(s, &chunk->byte_492);
  if ((flags & kSkyFollows) != 0) {
    if (!Fits(reader, 4)) return;
    ReadSky(chunk, s);
  }
  if ((flags & kLightsFollow) != 0) ReadSceneryLights(chunk->light_controller, reader);
  if (type == s32(kSceneryRootCellType)) ReadRootRecord(chunk, reader);
  if (auto* root = GuestPointer<SceneryCell>(chunk->scenery); root != nullptr) root->chunk = chunk;
}

QR_RETAIL_PORT(0x001E9C78, SceneryBaseRead);
QR_RETAIL_PORT(0x001EC068, SceneryNode::Read);
QR_RETAIL_PORT(0x001ED5D8, ReadScenery);
QR_RETAIL_PORT(0x001F1408, SceneryRoot::Read);
