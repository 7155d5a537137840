// Stand-ins of the rendering front's shadow records until the front is built
// (game/platform/pending.h): the records are left as the caller made them; no slot takes them.
#include "game/platform/pending.h"
#include "game/render/shadows.h"

QR_PENDING_STAND_IN(InitRectangleShadow);
void* InitRectangleShadow(void* record, u32, f32, f32) {
  QR_NOT_BUILT_YET(InitRectangleShadow);
  return record;
}

QR_PENDING_STAND_IN(MakeRectangleShadow);
void* MakeRectangleShadow(void* block, u32, f32) {
  QR_NOT_BUILT_YET(MakeRectangleShadow);
  return block;
}

QR_PENDING_STAND_IN(MakeBoxShadowRecord);
void* MakeBoxShadowRecord(void* block, void*, f32, f32) {
  QR_NOT_BUILT_YET(MakeBoxShadowRecord);
  return block;
}

QR_PENDING_STAND_IN(MakeShadowReference);
void* MakeShadowReference(void* block, void*, f32) {
  QR_NOT_BUILT_YET(MakeShadowReference);
  return block;
}

QR_PENDING_STAND_IN(ReplaceShadowSlot);
void ReplaceShadowSlot(ShadowNode*, u32, void*) { QR_NOT_BUILT_YET(ReplaceShadowSlot); }
