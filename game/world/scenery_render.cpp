/*
 * Walks a tree of scenery cells under a view, drawing meshes on the spot while putting instances
 * into a shared list that is drawn afterwards. The list, its two indices and the deferred-cell
 * counts live in guest globals, so the order of calls matters: ResetInstanceDrawList, then the
 * tree walk and DrawDeferredInstances, both of which add to the list, then DrawQueuedInstances. A
 * view test yields 0 for outside, 1 for wholly inside and 2 for crossing, and that number decides
 * whether the contents below are skipped, taken untested or tested one by one. Each visit also
 * updates an instance's in-view bit and detail, whether or not it is listed.
 */
#include "game/world/scenery_render.h"

#include "game/animation/ogi_node.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/slot_table.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/chunk_view.h"
#include "game/world/dynamic_scenery_node.h"
#include "game/world/scenery_cell.h"
#include "game/world/scenery_meshes.h"

namespace {

constexpr u32 kInView = 0x200;
constexpr u32 kShown = 0x400;
constexpr u32 kAsleep = 0x1;
constexpr u32 kDetailMask = 0x00FFFFFFu;
// The node of this kind is read through two layouts here: RenderNodeDraw by the walk, for its
// flags and model, and ModelNode by DrawInstanceModel.
constexpr u32 kRenderNodeKind = 3;
constexpr u32 kItemNodeKind = 4;
constexpr u32 kChunkToCameraOffset = 144;  // ChunkData +144: the chunk into the camera chunk
// Byte offset into the light set, where DrawInstanceModel writes 16 bytes.
constexpr u32 kLightSetModelPosition = 1072;

RenderNodeDraw* RenderNode(InstanceContext* c) {
  return reinterpret_cast<RenderNodeDraw*>(GetGameNode_(&c->nodes, kRenderNodeKind));
}
const Matrix4x4* PlaceMatrix(const InstanceContext* c) { return &c->place->matrix; }
const BoundingBox* LocalBox(const InstanceContext* c) {
  return reinterpret_cast<const BoundingBox*>(c->collision.local_box);
}
bool Listable(u32 old_flags) { return (old_flags & kShown) != 0 && (old_flags & kAsleep) == 0; }
// Replaces the low 24 bits and keeps the top byte, which shares the word: a clock of 0x05000123
// with detail 0x40 becomes 0x05000040. A detail above 24 bits is cut off.
void SetDetail(InstanceContext* c, u32 detail) {
  c->distance_clock = (c->distance_clock & ~kDetailMask) | (detail & kDetailMask);
}

// Stores the instance in the early or late part; false when the parts have met (one line a frame).
bool List(InstanceContext* c, bool late) {
  s32& index = qr::guest::InstanceContextListIndex();
  s32& end = qr::guest::InstanceContextListEndIndex();
  // One slot is still free while index equals end, so the parts have met only once index passes
  // end. Filled from the front alone, the list ends at index 1024 and end 1023; from the back
  // alone, at 0 and -1. The other two tests keep both indices inside the array before either is
  // used.
  if (index > end || index < 0 || end >= s32(kDrawListSlots)) {
    static u32 said_frame = 0xFFFFFFFFu;
    if (said_frame != qr::guest::FrameCounter()) {
      said_frame = qr::guest::FrameCounter();
      Say("[quillrun] scenery: more than 1024 instances in view this frame; the rest are not "
          "drawn\n");
    }
    return false;
  }
  qr::guest::InstanceContextCache()[late ? end-- : index++] = GuestAddress(c);
  ++qr::guest::InstanceContextListCount();
  return true;
}

// The late-drawn instance: in view, detail 0, listed late when shown, awake and with a model.
u32 MarkLate(InstanceContext* c, const RenderNodeDraw* r) {
  // The flags from before this visit decide the listing. No box result is taken as a parameter, so
  // the culled walk marks and lists such an instance whatever its test gave.
  const u32 old = c->flags;
  c->flags = old | kInView;
  SetDetail(c, 0);
  if (!Listable(old) || r->model == 0) return 0;
  return List(c, true) ? 1 : 0;
}

u32 ItemMeshesDraw(InstanceContext* item, ChunkView* view, bool culled) {
  auto* node = reinterpret_cast<DynamicSceneryNode*>(GetGameNode_(&item->nodes, kItemNodeKind));
  if (node == nullptr) return 0;
  return culled ? DynamicSceneryNode::DrawCulled(node, view) : DynamicSceneryNode::Draw(node, view);
}

// The count mixes units: a cell with instances adds 1 however many there are, while meshes and
// items add what their draws return. Twelve instances, three drawn meshes and no items give 4.
u32 DrawCellContents(SceneryCell* cell, ChunkView* view, bool culled) {
  u32 n = 0;
  if (cell->instances != nullptr) {
    if (culled) {
      DrawCellInstancesCulled(&cell->instances, view);
    } else {
      DrawCellInstances(&cell->instances, view);
    }
    n = 1;
  }
  if (cell->meshes != nullptr) {
    n += culled ? SceneryMeshes::DrawCulled(cell->meshes, view)
                : SceneryMeshesDraw(cell->meshes, view);
  }
  for (InstanceContext* item = cell->items; item != nullptr; item = item->list_next) {
    n += ItemMeshesDraw(item, view, culled);
  }
  return n;
}

}  // namespace

void ResetInstanceDrawList() {
  // End starts at 1023 and index at 0, each naming the next slot its part will fill. Entries of
  // the last frame stay in the array, unreachable until overwritten.
  qr::guest::InstanceContextListEndIndex() = s32(kDrawListSlots - 1);
  qr::guest::InstanceContextListIndex() = 0;
  qr::guest::InstanceContextListCount() = 0;
  qr::guest::DeferredCellCount() = 0;
  qr::guest::DeferredCulledCellCount() = 0;
  qr::guest::DrawListWord() = 0;
}

u32 SceneryBaseDrawContents(SceneryCell* cell, ChunkView* view, u32) {
  return DrawCellContents(cell, view, false);
}
u32 SceneryBaseDrawContentsCulled(SceneryCell* cell, ChunkView* view, u32) {
  return DrawCellContents(cell, view, true);
}
u32 SceneryLeaf_DrawContents(SceneryCell* cell, ChunkView* view, u32 extra) {
  return SceneryBaseDrawContents(cell, view, extra);
}
u32 SceneryLeaf_DrawContentsCulled(SceneryCell* cell, ChunkView* view, u32 extra) {
  return SceneryBaseDrawContentsCulled(cell, view, extra);
}

u32 SceneryBaseRender(SceneryCell* cell, s32 mode, ChunkView* view, u32 extra) {
  // The plain draw is the default, used for mode 1 and for a test result of 1; a result of 2
  // switches to the culled slot. The call goes through the cell's own table, so each cell class
  // runs its own version.
  AnySlot<u32(ChunkView*, u32)> slot = cell_slot::kDrawContents;
  if (mode != 1) {
    // The cell's address doubles as its box's address, so the record has to begin with the box.
    ViewTestCell(view, reinterpret_cast<const BoundingBox*>(cell));
    const s32 m = ChunkViewCellResult(view);
    if (m == 0) return 0;
    if (m == 2) slot = cell_slot::kDrawContentsCulled;
  }
  return CallClassTableAt(cell, SceneryCell::kTableWord, slot, view, extra);
}

u32 SceneryTreeRender(SceneryTreeCell* node, s32 mode, ChunkView* view, u32 chunk) {
  SceneryCell* cell = &node->base;
  // Holds the mode handed to the children. A parent known to be wholly in view passes 1, which
  // spares the whole subtree its box tests; a crossing one passes 2, and each child tests itself.
  s32 m = 1;
  u32 count = 0;
  if (mode != 1) {
    ViewTestCell(view, reinterpret_cast<const BoundingBox*>(cell));
    m = ChunkViewCellResult(view);
    if (m == 0) return 0;
    // Once the node has been tested, its own contents are drawn culled for result 1 as well as 2;
    // the difference between the two shows only in the mode the children get.
    count = DrawCellContents(cell, view, true);
  } else {
    count = DrawCellContents(cell, view, false);
  }
  const u32 n = CellChildCount(cell);
  SceneryCell** children = CellChildren(cell);
  for (u32 i = 0; i < n; ++i) {
    if (children[i] == nullptr) continue;
    count +=
        CallClassTableAt(children[i], SceneryCell::kTableWord, cell_slot::kRender, m, view, chunk);
  }
  return count;
}

u32 DrawCellInstances(InstanceContext** head, ChunkView* view) {
  InstanceContext* c = *head;
  if (c == nullptr) return 0;
  // The loop runs one instance ahead: the first matrix is loaded here, and each pass loads the
  // next one before finishing its own.
  ViewLoadModel(view, PlaceMatrix(c));
  u32 count = 0;
  while (c != nullptr) {
    InstanceContext* next = c->list_next;
    ChunkViewDrawnModelResult(view);
    // Copied before the next matrix goes into the same view, so that the detail stays with the
    // instance it was worked out for.
    const u32 d = view->detail;
    if (next != nullptr) ViewLoadModel(view, PlaceMatrix(next));
    RenderNodeDraw* r = RenderNode(c);
    if (r != nullptr && (r->draw_flags & kDrawLate) != 0) {
      count += MarkLate(c, r);
    } else {
      const u32 old = c->flags;
      // The cell is taken as wholly in view, so the bit is set without a test, even for an
      // instance that is hidden, asleep or without a render node.
      c->flags = old | kInView;
      SetDetail(c, d);
      if (Listable(old) && r != nullptr && r->model != 0 && List(c, false)) ++count;
    }
    c = next;
  }
  return count;
}

u32 DrawCellInstancesCulled(InstanceContext** head, ChunkView* view) {
  InstanceContext* c = *head;
  if (c == nullptr) return 0;
  // Starts the first box test; as in the plain walk, every later one is started a pass early. The
  // result and detail of the current instance must therefore be fetched before the next test
  // begins.
  ChunkViewTestBoxOnVu0(view, LocalBox(c), PlaceMatrix(c));
  u32 count = 0;
  while (c != nullptr) {
    InstanceContext* next = c->list_next;
    const s32 f = ChunkViewInstanceResult(view);
    const u32 d = view->detail;
    if (next != nullptr) ChunkViewTestBoxOnVu0(view, LocalBox(next), PlaceMatrix(next));
    RenderNodeDraw* r = RenderNode(c);
    if (r != nullptr && (r->draw_flags & kDrawLate) != 0) {
      count += MarkLate(c, r);
    } else {
      const u32 old = c->flags;
      // The bit is cleared here as well as set, so an instance that has left the view loses its
      // mark.
      c->flags = f != 0 ? old | kInView : old & ~kInView;
      SetDetail(c, d);
      if (f != 0 && Listable(old)) {
        ++count;
        // A crossing instance (2) goes to the late part, a wholly visible one to the early part. A
        // full list does not lower the count, unlike in the plain walk.
        if (r != nullptr && r->model != 0) (void)List(c, f == 2);
      }
    }
    c = next;
  }
  return count;
}

void DrawDeferredInstances(ChunkView* view) {
  // The slots hold addresses of instance-list heads, not cells. A count above 256 is cut to the
  // array's size.
  const u32 plain = qr::guest::DeferredCellCount();
  for (u32 i = 0; i < plain && i < kDeferredCellSlots; ++i) {
    DrawCellInstances(GuestPointer<InstanceContext*>(qr::guest::DeferredCells()[i]), view);
  }
  const u32 culled = qr::guest::DeferredCulledCellCount();
  for (u32 i = 0; i < culled && i < kDeferredCellSlots; ++i) {
    DrawCellInstancesCulled(GuestPointer<InstanceContext*>(qr::guest::DeferredCulledCells()[i]),
                            view);
  }
  // Zeroed once drained, so a second call in the frame lists nothing twice.
  qr::guest::DeferredCellCount() = 0;
  qr::guest::DeferredCulledCellCount() = 0;
}

namespace {

bool OfKinds(const InstanceContext* c, u32 kinds) { return (c->nodes.classes & kinds) != 0; }

// The link is read after `take` returns, so `take` must not unlink the instance or change its
// list_next.
template <typename F>
void EachCellInstance(SceneryCell* cell, F take) {
  for (InstanceContext* c = cell->instances; c != nullptr; c = c->list_next) take(c);
  for (InstanceContext* c = cell->items; c != nullptr; c = c->list_next) take(c);
}

}  // namespace

void CollectCellInstancesAll(SceneryCell* cell, PoolSet* collector, u32 kinds) {
  EachCellInstance(cell, [&](InstanceContext* c) {
    if (OfKinds(c, kinds)) AddToPool(collector, 0, GuestAddress(c));
  });
}

void CollectCellInstancesInView(SceneryCell* cell, PoolSet* collector, u32 kinds, ChunkView* view) {
  EachCellInstance(cell, [&](InstanceContext* c) {
    if (!OfKinds(c, kinds)) return;
    // Has to come before the test, which reads the matrix inside this same place.
    RotateAndTranslate(c->place);
    ViewTestBoxAt(view, LocalBox(c), PlaceMatrix(c));
    if (view->result_copy != 0)
      AddToPool(collector, view->result_copy == 2 ? 1 : 0, GuestAddress(c));
  });
}

void DrawInstanceModel(InstanceContext* c, const Matrix4x4* chunk_matrix, u32 light_set, u32 flag) {
  const Matrix4x4 place = c->place->matrix;
  Matrix4x4 world;
  Platform::Math::MultiplyByParent(&place, chunk_matrix, &world);
  auto* node = reinterpret_cast<ModelNode*>(GetGameNode_(&c->nodes, kRenderNodeKind));
  if (node == nullptr) return;
  if (light_set != 0) {
    // Copies the last four values of the place matrix, the position within the chunk rather than
    // the one in `world`. The light set is shared by the chunk's instances, so this must be
    // written again before each draw.
    memcpy(GuestPointer<void>(light_set + kLightSetModelPosition), &c->place->matrix.m[12], 16);
  }
  // The node's own draw: lit at the chunk's matrix, posed by its animator or part by part.
  ModelNode::Draw(node, &world, chunk_matrix, light_set, flag, nullptr);
}

namespace {

// The matrix is unset until a chunk has been loaded. The null chunk guarantees that load, since
// DrawListed turns away instances without a chunk and the first one left always differs.
struct ChunkDrawState {
  ChunkData* chunk = nullptr;
  Matrix4x4 matrix;
  u32 light_set = 0;
};

void DrawListed(u32 slot, ChunkDrawState* state, u32 flag) {
  auto* c = GuestPointer<InstanceContext>(qr::guest::InstanceContextCache()[slot]);
  if (c == nullptr || c->chunk == nullptr) return;
  if (c->chunk != state->chunk) {
    state->chunk = c->chunk;
    qr::guest::DrawnChunk() = GuestAddress(c->chunk);
    // Copied once per run of instances from one chunk, so the chunk's matrix and light set must
    // not change while the list is being drawn.
    state->matrix = *GuestPointer<Matrix4x4>(GuestAddress(c->chunk) + kChunkToCameraOffset);
    state->light_set = c->chunk->light_controller;
  }
  DrawInstanceModel(c, &state->matrix, state->light_set, flag);
}

}  // namespace

void DrawQueuedInstances() {
  if (qr::guest::InstanceContextListCount() == 0) return;
  Platform::Graphics::UseHelperPrograms(1, true);
  ChunkDrawState state;
  const s32 early = qr::guest::InstanceContextListIndex();
  const s32 end = qr::guest::InstanceContextListEndIndex();
  // With three early and two late instances, index is 3 and end is 1021: slots 0, 1, 2 are drawn,
  // then 1023 and 1022. Neither index is changed, so the list stays filled until the next reset.
  for (s32 i = 0; i < early && i < s32(kDrawListSlots); ++i) DrawListed(u32(i), &state, 1);
  for (s32 i = s32(kDrawListSlots) - 1; i > end && i >= 0; --i) DrawListed(u32(i), &state, 2);
}

QR_RETAIL_PORT(0x001E9A60, CollectCellInstancesAll);
QR_RETAIL_PORT(0x001E9B08, CollectCellInstancesInView);
QR_RETAIL_PORT(0x001EA530, DrawCellInstances);
QR_RETAIL_PORT(0x001EA720, DrawCellInstancesCulled);
QR_RETAIL_PORT(0x001EEC40, SceneryTreeRender);
QR_RETAIL_PORT(0x001EF7E0, SceneryBaseDrawContents);
QR_RETAIL_PORT(0x001EF880, SceneryBaseDrawContentsCulled);
QR_RETAIL_PORT(0x001EF920, SceneryBaseRender);
QR_RETAIL_PORT(0x001EFDD8, SceneryLeaf_DrawContents);
QR_RETAIL_PORT(0x001EFE78, SceneryLeaf_DrawContentsCulled);
QR_RETAIL_PORT(0x001FE290, DrawInstanceModel);
QR_RETAIL_PORT(0x001FE358, DrawQueuedInstances);
QR_RETAIL_PORT(0x002016C8, DrawDeferredInstances);
