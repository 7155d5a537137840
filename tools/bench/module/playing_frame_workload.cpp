// Frames of play on the title disc's level, run inside a game module: 60 a call (a second of
// play), each the base game context's begin, update and end of a frame on a running game.
//
// What a frame holds: the run state settled, the frame clock stepped (fixed steps of 1/60 s, so
// both builds see the same times), the homeless contexts and messages seen to, the chunks' update
// over the title chunk (shown and focused) with its instances, the physics world's step and the
// end of the frame. The title chunk is the disc's level: its resource file is made here with the
// fixtures' writers (title_level_file.cpp) and read by the game's own load queue, RM2 record and
// section readers, as the chunk loader's RM2 side reads it (the object and script readers and
// factories, the instance sections' factory, the world's collision reader, the surface table).
// So the chunk holds the room's static collision (the floor and four walls, ten triangles) and
// the floor's surface; the crate, an object node whose behaviour's collision set-up gave it a
// sphere body, which the set-up's frames let fall onto the floor, where it rests: every frame the
// node's movement step pushes the body down and the world's step runs the sphere's pass against
// the floor's triangles; the bell, an object node with a behaviour runner, whose ring script ran
// once at its start and ended, and the trigger volume that would tell it to ring again; the hero,
// a playable character standing on the floor with its parts, player slot, button bindings and
// follow camera, its full frame run every frame; and the placed camera. The hero's look (the
// disc's optional skeleton, animations and parts' graphics) is not part of the disc's level.
//
// What it leaves out, and why. No disc file: the host's stream service has no disc here (the
// whole frame's has one, without the level's file), so the file is put into reader storage 0's
// read-ahead cache, which holds a file's bytes from its start and serves every read of a file
// smaller than itself; no read reaches the host. Not run by the update alone: the title's own
// hooks of the context (the game controller's Playing step: the flow, the HUD), the renderer
// controller, the pads' update, the sound update and the present, which need the host's renderer,
// pads and sound; so no stick moves the hero (it stands), nothing is drawn and the bell's
// commands find no sound system. Nor does the whole frame draw a model: the level's scenery cell
// has no meshes and its objects no look. The file leaves out the bell's sound (its bank goes to the host's audio
// service) and the crate's wait for Playing, which is the flow's (title_level_file.h).
//
// The levels that grow: the same level with more physics bodies (balls beside the crate, half of
// the bodies resting, half kept moving) and agents (walkers on a route network), one frame a call
// (title_level_file.h). Each level is a game of its own.
//
// The whole frame (`whole_frame_<bodies>_<agents>`): the same level run as the main loop runs a
// Playing frame, for level_frame_bench. The title's game context with its class table (its hooks:
// the game controller's frame, the flow's Playing step and the HUD's update, the renderer
// controller's scenes, the particles, the decals and the HUD's draw), then the render step (the
// sound update, the controller's end of frame, the renderers' overlays and the present) over the
// host's renderer front; the renderer controller made by the renderer's start, the main renderer's
// view looking through the level's placed camera; player 1's pad read, and a disc in the host's
// drive (the caller's), so that play does not pause. Its renderers, controller and HUD are the
// module's globals, so a module holds one such level (of one size); module_native_bench, whose
// module and native image hold every size, compares the update alone.
//
// Each level's game keeps its own globals (clocks, physics world, resource set, factory, chunk
// table and manager, script table, stream service and reader storages, surface count, run state,
// kind masks, the agents' throttle, the chunk list) and the class-table entries the levels fill:
// they are put in place for its call and the other levels' and workloads' put back after.
#include "game/agents/node_update.h"
#include "game/camera/camera_subtypes.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/object_place.h"
#include "game/core/run_state.h"
#include "game/core/virtual_call.h"
#include "game/flow/flow_states.h"
#include "game/flow/frame_steps.h"
#include "game/flow/game_context.h"
#include "game/flow/main_loop.h"
#include "game/guest_map.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_builder.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/reader_storage.h"
#include "game/loading/resource_set.h"
#include "game/loading/stream.h"
#include "game/loading/stream_file.h"
#include "game/objects/chunk_table.h"
#include "game/objects/instance_factory.h"
#include "game/objects/object_resources.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/physics/rigid_body.h"
#include "game/platform/module.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/render/render_step.h"
#include "game/render/render_target.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"
#include "game/render/renderer_services.h"
#include "game/sound/game_pads.h"
#include "game/script/key_path.h"
#include "game/script/route_graph.h"
#include "game/script/script_factories.h"
#include "game/script/script_records.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_scenery.h"
#include "game/world/chunk_sm2.h"
#include "game/world/collision_data.h"
#include "tools/bench/module/playing_frame_workload.h"
#include "tools/bench/module/title_level_file.h"

// The ports the title disc's data image names in the class tables the level calls (docs/title-
// disc.md, "Class tables"), reached through their registrations at those retail addresses.
extern "C" const QrRetailPort qr_port_0x0023C7B0, qr_port_0x0023D750, qr_port_0x0022FD38,
    qr_port_0x0023C818, qr_port_0x0023EB88, qr_port_0x0023D970, qr_port_0x0023DA70,
    qr_port_0x0023DB68, qr_port_0x0023DBE8, qr_port_0x001925C0, qr_port_0x00292238,
    qr_port_0x0028E140, qr_port_0x0028EFD8, qr_port_0x00292AE0, qr_port_0x002924C0,
    qr_port_0x002346B8;

namespace {

constexpr s32 kFieldRate = 60;
constexpr u32 kFramesACall = 60;    // a second of play: a frame alone is too short to time well
constexpr u32 kSettleFrames = 240;  // the set-up's play: the bodies fall, land and come to rest
constexpr s32 kStreamChannels = 9;
constexpr s32 kHeldFile = 0x7FFF;  // the held file's id: no host file
constexpr u32 kShadowCasters = 100;
constexpr u32 kCharacterNodeClass = 12;

constexpr u32 kObjectNodeKind = 1;
// The guest words each level's game keeps apart from the other levels' and the other workloads'
// (WordsOf).
constexpr u32 kWordCount = 27;
// A moving ball goes round a circle of about 0.5 at 1.5 units a second: its velocity turns a
// 128th of a turn every frame (16-bit angle units), each ball a quarter of a turn on from the last.
constexpr f32 kBallSpeed = 1.5f;
constexpr s32 kTurnAFrame = 512, kTurnABall = 16384;

struct Frame {
  GameContextPrototype* context;
  GameContext* game;  // the title's context of a whole frame's level, else null
  u8* controller;     // its game controller
  GameClockController* clock;
  PhysicsWorld* world;
  ChunkData* chunk;
};

// One game on its own level: its frame's records, its guest words while the others run, its
// moving bodies and its walkers.
struct Level {
  title_level::Population population;
  Frame frame;
  u32 words[kWordCount];
  u32 frames;  // frames played since its set-up
  u32 moving_count;
  DynamicBody* moving[title_level::kMostBodies];
  u32 walker_count;
  Agent* walkers[title_level::kMostAgents];
};

// The title level as it is (the playing frame workload), then the grown levels: every pair of 10,
// 50 and 200 bodies with 1, 10 and 50 agents but 200 with 10. The game heap's 963 pages of small
// items do not hold all nine: a level takes 62-80 of them with 10 or 50 bodies and about 200 with
// 200 bodies, and eight leave about 90 free.
struct Size {
  u32 bodies, agents;
};
constexpr Size kSizes[] = {{1, 0},   {10, 1},  {10, 10}, {10, 50}, {50, 1},
                           {50, 10}, {50, 50}, {200, 1}, {200, 50}};
constexpr u32 kLevels = sizeof(kSizes) / sizeof(kSizes[0]);
Level g_levels[kLevels];
Level* g_level;  // the level whose words are in place, or null

// The title's hooks of the context, which this workload does not run (the game controller's).
void NoHook(GameContextPrototype*, u32) {}
ClassEntry g_context_table[8];

// The class-table entries the disc's data image gives and the level calls: the object node's and
// the sized body's (the crate's sphere), each the port of the disc's retail address.
struct Borrowed {
  u32 table;
  u32 slot;
  const QrRetailPort* port;
};
const Borrowed kEntries[] = {
    {qr::guest::kInstanceNodeType0Methods, 35, &qr_port_0x0023C7B0},
    {qr::guest::kInstanceNodeType0Methods, 20, &qr_port_0x0023C7B0},
    {qr::guest::kInstanceNodeType0Methods, 21, &qr_port_0x0023C7B0},
    {qr::guest::kInstanceNodeType0Methods, 13, &qr_port_0x0023C7B0},
    {qr::guest::kInstanceNodeType0Methods, 3, &qr_port_0x0023D750},
    {qr::guest::kInstanceNodeType0Methods, 7, &qr_port_0x0022FD38},
    {qr::guest::kInstanceNodeType0Methods, 19, &qr_port_0x002346B8},
    {qr::guest::kInstanceNodeType0Methods, 15, &qr_port_0x0023C818},
    {qr::guest::kInstanceNodeType0Methods, 18, &qr_port_0x0023EB88},
    {qr::guest::kInstanceNodeType0Methods, 28, &qr_port_0x0023D970},
    {qr::guest::kInstanceNodeType0Methods, 29, &qr_port_0x0023DA70},
    {qr::guest::kInstanceNodeType0Methods, 30, &qr_port_0x0023DB68},
    {qr::guest::kInstanceNodeType0Methods, 31, &qr_port_0x0023DBE8},
    {qr::guest::kInstanceNodeType0Methods, 22, &qr_port_0x0023C7B0},
    {qr::guest::kInstanceNodeType0Methods, 42, &qr_port_0x0023C7B0},
    {qr::guest::kInstanceNodeType0Methods, 44, &qr_port_0x0023C7B0},
    {qr::guest::kSphereBodyMethods, 8, &qr_port_0x001925C0},
    {qr::guest::kSphereBodyMethods, 6, &qr_port_0x0023C7B0},
    {qr::guest::kSphereBodyMethods, 7, &qr_port_0x0023C7B0},
    {qr::guest::kSphereBodyMethods, 9, &qr_port_0x00292238},
    {qr::guest::kSphereBodyMethods, 13, &qr_port_0x0028E140},
    {qr::guest::kSphereBodyMethods, 12, &qr_port_0x0028EFD8},
    {qr::guest::kSphereBodyMethods, 14, &qr_port_0x00292AE0},
    {qr::guest::kSphereBodyMethods, 15, &qr_port_0x002924C0},
};
constexpr u32 kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);
ClassEntry g_entries[kEntryCount];  // the workload's while the others run, theirs while it runs

template <typename T>
u32* Word(T& value) {
  static_assert(sizeof(T) == 4);
  return reinterpret_cast<u32*>(&value);
}

// The throttle's near bound and band width share one word (two u16).
void WordsOf(u32* (&words)[kWordCount]) {
  namespace g = qr::guest;
  // clang-format off
  u32* const all[kWordCount] = {
      Word(g::GameClockController()), Word(g::PhysicsWorld()), Word(g::GameResourcesObjectPointer()),
      Word(g::GameResourcesManager()), Word(g::ScriptTable()), Word(g::ChunkManagerForLoading()),
      Word(g::ContextSlotTable()), Word(g::MiniBigBoi()), Word(g::StreamService()),
      Word(g::GameReadersStorages()[0]), Word(g::GameReadersStorages()[1]),
      Word(g::StoredCollisionSurfaces()), Word(g::TimeToTicks()), Word(g::TicksToTime()),
      Word(g::GameState()), Word(game_clock::FixedStepFlag()), Word(g::CurrentScriptCall()),
      Word(g::SightKindMask()), Word(g::KindMask30A120()), Word(g::VisibilityKindMask()),
      Word(g::BodyPlacementKindMask()), Word(GetChunkListData_()->head),
      Word(GetChunkListData_()->focus), Word(g::ChunkManager()),
      Word(g::ChunkManagerForConditions()), GuestPointer<u32>(GuestAddress(&g::ActivityBias())),
      Word(g::ActivityScale())};
  // clang-format on
  for (u32 i = 0; i < kWordCount; ++i) words[i] = all[i];
}

// Puts the level's words in place and keeps the others', or back.
void ExchangeWords(Level* level) {
  u32* words[kWordCount];
  WordsOf(words);
  for (u32 i = 0; i < kWordCount; ++i) {
    const u32 kept = *words[i];
    *words[i] = level->words[i];
    level->words[i] = kept;
  }
}

// Puts the levels' class-table entries in place and keeps the other workloads', or back.
void ExchangeEntries() {
  for (u32 i = 0; i < kEntryCount; ++i) {
    ClassEntry* entry = GuestPointer<ClassEntry>(kEntries[i].table + 8 * kEntries[i].slot);
    const ClassEntry kept = *entry;
    *entry = g_entries[i];
    g_entries[i] = kept;
  }
}

void Enter(Level* level) {
  ExchangeEntries();
  ExchangeWords(level);
  g_level = level;
}

// The route graph keeps the address of the request it searched last, a local of the walker's
// route command on the stack of the side that ran it: cleared, so that both sides leave the same
// memory (the graph reads it only while it searches).
void Leave() {
  if (auto* graph = GuestPointer<RouteGraph>(qr::guest::MiniBigBoi())) graph->request = 0;
  ExchangeWords(g_level);
  ExchangeEntries();
  g_level = nullptr;
}

// The frame clock as the game makes it at start-up, but for the host's clock start: the workload
// steps it in fixed steps instead of from the host's clock.
GameClockController* FrameClock() {
  auto* c = static_cast<GameClockController*>(MemoryAllocate(sizeof(GameClockController)));
  if (c == nullptr) __builtin_trap();
  *c = GameClockController{};
  FUN_00191e48(c->clocks);
  c->field_rate = kFieldRate;
  game_clock::GlobalClock().delta = 0;
  ResetClockSpeeds();
  c->allowance = 78;
  c->ticks_per_second = 576000;
  c->tick_shift = 6;
  qr::guest::TicksToTime() = __builtin_bit_cast(f32, 0x460CA000u);  // 9,000 clock units a second
  qr::guest::TimeToTicks() = __builtin_bit_cast(f32, 0x38E90453u);
  game_clock::GlobalClock().flags = kClockRunning | kClockRestart;
  game_clock::GlobalClock().time = 0;
  TimeClocksStart(c->clocks);
  return c;
}

// What the game context's construction and start make that the level's loading and frames use:
// the resource set and the instance factory over it, the chunk manager (the chunk table the
// loaders bind chunks in), the builders of the script factories and the camera subtypes, the
// script globals, the node kinds' step order, the kind masks and the physics world.
void StartGame(GameResourceManager** factory_made, GameResourcesPrototype** set_made) {
  auto* set = static_cast<GameResourcesPrototype*>(MemoryAllocate(sizeof(GameResourcesPrototype)));
  auto* factory = static_cast<GameResourceManager*>(MemoryAllocate(sizeof(GameResourceManager)));
  auto* chunks = static_cast<ChunkManager*>(MemoryAllocate(sizeof(ChunkManager)));
  auto* world = static_cast<PhysicsWorld*>(MemoryAllocate(sizeof(PhysicsWorld)));
  if (set == nullptr || factory == nullptr || chunks == nullptr || world == nullptr)
    __builtin_trap();
  InitializeAllGameResources(set);
  ConstructGameFactory(factory, set);
  *factory_made = factory;
  *set_made = set;
  // The builder list is the module's one: the first level's set-up fills it for every level.
  static bool built = false;
  if (!built &&
      (!RegisterScriptFactoryBuilders(GetObjectBuilderList()) || !RegisterCameraSubtypeBuilder())) {
    __builtin_trap();
  }
  built = true;
  InitSomeUnkownGlobals();
  InitTitleNodeClassOrder();
  // The agents' throttle as the static set-up leaves it (a band width of 0 would keep every node
  // that is not run once from its full update: behaviours would run on their first frame only).
  FUN_00240bc8();
  qr::guest::SightKindMask() = 0x252000;
  qr::guest::KindMask30A120() = 0x9000;
  qr::guest::VisibilityKindMask() = 0x5A010;
  qr::guest::BodyPlacementKindMask() = 0x52000;
  qr::guest::PathPointLinkedBit() = 32;
  ConstructChunkManager(chunks, GuestAddress(factory), 0, 0);
  qr::guest::ChunkManager() = GuestAddress(chunks);
  qr::guest::ChunkManagerForConditions() = GuestAddress(chunks);
  g_level->frame.world = ConstructPhysicsWorld(world);
  qr::guest::PhysicsWorld() = GuestAddress(g_level->frame.world);
}

// The file held in the stream's cache as the current file from its start (false when the stream
// has no cache that holds it); LetGo empties the cache and closes the file again.
bool HoldFile(StreamFile* f, const char* name, const u8* bytes, u32 size) {
  if (f == nullptr || f->cache == nullptr || size >= f->cache_size) return false;
  memcpy(GuestPointer<u8>(f->cache->start), bytes, size);
  StreamReturnToBeg(AsStream(f->cache));
  f->cache_base = 0;
  f->start_offset = 0;
  f->file_size = size;
  f->file_id = kHeldFile;
  CopyToString(&f->file_name, name);
  f->flags |= kStreamCacheValid;
  return true;
}

void LetGo(StreamFile* f) {
  f->file_id = -1;
  f->file_size = 0;
  CopyToString(&f->file_name, "Nothing");
  InvalidateStreamCache(f);
}

// The title chunk's RM2 side as the chunk loader's starts and finishes it: the chunk bound to its
// entry with its instance lists, shadow casters and collision record, the RM2 record read whole
// from the file, the object resources of the ids it listed, the record destroyed.
void LoadTitleResources(ChunkData* chunk, const title_level::Population& population) {
  auto* file = static_cast<u8*>(MemoryAllocate(title_level::kMostFileBytes));
  auto* scratch = static_cast<u8*>(MemoryAllocate(title_level::kMostSectionBytes));
  if (file == nullptr || scratch == nullptr) __builtin_trap();
  const u32 size =
      title_level::WriteTitleResources(file, title_level::kMostFileBytes, scratch, population);
  InitStreamSystem(kStreamChannels);  // the host has no disc: the service stays without one
  ReaderStorage* storage = InitReadersStorage(0);
  if (size == 0 || storage == nullptr || !HoldFile(storage->stream, "title.rm2", file, size)) {
    __builtin_trap();
  }
  MemoryDeallocate_(scratch);
  MemoryDeallocate_(file);
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManagerForLoading());
  ChunkEntry* entry = GetChunkMeta(table, "title", chunk);
  auto* ids = static_cast<ObjectIdList*>(MemoryAllocate(4 + 2 * kMostChunkObjectIds));
  auto* item = static_cast<RM2_Item*>(MemoryAllocate(sizeof(RM2_Item)));
  if (entry == nullptr || ids == nullptr || item == nullptr) __builtin_trap();
  chunk->rm2_count += 1;
  ChunkDataInstances(chunk);
  ChunkShadowsOf(chunk, kShadowCasters);
  ChunkDataCollision(chunk);
  ids->count = 0;
  entry->object_ids = ids;
  CreateRM2(item, entry);
  AddSectionToLoadQueue(&item->base, 0);
  LoadQueuedSectionsIntoMemory_();
  LetGo(storage->stream);
  LoadObjectResourcesOfList(table->resources, entry->object_ids);
  DestroyRM2(item, 3);
}

void SetUpTitleChunk() {
  auto* chunk = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  if (chunk == nullptr) __builtin_trap();
  ChunkList* list = GetChunkListData_();
  g_level->frame.chunk = CreateChunkData(chunk, list, "title");
  static u8 scenery[256];
  const u32 scenery_size = title_level::WriteTitleScenery(scenery, sizeof scenery);
  if (scenery_size == 0) __builtin_trap();
  static BinaryReader reader;
  ReadScenery(g_level->frame.chunk, CreateBinReader(&reader, scenery, scenery_size, 0, 1));
  if (g_level->frame.chunk->scenery == 0) __builtin_trap();
  g_level->frame.chunk->flags =
      (g_level->frame.chunk->flags & ~kChunkStateMask) | (kChunkShown << kChunkStateShift);
  ChunkListAdd(list, g_level->frame.chunk);
  AssignChunkData(&list->focus, g_level->frame.chunk);
  LoadTitleResources(g_level->frame.chunk, g_level->population);
}

void RunFrames(u32 frames) {
  if (GameContext* game = g_level->frame.game) {
    // The main loop's frame: begin, the update slot, end, then the render step.
    for (u32 i = 0; i < frames; ++i) {
      GameContextPrototype::BeginFrame(&game->base, 0);
      CallClassTableAt(game, offsetof(GameContextPrototype, table), context_slot::kUpdate, 0u);
      GameContextPrototype::EndFrame(&game->base, 0);
      MainRender(game, false);
    }
    return;
  }
  for (u32 i = 0; i < frames; ++i) {
    GameContextPrototype::BeginFrame(g_level->frame.context, 0);
    GameContextPrototype::UpdatePrototype(g_level->frame.context, 0);
    GameContextPrototype::EndFrame(g_level->frame.context, 0);
  }
}

// A body stands on the floor when its centre is its owner's collision radius above it.
bool OnFloor(const DynamicBody* body) {
  const auto* node =
      reinterpret_cast<const Agent*>(GetGameNode_(&body->owner->nodes, kObjectNodeKind));
  if (node == nullptr) return false;
  const f32 off = body->rigid.body_to_world.m[13] - node->radius;
  return off < 0.01f && off > -0.01f;
}

// After the set-up's play every body of the level lies on the floor, the crate among them; the
// moving ones are the balls placed left of the room's middle (x below -1), which this picks.
bool BodiesRest(Level* level) {
  const PhysicsWorld* world = level->frame.world;
  if (world->live != static_cast<s32>(level->population.bodies)) return false;
  level->moving_count = 0;
  for (s32 i = 0; i < world->slots; ++i) {
    DynamicBody* body = world->table[i];
    if (body == nullptr) continue;
    if (!OnFloor(body)) return false;
    if (body->rigid.body_to_world.m[12] < -1.0f) level->moving[level->moving_count++] = body;
  }
  return level->moving_count == title_level::MovingBalls(level->population) ||
         level->population.bodies == 1;
}

// The walkers: the chunk's object nodes with a planned route, every one of them on its way.
bool WalkersWalk(Level* level) {
  level->walker_count = 0;
  const ChunkNodeLists* lists = level->frame.chunk->node_lists;
  for (u32 c = 0; lists != nullptr && c < kNodeClassCount; ++c) {
    for (GameNode* n = lists->classes[c]; n != nullptr; n = n->next) {
      if (n->owner == nullptr || GetGameNode_(&n->owner->nodes, kObjectNodeKind) != n) continue;
      auto* agent = reinterpret_cast<Agent*>(n);
      if (agent->key_path == nullptr || agent->key_path->route == nullptr) continue;
      if (level->walker_count == title_level::kMostAgents) return false;
      level->walkers[level->walker_count++] = agent;
    }
  }
  return level->walker_count == level->population.agents;
}

// The place of the chunk's one character (node class 12), the hero; null without exactly one.
const Vector4* HeroPlace() {
  const ChunkNodeLists* lists = g_level->frame.chunk->node_lists;
  const GameNode* character = lists != nullptr ? lists->classes[kCharacterNodeClass] : nullptr;
  if (character == nullptr || character->next != nullptr || character->owner == nullptr) return nullptr;
  return &character->owner->place->position;
}

// The bits of the hero's place's coordinate `axis` (1 y, else z); 0 without the one hero.
u32 HeroPlaceBits(u32 axis) {
  const Vector4* at = HeroPlace();
  return at == nullptr ? 0 : __builtin_bit_cast(u32, axis == 1 ? at->y : at->z);
}

// The hero stands where it was placed.
bool HeroStands() {
  const Vector4* at = HeroPlace();
  if (at == nullptr) return false;
  const f32 dy = at->y - title_level::kHeroStart[1], dz = at->z - title_level::kHeroStart[2];
  return dy < 0.01f && dy > -0.01f && dz < 0.01f && dz > -0.01f;
}

// Every moving ball's velocity along the floor for the coming frame (its fall kept).
void KeepBallsMoving() {
  Level* level = g_level;
  for (u32 i = 0; i < level->moving_count; ++i) {
    RigidBody* body = &level->moving[i]->rigid;
    f32 turn[2];
    SinCos16(static_cast<s32>((level->frames * kTurnAFrame + i * kTurnABall) & 0xFFFFu), turn);
    const Vector4 v{kBallSpeed * turn[1], body->velocity.y, kBallSpeed * turn[0], 1.0f};
    SetLinearVelocity(body, &v);
  }
}

void Play(u32 frames) {
  for (u32 i = 0; i < frames; ++i) {
    KeepBallsMoving();
    RunFrames(1);
    g_level->frames += 1;
  }
}

// A zeroed block of the game heap (traps when the heap refuses).
void* Zeroed(u32 bytes) {
  void* block = MemoryAllocate(bytes);
  if (block == nullptr) __builtin_trap();
  memset(block, 0, bytes);
  return block;
}

// The title's game context of a whole frame's level, made as the game's start makes it (the
// module's static initialisers first, the context constructed with the title's class table).
GameContext* WholeFrameContext() {
  RunStaticInitialisers();
  auto* game = static_cast<GameContext*>(Zeroed(sizeof(GameContext)));
  GameContextConstructor(game);
  return game;
}

// What the game's start makes for a whole frame beside the level: the renderer controller
// through the renderer's start (the host's renderer front), the main renderer over the full
// screen, player 1's pad (read, so that play does not pause) and the game controller with its
// HUD over the level's chunk manager, factory and resource set. The flow is asked for Playing,
// which the first frame enters; the HUD's play layouts come up a quarter of a second later, as
// after a level's start.
void SetUpWholeFrame(Level* level, GameResourceManager* factory, GameResourcesPrototype* set) {
  auto* renderers = static_cast<GameRendererController*>(Zeroed(sizeof(GameRendererController)));
  InitRenderer_(renderers, 512, 448, false);
  qr::guest::GameRendererController() = GuestAddress(renderers);
  RenderTargetDescription target;
  RenderTargetDescription::Construct(&target, renderers);
  target.origin_x = target.origin_y = 0;
  target.width = target.screen_width = 512;
  target.height = target.screen_height = 448;
  Renderer* renderer = GameRendererController::MakeRenderer(renderers, &target);
  RenderTargetDescription::Destroy(&target, 2);
  if (renderer == nullptr) __builtin_trap();
  renderer->flags |= kRendererActive;
  qr::guest::MainRenderer() = GuestAddress(renderer);
  auto* pad = static_cast<GamePad*>(Zeroed(sizeof(GamePad)));
  pad->info = static_cast<GamePadInfo*>(Zeroed(sizeof(GamePadInfo)));
  pad->info->status |= kPadDataValid;
  auto* controller = static_cast<u8*>(Zeroed(game_controller::kControllerBytes));
  GameController_Construct(controller, GuestAddress(pad), 0, GuestAddress(renderer),
                           qr::guest::ChunkManager(), GuestAddress(factory), GuestAddress(set));
  const u32 address = GuestAddress(controller);
  qr::guest::GameContext() = address;
  qr::guest::GameController() = address;
  qr::guest::GameControllerCopy2() = address;
  qr::guest::GameControllerCopy3() = address;
  qr::guest::GameControllerCopy4() = address;
  level->frame.game->controller = address;
  level->frame.controller = controller;
  RequestFlowState(controller, game_state::kPlaying);
  ControllerField<s32>(controller, game_controller::kPlayingHudDelay) = FlowTicks(0.25f);
}

// The main renderer's view (the controller's) looks through the level's placed camera: the chunk's
// one instance with a lens node, held in a word of the heap as the view holds its camera.
void LookThroughPlacedCamera(Level* level) {
  const ChunkNodeLists* lists = level->frame.chunk->node_lists;
  GameNode* lens = lists != nullptr ? lists->classes[kCameraLensClass] : nullptr;
  if (lens == nullptr || lens->owner == nullptr) __builtin_trap();
  auto* holder = static_cast<InstanceContext**>(Zeroed(4));
  *holder = lens->owner;
  GuestPointer<Renderer>(qr::guest::MainRenderer())->view->camera = holder;
}

void SetUp(Level* level, const title_level::Population& population, bool whole) {
  for (u32 i = 0; i < kEntryCount; ++i) {
    g_entries[i].adjust = 0;
    g_entries[i].second = 0;
    g_entries[i].function = GuestAddress(reinterpret_cast<const void*>(kEntries[i].port->port));
  }
  level->population = population;
  Enter(level);
  const u32 hooks[] = {context_slot::kGameBeginFrame, context_slot::kGameUpdate,
                       context_slot::kGameEndFrame};
  for (u32 slot : hooks)
    FillClassSlot(ClassSlotFill{GuestAddress(g_context_table), slot, 0, ClassMethod(&NoHook)});
  if (whole) {
    level->frame.game = WholeFrameContext();
    level->frame.context = &level->frame.game->base;
  } else {
    auto* context =
        static_cast<GameContextPrototype*>(MemoryAllocate(sizeof(GameContextPrototype)));
    if (context == nullptr) __builtin_trap();
    GameContextPrototype::Construct(context);
    context->table = GuestAddress(g_context_table);
    level->frame.context = context;
  }
  level->frame.clock = FrameClock();
  qr::guest::GameClockController() = GuestAddress(level->frame.clock);
  GameResourceManager* factory = nullptr;
  GameResourcesPrototype* set = nullptr;
  StartGame(&factory, &set);
  if (whole) SetUpWholeFrame(level, factory, set);
  SetUpTitleChunk();
  if (whole) LookThroughPlacedCamera(level);
  qr::guest::GameState() = kRunRunning;
  game_clock::FixedStepFlag() = 1;
  RunFrames(kSettleFrames);
  // A level whose bodies did not come to rest, whose walkers have no route or whose hero is not
  // standing would leave frames without their work: it stops with a line saying which.
  const bool rest = BodiesRest(level), walk = WalkersWalk(level), stands = HeroStands();
  if (!rest || !walk || !stands) {
    auto line = SayLine();
    line.Text("[quillrun] playing frame workload: the level of ")
        .Decimal(population.bodies)
        .Text(" bodies and ")
        .Decimal(population.agents)
        .Text(" agents has ")
        .Decimal(static_cast<u32>(level->frame.world->live))
        .Text(rest ? " bodies at rest, " : " bodies, not all at rest, ")
        .Decimal(level->moving_count)
        .Text(" to move, ")
        .Decimal(level->walker_count)
        .Text(" walkers with a route, the hero ")
        .Text(stands ? "standing" : "not standing")
        .Text(" (bits of its place's y and z: ")
        .Hex(HeroPlaceBits(1))
        .Text(", ")
        .Hex(HeroPlaceBits(2))
        .Text("), run state ")
        .Decimal(qr::guest::GameState());
    // A whole frame's flow that left Playing (a pause for want of a disc or a pad, say).
    if (const u8* controller = level->frame.controller) {
      line.Text(", flow state ")
          .Decimal(GameFlowState(controller))
          .Text(", pause page ")
          .Decimal(StateField(controller, state_word::kPausePageShift, 0xFu));
    }
    line.Say();
    __builtin_trap();
  }
  Leave();
}

// The level of `bodies` and `agents` (the title level as it is for 1 and 0), set up by its first
// call.
Level* LevelOf(u32 bodies, u32 agents) {
  u32 index = kLevels;
  for (u32 i = 0; i < kLevels; ++i) {
    if (kSizes[i].bodies == bodies && kSizes[i].agents == agents) index = i;
  }
  if (index == kLevels) __builtin_trap();
  Level* level = &g_levels[index];
  if (level->frame.context == nullptr) SetUp(level, title_level::Population{bodies, agents}, false);
  return level;
}

// The whole frame's level: one a module (its renderers, controller and HUD are the module's
// globals), set up by its first call; any other size asked after it traps.
Level g_whole;
Level* WholeLevel(u32 bodies, u32 agents) {
  Level* level = &g_whole;
  if (level->frame.context == nullptr) {
    SetUp(level, title_level::Population{bodies, agents}, true);
  } else if (level->population.bodies != bodies || level->population.agents != agents) {
    __builtin_trap();
  }
  return level;
}

}  // namespace

QR_EXPORT("playing_frame") void PlayingFrameWorkload() {
  Enter(LevelOf(1, 0));
  Play(kFramesACall);
  Leave();
}

namespace playing_frame {

void LevelFrame(u32 bodies, u32 agents) {
  Enter(LevelOf(bodies, agents));
  Play(1);
  Leave();
}

u32 BodyPlaces(u32 bodies, u32 agents, Vector4* at, u32 capacity, u32* moving) {
  const Level* level = LevelOf(bodies, agents);
  const PhysicsWorld* world = level->frame.world;
  u32 n = 0;
  for (s32 i = 0; i < world->slots && n < capacity; ++i) {
    const DynamicBody* body = world->table[i];
    if (body == nullptr) continue;
    const f32* m = body->rigid.body_to_world.m;
    at[n++] = Vector4{m[12], m[13], m[14], 1.0f};
  }
  *moving = level->moving_count;
  return n;
}

u32 WalkerPlaces(u32 bodies, u32 agents, Vector4* at, u32 capacity) {
  const Level* level = LevelOf(bodies, agents);
  u32 n = 0;
  for (; n < level->walker_count && n < capacity; ++n) {
    at[n] = AgentContext(level->walkers[n])->place->position;
  }
  return n;
}

}  // namespace playing_frame

// A frame of the level of `bodies` and `agents` told for its test: the count of its bodies at rest
// through the frame (moved less than 0.01) in bits 0-7, of those moving (0.016 or more: a moving
// ball goes 0.025 a frame) in bits 8-15, of its walkers with a planned route in bits 16-23 and of
// those that walked (0.03 or more: a walker goes 0.067 a frame) in bits 24-31.
QR_EXPORT("level_census") u32 LevelCensus(u32 bodies, u32 agents) {
  constexpr u32 kMost = title_level::kMostBodies;
  static Vector4 before[kMost], after[kMost];
  static Vector4 walkers_before[title_level::kMostAgents], walkers_after[title_level::kMostAgents];
  u32 moving = 0;
  const u32 n = playing_frame::BodyPlaces(bodies, agents, before, kMost, &moving);
  const u32 w =
      playing_frame::WalkerPlaces(bodies, agents, walkers_before, title_level::kMostAgents);
  playing_frame::LevelFrame(bodies, agents);
  playing_frame::BodyPlaces(bodies, agents, after, kMost, &moving);
  playing_frame::WalkerPlaces(bodies, agents, walkers_after, title_level::kMostAgents);
  const auto moved = [](const Vector4& a, const Vector4& b) {
    const f32 dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
  };
  u32 resting = 0, going = 0, walked = 0;
  for (u32 i = 0; i < n; ++i) {
    const f32 d = moved(before[i], after[i]);
    if (d < 1e-4f) resting += 1;
    if (d >= 2.5e-4f) going += 1;
  }
  for (u32 i = 0; i < w; ++i) walked += moved(walkers_before[i], walkers_after[i]) >= 1e-3f ? 1 : 0;
  return resting | going << 8 | w << 16 | walked << 24;
}

// Where walker `i` of the level stands, for its test: x and z in hundredths, each a 16-bit signed
// number (z in the high half); 0x80008000 without such a walker.
QR_EXPORT("level_walker_place") u32 LevelWalkerPlace(u32 bodies, u32 agents, u32 i) {
  static Vector4 at[title_level::kMostAgents];
  const u32 n = playing_frame::WalkerPlaces(bodies, agents, at, title_level::kMostAgents);
  if (i >= n) return 0x80008000u;
  const auto hundredths = [](f32 v) {
    return static_cast<u32>(static_cast<s32>(v * 100.0f)) & 0xFFFFu;
  };
  return hundredths(at[i].x) | hundredths(at[i].z) << 16;
}

// One frame of each grown level.
#define QR_LEVEL_FRAME(bodies, agents)                                                  \
  QR_EXPORT("level_frame_" #bodies "_" #agents) void LevelFrame##bodies##x##agents() { \
    playing_frame::LevelFrame(bodies, agents);                                          \
  }
QR_LEVEL_FRAME(10, 1)
QR_LEVEL_FRAME(10, 10)
QR_LEVEL_FRAME(10, 50)
QR_LEVEL_FRAME(50, 1)
QR_LEVEL_FRAME(50, 10)
QR_LEVEL_FRAME(50, 50)
QR_LEVEL_FRAME(200, 1)
QR_LEVEL_FRAME(200, 50)

// One whole frame of the game thread on each level, for a module of its own (WholeLevel).
#define QR_WHOLE_FRAME(bodies, agents)                                                   \
  QR_EXPORT("whole_frame_" #bodies "_" #agents) void WholeFrame##bodies##x##agents() { \
    Enter(WholeLevel(bodies, agents));                                                  \
    Play(1);                                                                            \
    Leave();                                                                            \
  }
QR_WHOLE_FRAME(10, 1)
QR_WHOLE_FRAME(10, 10)
QR_WHOLE_FRAME(10, 50)
QR_WHOLE_FRAME(50, 1)
QR_WHOLE_FRAME(50, 10)
QR_WHOLE_FRAME(50, 50)
QR_WHOLE_FRAME(200, 1)
QR_WHOLE_FRAME(200, 10)
QR_WHOLE_FRAME(200, 50)

// The whole frame's level told for its test: the flow's state in bits 0-7, the count of the text
// groups in the main renderer's list (one a font that queued texts, which only the HUD's draw
// does here) from bit 8.
QR_EXPORT("whole_frame_census") u32 WholeFrameCensus() {
  const u8* controller = g_whole.frame.controller;
  if (controller == nullptr) return 0;
  const auto* renderer = GuestPointer<Renderer>(qr::guest::MainRenderer());
  return GameFlowState(controller) | static_cast<u32>(renderer->texts.count) << 8;
}
