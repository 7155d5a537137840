// Every allocating entry point of the frameworks on a heap that refuses every request: each gives
// its none answer (nothing made, a 0, the record left as it was), and nothing is written through
// the 0 the heap answered (the kit checks the lowest guest page after every test).
#include "game/agents/agent_body.h"
#include "game/agents/head_tracking.h"
#include "game/agents/motion_block.h"
#include "game/agents/steering.h"
#include "game/agents/trajectory.h"
#include "game/animation/animation_data.h"
#include "game/animation/animation_player.h"
#include "game/animation/animation_records.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_node.h"
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/main_camera.h"
#include "game/core/containers.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_builder.h"
#include "game/libc/string.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/graphics_kinds.h"
#include "game/graphics/graphics_sections.h"
#include "game/graphics/lights.h"
#include "game/graphics/materials.h"
#include "game/graphics/resource_readers.h"
#include "game/core/virtual_call.h"
#include "game/graphics/scenery_resources.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/context_lists.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream.h"
#include "game/loading/stream_file.h"
#include "game/objects/attachment_node.h"
#include "game/objects/chunk_table.h"
#include "game/world/instance_collector.h"
#include "game/world/scenery_classes.h"
#include "game/objects/code_model.h"
#include "game/objects/instance_factory.h"
#include "game/objects/instance_nodes.h"
#include "game/objects/model_instances.h"
#include "game/objects/title_slots.h"
#include "game/agents/perception_set.h"
#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/render/shadows.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/linked_commands.h"
#include "game/render/model_node.h"
#include "game/render/renderer.h"
#include "game/script/commands/shadow_commands.h"
#include "game/script/script_events.h"
#include "game/loading/music_bank.h"
#include "game/sound/button_bindings.h"
#include "game/sound/game_pads.h"
#include "game/sound/music.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/physics/body_table.h"
#include "game/physics/spring_rig.h"
#include "game/script/script_events.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/objects/code_model_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/streaming/streaming_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/core/math/matrix.h"
#include "game/world/box_volume.h"
#include "game/world/sphere_volume.h"

namespace {

// The two slots the code models in NewWorld are shaped for. The install rows read the same slots
// back and expect null, so nothing run before those rows may install parameters in slot 3 or slot
// 5.
constexpr u32 kPickupSlot = 3;
constexpr u32 kProjectileSlot = 5;

// What the entry points are called with, all made while the heap still had room.
struct World {
  InstanceContext* context;
  // Rows pass the address of this field, not its value, because QueueEvent takes a pointer to the
  // record pointer.
  ReferenceRecord* event;
  ChunkManager* chunks;
  ChunkEntry* entry;
  GameResourceManager* factory;
  GameObject* object;
  LayoutInstance* record;
  LayoutTrigger* trigger;
  ChunkLoadingManager* loading;
  ChunkLoader* loader;
  // Copied while there is room: as the row "a string keeps what it had" shows, a copy made on the
  // full heap would leave an empty name, and QueueChunk would then be asked for the wrong chunk.
  GameString new_loader_name;
  qt::KitObjectNode* object_node;
  InstanceNodeType0* spatial_agent;
  ScriptCondition* box_above;  // Cond72_BoxAboveIsOverlapped
  CodeModel* pickup;
  CodeModel* projectile;
  // Can be null if the stream system did not start. The rows that need it test for that first, so
  // a missing service counts as a failure and not as a refusal.
  GameStreamService* service;
  StreamFile* stream;
  // Memory for the table and nothing more: NewWorld does not initialise it, the archive table's
  // row does.
  MemoryFileTable* files;
  InstanceContext* noise_source;
  InstanceContext* hearer;
  ChunkNodeLists* walked;  // class 3: first, refuses (taken off in its update), last
  qt::RecordingNode* walk[3];
  // Shared by the rows of Cmd27, Cmd44, Cmd23 and GetOrCreateBody. Each expects its field of the
  // agent still null, so a row that left a record behind would make a later one fail.
  BehaviourRunner* space_runner;  // its agent stores its own space (Cmd27)
  ScriptCommand* store_space;
  ScriptCommand* set_collisions;  // body mode 1 given: makes the agent's rigid-body record
  ScriptCommand* link_ref1;        // Cmd23 links the space runner's agent reference 1
  // Shared by the trajectory, Cmd577, AddPerception and CreateHeadTracking rows, in that order;
  // what one changes on the agent it has to put back for the next.
  BehaviourRunner* sticky_runner;  // its agent has no sticky record yet (Cmd577)
  ScriptCommand* become_sticky;
  GraphicsSectionItem* graphics;
  MaterialResource* material;
  Stream* material_item;  // one pass
  Sky* sky;
  Stream* sky_item;  // two meshes
  Skin* skin;
  Stream* skin_item;  // one part
  BlendSkin* blend_skin;
  Stream* blend_skin_item;  // one submodel
  Lod* lod;
  Stream* lod_item;  // one mesh
  ChunkLightController* lights;
  BinaryReader* lights_item;  // one point light
  PhysicsWorld* physics;
  SpringRig* rig;
  // Allocated but not initialised in NewWorld; its row has InitSpringPointList build it.
  SpringChain* chain;
};

// Sets the three values the install rows depend on and leaves the rest of the shape at its
// defaults.
qt::CodeModelShape SlotModel(u32 kind, u32 slot, u32 modes) {
  qt::CodeModelShape shape;
  shape.kind = kind;
  shape.slot = slot;
  shape.modes = modes;
  return shape;
}

// Builds everything the rows are called with, and has to finish before the heap is filled for the
// first time. The instance framework comes first, then the resource set that both the factory and
// the object use, and the chunk manager that the loaded chunk joins. Objects that a row constructs
// itself are only allocated here.
World NewWorld() {
  qt::InitInstanceFramework();
  World w{};
  GameResourcesPrototype* set = qt::NewResourceSet();
  w.chunks = qt::NewChunkManager();
  qt::NewLoadedChunk("zone", w.chunks, &w.entry);
  w.factory = qt::NewKitFactory(set);
  w.object = qt::GameObjectSpec(0x21).Type(0).Model(1).Register(set);
  w.record = GuestPointer<LayoutInstance>(qt::NewLayoutRecord(0x21));
  w.context = qt::NewContext(nullptr);
  w.physics = qt::NewPhysicsWorld();
  // Made with room, so that the AddPoint and InitSpringPointList rows have a working rig body to
  // be refused on. The row for this same call builds a second rig on the stack, where the arrays
  // are refused.
  w.rig = FUN_00190a18(static_cast<SpringRig*>(MemoryAllocate(sizeof(SpringRig))), 10, nullptr);
  w.chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
  w.event = qt::NewTestEvent(1u << 13);
  w.trigger = InitTrigger(static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger))));
  w.loading = qt::NewStreamingManager(5);
  w.loader = qt::NewLoader(w.loading, "room", 0);
  w.new_loader_name = qt::KitName("elsewhere");
  w.object_node = qt::NewObjectNode(1);
  w.pickup = qt::NewCodeModel(SlotModel(kPickupCodeModel, kPickupSlot, kPickupModes));
  w.projectile = qt::NewCodeModel(SlotModel(kProjectileCodeModel, kProjectileSlot, kProjectileModes));
  (void)InitStreamSystem(9);
  w.service = TheGameStreamService();
  // The check keeps a service that failed to start from being used here; the OpenArchive row then
  // finds a null stream and fails with its label.
  w.stream = w.service != nullptr ? OpenStreamFile(w.service, 0, 0, 0) : nullptr;
  w.files = static_cast<MemoryFileTable*>(MemoryAllocate(sizeof(MemoryFileTable)));
  ChunkData* chunk = qt::NewTestChunk();
  w.noise_source = qt::NewContext(chunk, qt::NewRecordingNode(1));
  w.hearer = qt::NewContext(chunk, qt::NewRecordingNode(1));
  // Two units from the origin, where the MakeNoise row makes its noise with a reach of 5: the
  // hearer is near enough to be told, so an empty message list there comes from the refused
  // message.
  const Vector4 near{2.0f, 0.0f, 0.0f, 1.0f};
  w.hearer->place->MoveTo(&near);
  qt::SortIntoChunk(chunk, w.hearer);
  qt::SortIntoChunk(chunk, w.noise_source);
  // Has to match the class given to both recording nodes above: bit 1 stands for class 1. With
  // another bit the query would pass the hearer over, and the MakeNoise row would prove nothing.
  qr::guest::SceneryWorld() = 1u << 1;  // the noise query's kind mask: node class 1
  InitTitleNodeClassOrder();
  w.walked = qt::NewTestChunk()->node_lists;
  // The body runs with i = 2, 1, 0, and a node added later stands before the earlier ones, so the
  // list reads walk[0], walk[1], walk[2]. Testing before the decrement keeps the unsigned index
  // from wrapping inside the body.
  for (u32 i = 3; i-- > 0;) {
    w.walk[i] = qt::NewRecordingNode(3, i);
    AddNode(w.walked, &w.walk[i]->base);
  }
  // The middle node answers 0 to its update, which asks for it to be taken off. With a neighbour
  // on each side, the row can check both that the list is joined again and that the walk goes on.
  w.walk[1]->update_answer = 0;
  w.space_runner = qt::AgentRunner(qt::NewBehaviourAgent(), 0);
  w.store_space = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 27, kBuildCommand));
  *GuestPointer<u32>(GuestAddress(w.store_space) + 12) = 0xFFFF;  // the agent's own place
  w.set_collisions = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 44, kBuildCommand));
  *GuestPointer<u32>(GuestAddress(w.set_collisions) + 32) = (1u << 8) | 1u;
  // Gives the runner's agent a reference 1 for Cmd23 to link. The hearer is a context of its own,
  // not the agent's owner.
  reinterpret_cast<InstanceNodeType0*>(w.space_runner->agent)->agent_ref1 = w.hearer;
  w.link_ref1 = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 23, kBuildCommand));
  *GuestPointer<u32>(GuestAddress(w.link_ref1) + 12) = 1;
  w.sticky_runner = qt::AgentRunner(qt::NewBehaviourAgent(), 0);
  w.become_sticky = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 577, kBuildCommand));
  // Zeroes bytes 12 to 27 of the command, the four words after its first three, so that it runs on
  // known values.
  memset(reinterpret_cast<u8*>(w.become_sticky) + 12, 0, 16);
  w.graphics = InitGraphicsItem(static_cast<GraphicsSectionItem*>(MemoryAllocate(sizeof(GraphicsSectionItem))));
  w.material = Platform::Graphics::NewMaterial(1);
  // Static, like the item tables below, because the streams over them are read by the rows, after
  // this function has returned. Six words are given and the other 34 are zero.
  static const u32 kMaterialItem[40] = {0, 0, 2, 0, 1, 5};
  w.material_item = qt::StreamOverWords(kMaterialItem);
  w.sky = Platform::Graphics::NewSky(1);
  static const u32 kSkyItem[] = {0, 2, 7, 8};
  w.sky_item = qt::StreamOverWords(kSkyItem);
  // The spatial agent in the world with an instance resting on top: the box above is overlapped
  // wherever a hull is built.
  ChunkData* spatial_chunk = qt::NewTestChunk();
  // This agent stands at the origin and the second one at y = 1 in the same chunk. Both have to be
  // placed in the world, since the condition looks for an instance above and not for a node in a
  // list.
  w.spatial_agent = qt::NewSpatialAgent(spatial_chunk, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
  qt::PlaceWorldInstance(spatial_chunk, qt::Instance(w.spatial_agent), qt::kGameStartVisibilityKinds);
  qt::PlaceWorldInstance(spatial_chunk,
                         qt::Instance(qt::NewSpatialAgent(spatial_chunk, Vector4{0.0f, 1.0f, 0.0f, 1.0f})),
                         qt::kGameStartVisibilityKinds);
  w.box_above = GuestPointer<ScriptCondition>(BuildScriptCondition(nullptr, 72, kBuildCondition));
  w.skin = Platform::Graphics::NewSkin(1);
  static const u32 kSkinItem[] = {1, 0x21, 4, 3, 0x11};
  w.skin_item = qt::StreamOverWords(kSkinItem);
  w.blend_skin = Platform::Graphics::NewBlendSkin(1);
  static const u32 kBlendSkinItem[] = {1, 0, 1, 0x31, 0, 0, 0, 0, 0};
  w.blend_skin_item = qt::StreamOverWords(kBlendSkinItem);
  w.lod = Platform::Graphics::NewLod(1);
  static const u32 kLodItem[] = {0x1001, 1, 0, 0xFFFFFFFF, 1, 2, 3, 0, 0x501};
  w.lod_item = qt::StreamOverWords(kLodItem);
  w.lights = CreateChunkLightController(
      static_cast<ChunkLightController*>(MemoryAllocate(sizeof(ChunkLightController))), 0);
  // 1044 + 74 = 1118 bytes, zero but for the count. The size has to fit the count exactly, because
  // the row expects no byte left after the read: a count of 2 would need 74 bytes more.
  static u8 lights_item[1044 + 74] = {};  // the block's head, then one point light
  lights_item[1036] = 1;                   // the point count
  w.lights_item = qt::ReaderOver(lights_item, sizeof lights_item);
  return w;
}

// Asks about type 0 up to the last one and stops at the first that was made. It takes a plain
// function pointer, so the lambda passed in cannot capture and has to reach its entry point with
// the type alone.
bool EveryType(bool (*none)(u32 type)) {
  for (u32 type = 0; type < kInstanceTypeCount; ++type) {
    if (!none(type)) return false;
  }
  return true;
}

// One entry point and its check. The function answers true when the entry point gave its none
// answer; on false the label is what the test reports. As a plain function pointer it can hold no
// state of its own, so all that is shared between rows goes through the World.
struct Row {
  const char* label;
  bool (*none_answer)(World& w);
};

// The rows run from top to bottom on one World, so a row sees what earlier ones left. Several
// expect w.context to have no nodes and no pending messages, and a new row that adds either must
// use another context or undo it. Records a row needs for itself are locals or statics, since the
// heap can give none.
const Row kRows[] = {
    {"QueueEvent drops the message",
     [](World& w) {
       QueueEvent(w.context, &w.event);
       return w.context->pending_messages == nullptr;
     }},
    {"AddRecordReference makes no record",
     [](World& w) {
       ReferenceRecord* record = nullptr;
       // Checks both ways out: the returned pointer and the caller's holder, which has to stay
       // null as well.
       return AddRecordReference(&record, w.context) == nullptr && record == nullptr;
     }},
    {"PushReference appends nothing to an array with no room",
     [](World& w) {
       // Room for 4 is asked for and the capacity stays 0. The push is tried only after that is
       // confirmed, and has to answer 0 and leave the count alone, or a reader of the array would
       // follow an entry that has no storage.
       ReferenceArray array;
       InitReferenceArray(&array, 4, 4);
       ReferenceRecord* holder = nullptr;
       return array.capacity == 0 && PushReference(&array, &holder) == 0 && array.count == 0;
     }},
    {"NewTriggerEvent makes none",
     [](World& w) { return NewTriggerEvent(1, w.context, 1u << 13) == nullptr; }},
    {"CameraNode::EnteredOrStayed makes no caller and links nothing",
     [](World& w) {
       // The node lives in static memory, so it exists in full and the refusal falls on the caller
       // it would make when entered.
       alignas(16) static u8 memory[kCameraNodeBytes];
       auto* node = reinterpret_cast<CameraNode*>(InitCameraNode(memory, nullptr, w.trigger));
       CameraNodeEnteredOrStayed(node, w.context);
       return node->camera_caller == 0 && w.context->pending_messages == nullptr;
     }},
    {"ReadMainCamera keeps no subtype",
     [](World&) {
       // 115 + 28 = 143 bytes. The subtype ids take bytes 106 to 113; everything after them stays
       // zero from the static initialisation.
       alignas(16) static u8 bytes[115 + 28];
       for (u32 i = 0; i < 106; ++i) bytes[i] = 0;
       const u32 ids[2] = {kCameraPointId, kNoSubtypeId};
       // Copied as bytes because offset 106 is not a multiple of 4, so the ids cannot be stored
       // there as aligned words.
       __builtin_memcpy(bytes + 106, ids, 8);
       alignas(16) static BinaryReader reader;
       alignas(16) static MainCamera record;
       const bool read = ReadMainCamera(&record, AsStream(CreateBinReader(&reader, bytes, sizeof bytes, 1, 1)));
       // One id asks for a subtype and the other for none, so a single refusal is enough to make
       // the whole read answer false. Both fields must be 0 then, so that no one calls through a
       // subtype that was not made.
       return !read && record.look_subtype == 0 && record.position_subtype == 0;
     }},
    {"NewCreationHelper makes none of any type",
     [](World&) { return EveryType([](u32 type) { return NewCreationHelper(type) == nullptr; }); }},
    {"NewInstanceHolder makes none of any type",
     [](World&) { return EveryType([](u32 type) { return NewInstanceHolder(type, nullptr) == nullptr; }); }},
    {"GetNodeBasedOnInstanceType makes no node",
     [](World& w) {
       return GetNodeBasedOnInstanceType(w.factory, w.entry, w.record, w.context, nullptr) == nullptr &&
              w.context->nodes.classes == 0;
     }},
    {"CreateObjectNode makes no type-0 node",
     [](World& w) { return CreateObjectNode(w.factory, w.entry, w.object, w.context) == nullptr; }},
    {"AttachmentsOf makes and registers none",
     [](World& w) { return AttachmentsOf(w.context) == nullptr && w.context->nodes.classes == 0; }},
    {"AddBoxShadow adds no shadow",
     [](World& w) {
       AddBoxShadow(w.context, 1);
       return w.context->nodes.classes == 0;
     }},
    {"Cmd187_SetShadow makes no shadow node",
     [](World& w) {
       // The handler is called directly, not through the command's class table, so seven zero
       // words will do as the command, and the agent needs no more than its owner.
       u32 command[7] = {};
       GameNode agent{};
       agent.owner = w.context;
       Cmd187_SetShadow_ExecuteOn(reinterpret_cast<ScriptCommand*>(command), &agent);
       return w.context->nodes.classes == 0;
     }},
    {"ChunkShadows::Construct makes a table that takes no entry",
     [](World&) {
       // Four entries are asked for. Both halves have to be 0 along with the capacity, so that Add
       // sees a full table and answers null instead of writing to an entry.
       ChunkShadows table;
       ChunkShadows::Construct(&table, 4);
       return table.capacity == 0 && table.halves[0] == 0 && table.halves[1] == 0 &&
              ChunkShadows::Add(&table, 0, 0, 0, 0, 1, 1, 1) == nullptr;
     }},
    {"MakePhysics makes no body",
     [](World& w) { return MakePhysics(&w.object_node->base) == nullptr && w.object_node->motion_body == 0; }},
    {"FUN_00290880 makes no body and hands out no slot",
     [](World& w) { return FUN_00290880(w.physics, w.context, 1) == nullptr && w.physics->live == 0; }},
    {"ConstructPhysicsWorld makes a world of no slots",
     [](World&) {
       // The local is not cleared first, so the constructor itself has to write the empty values.
       // With no slots the search answers -1, which a caller can tell from slot 0.
       PhysicsWorld world;
       ConstructPhysicsWorld(&world);
       return world.slots == 0 && world.table == nullptr && NextFreeSlot(&world) == -1;
     }},
    {"AddPoint adds no point",
     [](World& w) {
       const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
       return AddPoint(&w.rig->body, &at) == nullptr && w.rig->body.point_count == 0;
     }},
    {"InitSpringPointList builds a chain of no points",
     [](World& w) {
       // Two points are asked for. The count and both ends have to agree on an empty chain,
       // because a walk may start from any of the three.
       InitSpringPointList(w.chain, 2, &w.rig->body);
       return w.chain->count == 0 && w.chain->first == nullptr && w.chain->last == nullptr;
     }},
    {"FUN_00190a18 makes a rig of empty arrays",
     [](World&) {
       SpringRig rig;
       FUN_00190a18(&rig, 10, nullptr);
       return rig.body.points == nullptr && rig.body.point_capacity == 0 && rig.body.chains == nullptr;
     }},
    {"SetInstanceOGI_ shows the model without an animator",
     [](World&) {
       // The joints start at byte 16 of the block, with 16 zero bytes before them, and the block
       // is sized for the two joints that joint_count states.
       alignas(16) static u8 joints[16 + 2 * sizeof(OgiJoint)] = {};
       Ogi ogi{};
       InitOGI(&ogi);
       ogi.joint_count = 2;
       ogi.joints = GuestAddress(joints) + 16;
       // Joint 0 gets a parent number that neither joint has, while joint 1 keeps the zero and so
       // hangs from joint 0.
       OgiJoints(&ogi)[0].parent = 255;
       ModelNode node{};
       InitOgiNode(&node);
       SetInstanceOGI_(&node.base, GuestAddress(&ogi), 4, 4);
       // A partial result is the right one here: the model is set although its animator was
       // refused.
       return node.model == GuestAddress(&ogi) && node.animator == 0;
     }},
    {"ApplyAnimationRequest adds no player",
     [](World&) {
       Animation a{};
       InitAnimation(&a);
       // The shifts bind tighter than the ors, so this puts 30 at bit 2 and 15 at bit 18 beside
       // the joints flag.
       a.descriptor = kAnimationJoints | 30u << 2 | 15u << 18;
       AnimationRequest r;
       InitAnimationRequest(&r, GuestAddress(&a), 1.0f);
       JointAnimationList list{};
       ApplyAnimationRequest(&list, true, &r, false);
       return list.joints == 0;
     }},
    {"CreateModelInstance makes no instance",
     [](World&) { return CreateModelInstance(nullptr, 1, nullptr) == nullptr; }},
    {"MakeModelItem makes no record and no model node",
     [](World&) {
       return MakeModelItem(nullptr, 5127) == 0 && MakeModelItem(nullptr, 5890) == 0 &&
              MakeModelItem(nullptr, 5150) == 0;
     }},
    {"CreateChunkEntry makes no entry",
     [](World& w) {
       // Taken before the call because the manager already holds the chunk "zone"; the count has
       // to stay the same, not be zero.
       const u16 count = w.chunks->base.count;
       return CreateChunkEntry(&w.chunks->base, "new", nullptr, 0, nullptr) == nullptr &&
              w.chunks->base.count == count;
     }},
    {"CreateChunkLoader makes no loader",
     [](World& w) {
       // The refused loader must not become the focus either, so the focus is compared with what
       // it was before the call.
       ChunkLoader* focus = w.loading->focus_loader;
       return QueueChunk(w.loading, &w.new_loader_name, 0) == nullptr && w.loading->focus_loader == focus;
     }},
    {"StartLoadingSM2 does not start",
     [](World& w) { return StartLoadingSM2(w.loader->sm2, 0, 0) == 0 && w.loader->sm2->item == nullptr; }},
    {"MakeBaseTriggerNode makes no node",
     [](World& w) { return MakeBaseTriggerNode(nullptr, w.entry, w.trigger, nullptr) == nullptr; }},
    {"InstallPickupSlot leaves the slot as it was",
     [](World& w) {
       InstallPickupSlot(w.pickup);
       return PickupSlotParams(kPickupSlot) == nullptr;
     }},
    {"InstallProjectileSlot leaves the slot as it was",
     [](World& w) {
       InstallProjectileSlot(w.projectile);
       return ProjectileSlotParams(kProjectileSlot) == nullptr;
     }},
    {"the archive table's arrays are not made",
     [](World& w) {
       // The table asks for 64 entries and gets no arrays. The lookups after it show that it can
       // still be used: a search finds nothing, and a load answers 0 without counting a used
       // entry.
       InitMemoryFileTable(w.files, 64);
       GameString name{};
       const u32 record[2] = {0, 16};
       return w.files->names == 0 && w.files->names_capacity == 0 && FindMemoryFile(w.files, "A") == nullptr &&
              LoadFileIntoMemory(w.files, record, &name) == 0 && w.files->used == 0 && w.files->entries == 0;
     }},
    {"OpenArchive leaves the stream without an archive",
     [](World& w) {
       // A stream that never opened would be read through null below; it counts as a failure
       // instead.
       if (w.stream == nullptr) return false;
       FileStreamOpenArchive(w.stream, "ARC", 0, nullptr);
       return w.stream->archive_state == kArchivePlain && w.stream->archive_table == nullptr;
     }},
    {"StartStreamService makes no service",
     [](World& w) {
       // The service from NewWorld is still running. The second start has to answer -1 and leave
       // that one in place, since later rows open streams on it.
       const bool refused = InitStreamSystem(9) == -1 && TheGameStreamService() == w.service;
       return refused;
     }},
    {"OpenStreamFile opens nothing",
     [](World& w) { return w.service != nullptr && OpenStreamFile(w.service, 0, 0, 0) == nullptr; }},
    {"CreateMusic makes no sound system",
     [](World&) {
       const u32 before = qr::guest::SoundSystem();
       CreateMusic();
       return qr::guest::SoundSystem() == before;
     }},
    {"CreateMusicBuffers leaves the player unbound",
     [](World& w) {
       // The player and the header are static and so keep their values between runs; both are set
       // afresh before the call.
       static MusicPlayer player;
       static u32 header[2];
       player = MusicPlayer{};
       header[0] = 0;
       header[1] = 0x800;
       const MusicBank bank = {GuestAddress(header), -1};
       CreateMusicBuffers(&player, &bank);
       // The service check makes sure that the unbound player comes from refused buffers and not
       // from there being no service. Both streams have to be 0: a player with one of the two
       // would be half bound.
       return w.service != nullptr && player.stream == 0 && player.stream2 == 0 &&
              MusicStateOf(&player) == kMusicUnbound;
     }},
    {"AddSectionToLoadQueue queues nothing",
     [](World&) { return AddSectionToLoadQueue(nullptr, 0) == nullptr; }},
    {"InitReadersStorage makes no storage",
     [](World&) { return InitReadersStorage(1) == nullptr; }},
    {"MakeNoise posts nothing",
     [](World& w) {
       const Vector4 at = {0.0f, 0.0f, 0.0f, 1.0f};
       MakeNoise(w.noise_source, &at, 5.0f, 1.0f);
       return w.hearer->pending_messages == nullptr;
     }},
    {"BoxVolume::Clone makes no copy",
     [](World&) {
       // No constructor runs for this box, so its method table is set by hand; the sphere in the
       // next row is constructed.
       BoxVolume box{};
       box.base.table = qr::guest::kBoxVolumeMethods;
       return BoxVolumeClone(&box) == nullptr;
     }},
    {"SphereVolume::TransformedCopy makes no copy",
     [](World&) {
       SphereVolume sphere;
       const Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
       SphereVolumeConstruct(&sphere, &centre, 1.0f);
       Matrix4x4 m;
       InitIdentityMatrix(&m);
       return SphereVolumeTransformedCopy(&sphere, &m) == nullptr;
     }},
    {"a node its walk cannot defer is taken off at once, the walk going on",
     [](World& w) {
       // Three nodes are walked and the middle one asks to go, so 2 stay. The last node's single
       // update shows that the walk went on past the removal, and walk[0] now links straight to
       // walk[2]. The row changes the list, so it holds for one run per World.
       const s32 stayed = UpdateChunkNodes(w.walked, nullptr, nullptr, ~0u);
       return stayed == 2 && w.walk[1]->unlisted == 1 && w.walk[2]->updates == 1 &&
              w.walk[0]->base.next == &w.walk[2]->base && w.walked->updating == 255;
     }},
    {"a growable list gets no room",
     [](World&) {
       // Room for 8 is asked for. The append has to be refused by the capacity of 0, leaving the
       // count at 0 so that nothing reads an element.
       GrowableList list;
       InitGrowableList(&list, 8, 8);
       return list.capacity == 0 && !AppendToGrowableList(&list, 7) && list.count == 0;
     }},
    {"GetGraphicsSectionReader makes no reader",
     [](World& w) {
       ItemRecord entry{0x100, 40, 0};
       u32 size = 40;
       return GetGraphicsSectionReader(w.graphics, 0, &entry, &size) == nullptr;
     }},
    {"ReadMaterial makes no material",
     [](World& w) {
       // The resource itself was made in NewWorld, so the refusal falls on what the read adds to
       // it. The stream moves on as it is read, so it serves this one row; the same goes for the
       // reader rows below.
       Platform::Graphics::ReadMaterial(w.material, w.material_item);
       return w.material->material == nullptr;
     }},
    {"ReadSky keeps no meshes",
     [](World& w) {
       Platform::Graphics::ReadSky(w.sky, w.sky_item);
       // The item states two meshes, yet the count has to end at 0 together with the array: a
       // count of 2 over address 0 would send every later walk through the lowest page.
       return w.sky->mesh_count == 0 && w.sky->meshes == 0;
     }},
    {"ReadSkin keeps no parts",
     [](World& w) {
       Platform::Graphics::ReadSkin(w.skin, w.skin_item);
       return w.skin->part_count == 0 && w.skin->node_ids == 0;
     }},
    {"ReadBlendSkin keeps no submodels",
     [](World& w) {
       Platform::Graphics::ReadBlendSkin(w.blend_skin, w.blend_skin_item);
       return w.blend_skin->part_count == 0 && w.blend_skin->sets == 0;
     }},
    {"ReadLod keeps no meshes",
     [](World& w) {
       Platform::Graphics::ReadLod(w.lod, w.lod_item);
       return w.lod->mesh_count == 0 && w.lod->meshes == 0;
     }},
    {"ReadSceneryLights makes no lights and reads past them",
     [](World& w) {
       // All 1118 bytes have to be consumed even though no light is kept; otherwise whatever is
       // read next from the same stream would start inside the light's 74 bytes.
       ReadSceneryLights(GuestAddress(w.lights), w.lights_item);
       return w.lights->point == 0 && w.lights->point_count == 0 &&
              StreamBytesLeft(AsStream(w.lights_item)) == 0;
     }},
    {"MakeSceneryItem makes no scenery object",
     [](World&) {
       const u32 types[] = {0x1600, 0x1605, 0x160A, 0x160F, 0x1611, 0x1612, 0x1616};
       for (u32 t : types) {
         // The first type that was made ends the row, so one object among the seven is enough to
         // fail it.
         if (MakeSceneryItem(nullptr, t) != 0) return false;
       }
       return true;
     }},
    {"InstanceCollectorConstruct makes a collector that holds nothing",
     [](World&) {
       InstanceCollector c;
       InstanceCollectorConstruct(&c, 0, 0, 0);
       // The answer is kept before the collector is destroyed, and the destroy runs whatever the
       // answer was. This also shows that a collector without pools can be destroyed.
       const bool none = c.instance_pools == nullptr && c.cell_pools == nullptr &&
                         CollectCellInstances(&c, ~0u) == 0;
       InstanceCollectorDestroy(&c, 2);
       return none;
     }},
    {"MakeSkidMaterial and MakeParticleMaterial make none",
     [](World&) {
       Material given{};
       return Platform::Graphics::MakeSkidMaterial(0) == nullptr &&
              Platform::Graphics::MakeParticleMaterial(&given) == nullptr && given.shader_count == 0;
     }},
    {"a string keeps what it had",
     [](World&) {
       // The string starts empty, so keeping what it had means no text and a length of 0. A length
       // of 4 with no text would let a reader run over address 0.
       GameString s{};
       CopyToString(&s, "text");
       return s.text == 0 && s.length == 0;
     }},
    {"Cmd27_StoreCurrentSpace keeps no linked place",
     [](World& w) {
       TimeClock clock{};
       ExecutionState state{};
       // The command is run through its class table, so the handler that its own table names is
       // the one tested. The zeroed clock and state live on the stack, where the full heap does
       // not matter.
       CallClassTableAt(w.store_space, ScriptCommand::kTableWord, kCommandExecuteSlot, &clock,
                        w.space_runner, &state);
       return reinterpret_cast<InstanceNodeType0*>(w.space_runner->agent)->saved_place == nullptr;
     }},
    {"Cmd44_SetCollisions makes no rigid-body record",
     [](World& w) {
       TimeClock clock{};
       ExecutionState state{};
       CallClassTableAt(w.set_collisions, ScriptCommand::kTableWord, kCommandExecuteSlot, &clock,
                        w.space_runner, &state);
       return reinterpret_cast<InstanceNodeType0*>(w.space_runner->agent)->rigid_body == nullptr;
     }},
    {"Cmd23_NowRotateJoint makes no attachment node",
     [](World& w) {
       TimeClock clock{};
       ExecutionState state{};
       // The command needs the agent's reference 1, set in NewWorld; without it there might be
       // nothing to link, and the missing node would not show a refusal.
       CallClassTableAt(w.link_ref1, ScriptCommand::kTableWord, kCommandExecuteSlot, &clock,
                        w.space_runner, &state);
       return AttachmentsOfContext(w.space_runner->agent->owner) == nullptr;
     }},
    {"GetOrCreateBody makes no record",
     [](World& w) {
       auto* agent = reinterpret_cast<InstanceNodeType0*>(w.space_runner->agent);
       // The field is checked as well as the answer. It is still null when this row starts because
       // the Cmd44 row, on the same agent, was refused its record too.
       return GetOrCreateBody(agent) == nullptr && agent->rigid_body == nullptr;
     }},
    {"ObjectNodeFollowMotionBlock and FollowOwnMotionBlock make no trajectory",
     [](World& w) {
       auto* agent = reinterpret_cast<InstanceNodeType0*>(w.sticky_runner->agent);
       static MotionBlock block{};
       TimeClock clock{};
       // The agent already has a trajectory, which would hide the case. It is taken off so that
       // both functions have to make one, and put back at the end so that it is not lost to the
       // agent.
       Trajectory* kept = agent->trajectory;
       agent->trajectory = nullptr;
       ObjectNodeFollowMotionBlock(agent, &block, &clock);
       const bool none = agent->trajectory == nullptr;
       agent->queued_motion = GuestAddress(&block);
       FollowOwnMotionBlock(agent);
       // Has to be cleared again: the Cmd577 row runs next on this agent and takes a queued motion
       // of 0 as proof that nothing was marked.
       agent->queued_motion = 0;
       const bool still_none = agent->trajectory == nullptr;
       agent->trajectory = kept;
       return none && still_none;
     }},
    {"Cmd577_BecomeSticky makes no sticky record and marks nothing",
     [](World& w) {
       TimeClock clock{};
       ExecutionState state{};
       CallClassTableAt(w.become_sticky, ScriptCommand::kTableWord, kCommandExecuteSlot, &clock,
                        w.sticky_runner, &state);
       auto* agent = reinterpret_cast<InstanceNodeType0*>(w.sticky_runner->agent);
       // Besides the record, the command would mark the owner; bit 0x8000 has to stay clear, or
       // the owner would count as sticky with no record behind it.
       return agent->queued_motion == 0 && (agent->prototype.base.owner->flags & 0x8000u) == 0;
     }},
    {"AddPerception makes no perception set",
     [](World& w) {
       auto* agent = reinterpret_cast<InstanceNodeType0*>(w.sticky_runner->agent);
       static const u32 kDescriptor = 1;
       AddPerception(agent, &kDescriptor);
       return agent->perception_set == 0;
     }},
    {"CreateHeadTracking makes no tracker",
     [](World& w) {
       auto* agent = reinterpret_cast<InstanceNodeType0*>(w.sticky_runner->agent);
       static const HeadTrackingSettings kSettings{};
       TimeClock clock{};
       CreateHeadTracking(agent, &kSettings, &clock);
       return agent->hearing == nullptr;
     }},
    {"Cond72_BoxAboveIsOverlapped gets no hull and answers 0 under an instance on top",
     [](World& w) {
       s32 now = 0;
       const f32 v = CallClassTableAt(w.box_above, kConditionTableWord, kConditionCheckSlot,
                                      &w.spatial_agent->prototype.base, nullptr, &now);
       // NewWorld put an instance one unit above this agent, so with a hull the condition would
       // find it. The 0 therefore comes from the refused hull, and comparing floats exactly is
       // fine for it.
       return v == 0.0f;
     }},
    {"a growable reader gets no block",
     [](World&) {
       BinaryReader reader;
       MemoryStream_ConstructAllocated(&reader, 256, 1, 64);
       return reader.start == 0 && reader.size == 0;
     }},
    {"QueueText queues nothing",
     [](World&) {
       Renderer r{};
       return QueueText(&r, "menu", 0.5f, 0.5f) == nullptr && r.texts.count == 0;
     }},
    {"QueueShape and QueuePlacedShape queue nothing",
     [](World&) {
       Renderer r{};
       // A zero word is enough for the drawable, as its address is all that is passed on. The
       // calls give 0 and 1 as their last argument, and both list heads are checked to be still
       // empty.
       u32 drawable = 0;
       const Matrix4x4 m{};
       return QueueShape(&r, &drawable, 0) == nullptr &&
              QueuePlacedShape(&r, &m, &drawable, 1) == nullptr && r.heads[0] == nullptr &&
              r.heads[1] == nullptr;
     }},
    {"TextQueueConstruct has no array",
     [](World&) {
       TextQueue q;
       TextQueueConstruct(&q);
       return q.groups == nullptr && q.capacity == 0;
     }},
    {"CreateGamePadInfo makes and opens none",
     [](World&) {
       // Compared with the count before the call, because other calls may have opened pads
       // already. A pad opened with no record to hold it could not be closed again.
       const u32 opens = qt::Calls("orve_pads_open");
       return CreateGamePadInfo(0, 0) == nullptr && qt::Calls("orve_pads_open") == opens;
     }},
    {"GamePadController::Construct makes no pads",
     [](World&) {
       GamePadController c{};
       GamePadController::Construct(&c, 2);
       // The flags are checked with the pointers: a made bit set for a null pad would have later
       // code read through it.
       return c.pads[0] == nullptr && c.pads[1] == nullptr && (c.flags & kPadMadeBits) == 0;
     }},
    {"ButtonBindings::Construct makes tables of no entries",
     [](World&) {
       ButtonBindings b;
       ButtonBindings::Construct(&b, 2, 7);
       // Counts and pointers have to be empty together, so that a loop over either table ends
       // before its first entry.
       return b.digital == nullptr && b.analog == nullptr && b.digital_count == 0 && b.analog_count == 0;
     }},
};

}  // namespace

// Builds the World once, then runs the rows in table order on the same heap, filled anew for each.
QT_TEST(HeapFull, EveryEntryPointGivesItsNoneAnswer) {
  World w = NewWorld();
  for (const Row& row : kRows) {
    qt::FillHeap();  // again: what a refusal gave back makes room
    // Both sizes are tried because they fail for different reasons: a large request can be refused
    // while small gaps are left, and one byte would still fit there. Without this check a row
    // could be run against a heap that still has room.
    QT_ASSERT_TRUE(MemoryAllocate(1) == nullptr && MemoryAllocate(64 * 1024) == nullptr);
    if (!row.none_answer(w)) QT_FAIL(row.label);
  }
}
