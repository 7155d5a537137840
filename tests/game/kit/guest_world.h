// Builders of the game's records in guest memory for host tests of code that reads them (the
// diagnostics: cutscene tools and probes). A GuestWorld writes zeroed records from the game heap's
// base upward, as the game's own allocations would lie, through the kit's GuestImage, and links
// them the way the game does: the chunk table and its chunk records, ChunkData with instance lists,
// contexts with places, object and trigger nodes, GameObjects, behaviour runners, graphs, states,
// bodies and commands, the script table, the played character, the game controller, the physics
// world. Each builder answers the guest address of what it made; tests poke further fields with
// image(). Host side (the module tests' kit builds records inside the module, game/testkit/).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "game/guest_map.h"
#include "tests/game/kit/guest_image.h"

namespace qr::testkit {

class GuestWorld {
 public:
  // Builds in `memory` from `first` upward (the game heap's base by default).
  explicit GuestWorld(MainMemory& memory, uint32_t first = guest::kHeapBase);

  GuestImage& image() { return image_; }
  // `bytes` zeroed bytes, 16-byte aligned.
  uint32_t Alloc(uint32_t bytes);
  // A GameString at `at` (text address, length) over a new copy of `text` (no terminator).
  void SetString(uint32_t at, std::string_view text);

  // The chunk table (8,128 bytes), made on first use and stored at the chunk manager's word.
  uint32_t ChunkTable();
  struct Chunk {
    uint32_t record = 0;     // chunk record (56 bytes) in the table
    uint32_t reference = 0;  // its chunk reference (8 bytes)
    uint32_t data = 0;       // ChunkData (496 bytes), 0 when not loaded
    uint32_t lists = 0;      // its instance lists (104 bytes), 0 when not loaded
  };
  // A chunk record appended to the table, with a loaded ChunkData named `name` too when `loaded`.
  Chunk AddChunk(std::string_view name, uint16_t id, bool loaded = true);
  // A ChunkData (with instance lists) for `chunk`, which becomes loaded; its chunk name is set.
  void Load(Chunk& chunk, std::string_view name);

  // A context (352 bytes) with an ObjectPlace (112 bytes) at +8, standing in `chunk_data` (+160).
  uint32_t NewContext(uint32_t chunk_data = 0);
  // The place position: the position vector, or with `matrix` the translation row (bit value 4
  // of the place's +96 byte set).
  void SetPosition(uint32_t context, float x, float y, float z, bool matrix = false);
  // A GameObject (96 bytes) named `name`.
  uint32_t NewObject(std::string_view name, uint32_t object_id = 0);
  // An object node of `bytes` (208 default) for a new context and a new GameObject named `name`,
  // the context's class-1 node, appended to the chunk's kind-1 list (when the chunk is loaded).
  uint32_t AddObjectNode(const Chunk& chunk, std::string_view name, uint32_t bytes = 208);
  // A trigger node (416 bytes) with a new context, its class-7 node, appended to the kind-7 list.
  uint32_t AddTriggerNode(const Chunk& chunk);
  // Appends `node` to the per-kind list at instance lists + 8 + 4 x kind (following node +16).
  void AppendToList(uint32_t lists, uint32_t kind, uint32_t node);
  // The GameObject's message triggers (+48, +52) and behaviour ids (+72, +76).
  void SetTriggers(uint32_t object, std::initializer_list<uint32_t> words);
  void SetBehaviours(uint32_t object, std::initializer_list<uint16_t> ids);

  // A behaviour graph (24 bytes) with `states` graph states (16 bytes each) chained through +12
  // with bit 15 of each state word but the last set; the start state is the first.
  uint32_t NewGraph(uint16_t id, std::string_view name, uint32_t states);
  // Graph state i of a graph made by NewGraph (walking the chain).
  uint32_t State(uint32_t graph, uint32_t index);
  // A runner (96 bytes) at node +160 + 4 x which, running the given levels: +20 set, +40 the
  // deepest level, +44.. one ExecutionState (32 bytes) per {graph, state} pair.
  struct Level {
    uint32_t graph;
    uint32_t state;
  };
  uint32_t AddRunner(uint32_t node, uint32_t which, std::initializer_list<Level> levels);
  // The script table at the script-table word, with the given script addresses.
  uint32_t SetScripts(const std::vector<uint32_t>& scripts);
  // A HeaderScript (60 bytes) and a MajorScript (60 bytes) with their class tables and ids.
  uint32_t NewHeaderScript(uint16_t id, uint8_t priority);
  uint32_t NewMajorScript(uint16_t id, uint32_t graph);

  // The played character's record (272 bytes) for `context`, stored at its global word, with a
  // health record (64 bytes) at +16 and a slide record (56 bytes) at +152.
  uint32_t SetPlayer(uint32_t context);
  // A chunk link (148 bytes, with a wall record of 144 bytes at +144 when `wall`) from `chunk_data`
  // to `linked`, appended to its links (+336, next at +8).
  uint32_t AddChunkLink(uint32_t chunk_data, uint32_t linked, uint32_t flags, bool wall);
  // A disk-data block of `bytes` for id `id`, through the DiskManager's node table; its address.
  uint32_t AddDiskData(uint32_t id, uint32_t bytes);
  // The physics world (20 bytes) at its global word with a body table of 200 slots (`slots` in use),
  // and a body (928 bytes) of the given class table in `slot` owned by `context`.
  uint32_t SetPhysicsWorld(int32_t slots);
  uint32_t AddBody(uint32_t slot, uint32_t methods, uint32_t context);
  // The game controller (1,444 bytes) at the game context's word, with the state word's game
  // state (bits 44-49); later calls change the state of the same controller.
  uint32_t SetGameState(uint32_t state);

 private:
  GuestImage image_;
  uint32_t next_;
  uint32_t chunk_table_ = 0;
  uint32_t controller_ = 0;
};

}  // namespace qr::testkit
