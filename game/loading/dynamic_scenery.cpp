// Dynamic scenery: one instance per entry of the record the world reads from a chunk's SM2
// dynamic-scenery sub-section, each with the world's dynamic-scenery node and a movement node,
// placed at the default box's origin and registered with the holder's chunk.
#include "game/core/heap.h"
#include "game/core/checked_alloc.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/movement_node.h"
#include "game/loading/chunk_files.h"
#include "game/platform/imports.h"
#include "game/platform/say.h"
#include "game/world/chunk_scenery.h"
#include "game/world/chunk_world.h"

namespace {

// Bits 3, 4, 10 and 14 of a dynamic-scenery context's flags.
constexpr u32 kDynamicSceneryContextFlags = 0x4418u;
constexpr u32 kCollisionDynamic = 1u;  // bit 0 of the collision information's 64-bit flags

void AddNode(InstanceContext* context, GameNode* node) {
  AttachNodeToContext(&context->nodes, node);
  NodeAttachToContext(node, context);
}

}  // namespace

s32 LoadDynamicScenery(GraphicsSetHolder* holder, BinaryReader* reader) {
  ReadDynamicScenery(&holder->dynamic, reader);
  const u32 entries = holder->dynamic.parts;
  for (u32 i = 0; i < holder->dynamic.part_count && entries != 0; ++i) {
    const u32 entry = entries + i * sizeof(DynamicSceneryPart);
    GameNode* node = NewDynamicSceneryNode();
    auto* movement = QR_NEW(MovementNode, "LoadDynamicScenery");
    auto* context = node != nullptr && movement != nullptr
                        ? QR_NEW(InstanceContext, "LoadDynamicScenery")
                        : nullptr;
    if (context == nullptr) {
      // Without its node (or room) the entry makes no instance.
      if (node != nullptr) NodeDestroy(node, 3);
      if (movement != nullptr) MemoryDeallocate2_(movement);
      if (node != nullptr) Say("[quillrun] chunk files: no room for a dynamic-scenery instance\n");
      continue;
    }
    InitInstanceContext(context);
    const Vector4 identity{0.0f, 0.0f, 0.0f, 1.0f};
    const f32* origin = reinterpret_cast<const f32*>(qr::guest::DefaultBbox());
    const Vector4 position{origin[0], origin[1], origin[2], 1.0f};
    TurnInstanceTo(context, &identity);
    MoveInstanceTo(context, &position);
    context->flags |= kDynamicSceneryContextFlags;
    AddNode(context, node);
    DynamicSceneryNode_SetModel(node, entry);
    AddNode(context, &InitMovementNode(movement)->base);
    SetContextClockNumber(context, DynamicSceneryClockNumber());
    RotateAndTranslate(context->place);
    SetUpDynamicSceneryCollision(context,
                                 GuestPointer<const DynamicSceneryPart>(entry)->hull_count);
    context->collision.flags |= kCollisionDynamic;
    DoDynamicSceneryAnimation(node, 0.0f);
    if (holder->chunk != nullptr) ChunkData_AddInstance(holder->chunk, context);
  }
  return 1;
}
