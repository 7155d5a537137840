/*
 * Lays out linked, zeroed records in guest memory from a bump pointer that only moves up; nothing
 * is freed or reused. Builders take space with Alloc, write just the non-zero fields, and store
 * the new address in the record or global word that leads to it. Since fresh memory is zero, an
 * unset link already reads as the end of its chain. The chunk table and the game controller are
 * remembered in members and made once, while the script table and physics world are found again
 * through their guest words.
 */
#include "tests/game/kit/guest_world.h"

#include <algorithm>

namespace qr::testkit {

GuestWorld::GuestWorld(MainMemory& memory, uint32_t first) : image_(memory), next_(first) {}

uint32_t GuestWorld::Alloc(uint32_t bytes) {
  // Rounds up to the next multiple of 16: with next_ at 0x1009 the block starts at 0x1010, and 20
  // bytes move next_ to 0x1024, so the following block starts at 0x1030.
  const uint32_t at = (next_ + 15) & ~15u;
  next_ = at + bytes;
  // One shared 64 KiB block of zeros serves requests of every size: 150,000 bytes are cleared in
  // pieces of 65,536, 65,536 and 18,928.
  static const std::vector<uint8_t> zeros(1 << 16);
  for (uint32_t done = 0; done < bytes;) {
    const uint32_t n = std::min<uint32_t>(bytes - done, uint32_t(zeros.size()));
    image_.Bytes(at + done, zeros.data(), n);
    done += n;
  }
  return at;
}

void GuestWorld::SetString(uint32_t at, std::string_view text) {
  // The extra byte stays zero, so a NUL follows the text although the stored length leaves it out.
  // It also gives an empty text an address that no later block shares.
  const uint32_t bytes = Alloc(uint32_t(text.size()) + 1);
  image_.Bytes(bytes, text.data(), text.size());
  image_.U32(at, bytes).U32(at + 4, uint32_t(text.size()));
}

uint32_t GuestWorld::ChunkTable() {
  if (chunk_table_ == 0) {
    chunk_table_ = Alloc(8128);
    image_.U32(guest::kChunkManagerForLoading, chunk_table_);
  }
  return chunk_table_;
}

GuestWorld::Chunk GuestWorld::AddChunk(std::string_view name, uint16_t id, bool loaded) {
  const uint32_t table = ChunkTable();
  // The count is the low half of the table's first word, and the U16 write below leaves the high
  // half alone. With a count of 2, the record's address goes to table + 12 and the count becomes
  // 3.
  const uint16_t count = uint16_t(image_.ReadU32(table) & 0xFFFF);
  Chunk chunk;
  chunk.record = Alloc(56);
  chunk.reference = Alloc(8);
  SetString(chunk.record, name);
  image_.U16(chunk.record + 12, id).U32(chunk.record + 20, chunk.reference);
  image_.U32(table + 4 + 4 * count, chunk.record).U16(table, uint16_t(count + 1));
  if (loaded) Load(chunk, name);
  return chunk;
}

// The record points to the reference and the reference to the data, so a chunk can be loaded later
// without touching its record. Only the Chunk passed in is updated: an earlier copy keeps lists at
// 0, and nodes added through that copy join no list.
void GuestWorld::Load(Chunk& chunk, std::string_view name) {
  chunk.data = Alloc(496);
  chunk.lists = Alloc(104);
  SetString(chunk.data + 312, name);
  image_.U32(chunk.data + 348, chunk.lists).U32(chunk.reference, chunk.data);
}

uint32_t GuestWorld::NewContext(uint32_t chunk_data) {
  const uint32_t context = Alloc(352);
  image_.U32(context + 8, Alloc(112)).U32(context + 160, chunk_data);
  return context;
}

// Writes one of two positions and rewrites the whole flag byte to select it, so the latest call
// decides which one counts. The other position keeps its old values.
void GuestWorld::SetPosition(uint32_t context, float x, float y, float z, bool matrix) {
  const uint32_t place = image_.ReadU32(context + 8);
  const uint32_t at = matrix ? 48 : 64;
  image_.F32(place + at, x).F32(place + at + 4, y).F32(place + at + 8, z).U8(place + 96, matrix ? 4 : 0);
}

uint32_t GuestWorld::NewObject(std::string_view name, uint32_t object_id) {
  const uint32_t object = Alloc(96);
  image_.U32(object + 4, object_id);
  SetString(object + 20, name);
  return object;
}

uint32_t GuestWorld::AddObjectNode(const Chunk& chunk, std::string_view name, uint32_t bytes) {
  const uint32_t node = Alloc(bytes);
  const uint32_t context = NewContext(chunk.data);
  // The context holds its nodes by class from +216, 4 bytes each: class 1 at 216 + 4 = 220, and
  // class 7, in AddTriggerNode, at 216 + 28 = 244.
  image_.U32(node, context).U32(context + 220, node);
  // The GameObject's address fills bytes 120 to 123, so a node shorter than 124 bytes gets no
  // object and the name is dropped.
  if (bytes >= 124) image_.U32(node + 120, NewObject(name));
  if (chunk.lists != 0) AppendToList(chunk.lists, 1, node);
  return node;
}

uint32_t GuestWorld::AddTriggerNode(const Chunk& chunk) {
  const uint32_t node = Alloc(416);
  const uint32_t context = NewContext(chunk.data);
  image_.U32(node, context).U32(context + 244, node);
  if (chunk.lists != 0) AppendToList(chunk.lists, 7, node);
  return node;
}

void GuestWorld::AppendToList(uint32_t lists, uint32_t kind, uint32_t node) {
  // link is the address of the word to fill, first the list head (lists + 36 for kind 7), then the
  // +16 word of each node passed, so an empty list needs no special case. A node must be appended
  // only once; a second time would close the chain into a loop that this walk never leaves.
  uint32_t link = lists + 8 + 4 * kind;
  for (uint32_t at = image_.ReadU32(link); at != 0; at = image_.ReadU32(link)) link = at + 16;
  image_.U32(link, node);
}

void GuestWorld::SetTriggers(uint32_t object, std::initializer_list<uint32_t> words) {
  // The 4 spare bytes give an empty list an array address of its own; the count beside it stays 0.
  const uint32_t array = Alloc(4 * uint32_t(words.size()) + 4);
  uint32_t at = array;
  for (const uint32_t w : words) image_.U32(at, w), at += 4;
  image_.U32(object + 48, array).U32(object + 52, uint32_t(words.size()));
}

void GuestWorld::SetBehaviours(uint32_t object, std::initializer_list<uint16_t> ids) {
  const uint32_t array = Alloc(2 * uint32_t(ids.size()) + 4);
  uint32_t at = array;
  for (const uint16_t id : ids) image_.U16(at, id), at += 2;
  image_.U32(object + 72, array).U32(object + 76, uint32_t(ids.size()));
}

uint32_t GuestWorld::NewGraph(uint16_t id, std::string_view name, uint32_t states) {
  const uint32_t graph = Alloc(24);
  image_.U16(graph, id);
  SetString(graph + 8, name);
  uint32_t link = graph + 20, previous = 0;
  for (uint32_t i = 0; i < states; ++i) {
    const uint32_t state = Alloc(16);
    image_.U32(link, state);
    // A state gets bit 15 only once its successor exists, so of three states the first two carry
    // 0x8000 and the last does not.
    if (previous != 0) image_.U32(previous, image_.ReadU32(previous) | 0x8000u);
    if (i == 0) image_.U32(graph + 4, state);
    link = state + 12;
    previous = state;
  }
  return graph;
}

// An index past the last state answers 0, the end of the chain.
uint32_t GuestWorld::State(uint32_t graph, uint32_t index) {
  uint32_t state = image_.ReadU32(graph + 20);
  for (uint32_t i = 0; i < index && state != 0; ++i) state = image_.ReadU32(state + 12);
  return state;
}

uint32_t GuestWorld::AddRunner(uint32_t node, uint32_t which, std::initializer_list<Level> levels) {
  const uint32_t runner = Alloc(96);
  image_.U32(node + 160 + 4 * which, runner);
  // With no levels the runner stays zeroed. Returning here also keeps size() - 1 from wrapping to
  // 255 in the deepest-level byte; two levels store 1 there, with executions at +44 and +48.
  if (levels.size() == 0) return runner;
  image_.U32(runner + 20, 1).U8(runner + 40, uint8_t(levels.size() - 1));
  uint32_t slot = runner + 44;
  for (const Level& level : levels) {
    const uint32_t execution = Alloc(32);
    image_.U32(execution, level.graph).U32(execution + 4, level.state).U32(slot, execution);
    slot += 4;
  }
  return runner;
}

uint32_t GuestWorld::SetScripts(const std::vector<uint32_t>& scripts) {
  // The guest word is read again on each call, so an existing table keeps its address and only its
  // count and array are replaced.
  uint32_t table = image_.ReadU32(guest::kScriptTable);
  if (table == 0) {
    table = Alloc(8);
    image_.U32(guest::kScriptTable, table);
  }
  const uint32_t array = Alloc(4 * uint32_t(scripts.size()) + 4);
  for (size_t i = 0; i < scripts.size(); ++i) image_.U32(array + 4 * uint32_t(i), scripts[i]);
  image_.U32(table, uint32_t(scripts.size())).U32(table + 4, array);
  return table;
}

uint32_t GuestWorld::NewHeaderScript(uint16_t id, uint8_t priority) {
  const uint32_t script = Alloc(60);
  // The id takes the low 16 bits and the priority the next 8: id 0x12 with priority 3 gives
  // 0x00030012.
  image_.U32(script + 8, uint32_t(id) | uint32_t(priority) << 16).U32(script + 24, guest::kHeaderScriptMethods);
  return script;
}

uint32_t GuestWorld::NewMajorScript(uint16_t id, uint32_t graph) {
  const uint32_t script = Alloc(60);
  image_.U32(script + 8, id).U32(script + 24, guest::kMajorScriptMethods).U32(script + 28, graph);
  return script;
}

uint32_t GuestWorld::SetPlayer(uint32_t context) {
  const uint32_t player = Alloc(272);
  image_.U32(player, context).U32(guest::kPlayableCharacter, player);
  image_.U32(player + 16, Alloc(64)).U32(player + 152, Alloc(56));
  return player;
}

uint32_t GuestWorld::AddChunkLink(uint32_t chunk_data, uint32_t linked, uint32_t flags, bool wall) {
  const uint32_t link = Alloc(148);
  image_.U32(link, flags).U32(link + 4, linked);
  if (wall) image_.U32(link + 144, Alloc(144));
  uint32_t at = chunk_data + 336;
  while (image_.ReadU32(at) != 0) at = image_.ReadU32(at) + 8;
  image_.U32(at, link);
  return link;
}

uint32_t GuestWorld::AddDiskData(uint32_t id, uint32_t bytes) {
  constexpr uint32_t kNodeTable = 0x31B510u;  // inside the DiskManager record
  const uint32_t node = Alloc(16), data = Alloc(bytes);
  image_.U32(node + 4, data).U32(kNodeTable + 4 * id, node);
  return data;
}

uint32_t GuestWorld::SetPhysicsWorld(int32_t slots) {
  const uint32_t world = Alloc(20), table = Alloc(800);
  image_.U32(world, table).U32(world + 4, uint32_t(slots)).U32(guest::kPhysicsWorld, world);
  return world;
}

uint32_t GuestWorld::AddBody(uint32_t slot, uint32_t methods, uint32_t context) {
  const uint32_t body = Alloc(928);
  // SetPhysicsWorld must have run first, since the body table is reached through the world's first
  // word. The slot must be below 200, the 800 bytes of the table over 4, and the slot count is not
  // raised here.
  const uint32_t table = image_.ReadU32(image_.ReadU32(guest::kPhysicsWorld));
  image_.U32(body + 20, methods).U32(body + 740, context).U32(table + 4 * slot, body);
  return body;
}

uint32_t GuestWorld::SetGameState(uint32_t state) {
  if (controller_ == 0) {
    controller_ = Alloc(1444);
    image_.U32(guest::kGameContext, controller_);
  }
  // Replaces all 64 bits, so flags a test set in this word are cleared. State 5 leaves the low
  // word 0 and puts 0x5000 in the high word at +12.
  image_.U64(controller_ + 8, uint64_t(state) << 44);
  return controller_;
}

}  // namespace qr::testkit
