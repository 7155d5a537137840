/*
 * Reads and changes a context's placement, and manages the emitters, removal and references of the
 * nodes that share these helpers. A place holds position, rotation and matrix together with flags
 * telling which was written last; the two getters refresh a stale value before handing out a
 * pointer, and the two movers go through them, then mark their own value newer and list the
 * context. A particle set is created by the first emitter added and its pointer is cleared on
 * destruction, so a null pointer stands for no set throughout.
 */
#include "game/objects/title_nodes.h"

#include "game/agents/particle_set.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/objects/pickup_node.h"
#include "game/instances/reference.h"
#include "game/objects/instance_nodes.h"
#include "game/script/state_choice.h"

namespace {
constexpr u32 kCharacterNodeClass = 12;
f32 Abs(f32 v) { return v < 0.0f ? -v : v; }
}  // namespace

Vector4* PlacePosition(ObjectPlace* place) {
  if ((place->flags & kPlaceTranslationNewer) != 0) FUN_0019ab68(place);
  return &place->position;
}

Vector4* PlaceRotation(ObjectPlace* place) {
  if ((place->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&place->rotation, &place->matrix);
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  return &place->rotation;
}

bool IsTinyStep(const Vector4* step) {
  return Abs(step->x) <= kSmallestStep && Abs(step->y) <= kSmallestStep &&
         Abs(step->z) <= kSmallestStep;
}

bool MoveContextBy(InstanceContext* context, const Vector4* step) {
  if (IsTinyStep(step)) return false;
  ObjectPlace* place = context->place;
  Vector4* p = PlacePosition(place);
  p->x += step->x;
  p->y += step->y;
  p->z += step->z;
  // The refreshed position already holds the matrix's translation, so that flag is cleared; left
  // set, the next PlacePosition would refresh again and lose the step.
  place->flags = (place->flags | kPlacePositionNewer) & ~kPlaceTranslationNewer;
  CreateContextRef(context);
  return true;
}

void TurnContextTo(InstanceContext* context, const Vector4* rotation) {
  ObjectPlace* place = context->place;
  Vector4* q = PlaceRotation(place);
  // Compares exactly, without a tolerance: a quaternion and its negative are the same rotation but
  // still count as a change.
  if (q->x == rotation->x && q->y == rotation->y && q->z == rotation->z && q->w == rotation->w)
    return;
  *q = *rotation;
  place->flags = (place->flags | kPlaceRotationNewer) & ~kPlaceMatrixNewer;
  CreateContextRef(context);
}

f32 FrameSeconds(const TimeClock* clock) {
  // Despite its name, the factor turns clock ticks into seconds.
  return static_cast<f32>(clock->delta) * qr::guest::TimeToTicks();
}
f32 SecondsSince(const TimeClock* clock, s32 stamp) {
  return static_cast<f32>(clock->time - stamp) * qr::guest::TimeToTicks();
}

u32 AddNodeEmitter(ParticleSet** set, u32 emitter) {
  if (*set == nullptr) {
    void* memory = QR_ALLOCATE(kParticleSetBytes, "AddNodeEmitter");
    if (memory == nullptr) return kParticleSetFull;  // no set: as a full one
    *set = InitParticleSet(memory);
  }
  return AddParticleEmitter(*set, emitter);
}

void UpdateNodeEmitters(ParticleSet* set, GameNode* node, TimeClock* clock) {
  if (set != nullptr) UpdateParticleSet(set, node, clock);
}

void DestroyNodeEmitters(ParticleSet** set) {
  if (*set == nullptr) return;
  DestroyParticleSet(*set, 3);
  *set = nullptr;
}

bool ChunkTransferUnderway() { return qr::guest::ChunkTransferFlag() != 0; }

InstanceContext* PlayerContext() {
  return static_cast<InstanceContext*>(
      HolderTarget(reinterpret_cast<ReferenceRecord* const*>(&qr::guest::PlayerContextRef())));
}

PlayableCharacterContext* CharacterOf(InstanceContext* context) {
  if (context == nullptr) return nullptr;
  auto* node = reinterpret_cast<InstanceNode*>(GetGameNode_(&context->nodes, kCharacterNodeClass));
  return node != nullptr ? reinterpret_cast<PlayableCharacterContext*>(node->context) : nullptr;
}

void RemoveTitleNode(InstanceNodePrototype* node) {
  node->base.activity_allowance = 0;
  CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kRemovalHook);
  // The owner is tested only after the hook has run, so a hook that clears it leaves nothing to
  // deactivate.
  if (node->base.owner != nullptr) CallDeactivate(node->base.owner);
}

void RunModeList(const ScriptPack* list, GameNode* node) {
  if (list != nullptr) ExecuteGameObjectAppendCommands(list, node);
}

void PointHolderAt(ReferenceRecord** holder, InstanceContext* context) {
  // Holding the same context already leaves the count untouched; otherwise the old reference is
  // dropped before the new one is taken.
  if (HolderTarget(holder) == context) return;
  RemoveReference(holder);
  *holder = context != nullptr ? AddReference(context) : nullptr;
}
