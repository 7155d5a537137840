// Recording fakes of the rendering front's shadow records. The rectangle keeps its kind and half
// extents at +16, +20 and +24 (the kit's layout) so tests can read what it was made with.
#include "game/render/shadows.h"
#include "game/testkit/qtest.h"

namespace {
u32 F(f32 v) { return __builtin_bit_cast(u32, v); }
}  // namespace

void* InitRectangleShadow(void* record, u32 kind, f32 half_width, f32 half_depth) {
  qt::NeighbourCall("InitRectangleShadow", 0, record, kind, F(half_width), F(half_depth));
  u32* w = static_cast<u32*>(record);
  w[4] = kind;
  w[5] = F(half_width);
  w[6] = F(half_depth);
  return record;
}

void* MakeRectangleShadow(void* block, u32 kind, f32 size) {
  qt::NeighbourCall("MakeRectangleShadow", 0, block, kind, F(size));
  return block;
}

void* MakeBoxShadowRecord(void* block, void* shape, f32 range, f32 offset) {
  qt::NeighbourCall("MakeBoxShadowRecord", 0, block, shape, F(range), F(offset));
  static_cast<u32*>(block)[0] = GuestAddress(shape);
  return block;
}

void* MakeShadowReference(void* block, void* record, f32 height) {
  qt::NeighbourCall("MakeShadowReference", 0, block, record, F(height));
  static_cast<u32*>(block)[0] = GuestAddress(record);
  return block;
}

void ReplaceShadowSlot(ShadowNode* node, u32 slot, void* reference) {
  qt::NeighbourCall("ReplaceShadowSlot", 0, node, slot, reference);
}

