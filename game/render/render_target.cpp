/*
 * Describes the rectangle a renderer draws into and turns it into the packet that starts a frame.
 * A description made by Construct has no viewport matrix or GS corner yet; Copy takes the plain
 * fields and then lets the host fill in the rest, so SetUpFrame needs one that has been through
 * that step.
 */
#include "game/render/render_target.h"

#include "game/core/checked_alloc.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/text2d/colours.h"

namespace {

inline constexpr u32 kTargetClearColour = 8;

}  // namespace

RenderTargetDescription* RenderTargetDescription::Construct(RenderTargetDescription* d,
                                                            GameRendererController* owner) {
  d->owner = owner;
  d->origin_x = d->origin_y = 0;
  d->width = d->height = 0;
  GetColor(reinterpret_cast<u32*>(d->clear), kTargetClearColour);
  d->screen_width = d->screen_height = 0;
  d->work = QR_ALLOCATE(kRenderTargetWorkBytes, "RenderTargetDescription::Construct");
  return d;
}

RenderTargetDescription* RenderTargetDescription::Copy(RenderTargetDescription* d,
                                                       const RenderTargetDescription* from) {
  const u32* src = reinterpret_cast<const u32*>(from);
  u32* dst = reinterpret_cast<u32*>(d);
  // Eight words (32 / 4), stopping before the viewport. Copying further would take the source's
  // work pointer too, and both descriptions would then free the same block.
  for (u32 i = 0; i < kRenderTargetProperBytes / 4; ++i) dst[i] = src[i];
  d->work = QR_ALLOCATE(kRenderTargetWorkBytes, "RenderTargetDescription::Copy");
  // Until this call the copy's viewport, gs_left and gs_top hold whatever the memory held before.
  Platform::SetUpRenderTarget(d);
  return d;
}

void RenderTargetDescription::Destroy(RenderTargetDescription* d, u32 flags) {
  // The work block goes first because its pointer lives inside d.
  if (d->work != nullptr) MemoryDeallocate2_(d->work);
  if ((flags & 1) != 0) MemoryDeallocate2_(d);
}

void SetUpFrame(const RenderTargetDescription* d, bool clear_a, bool clear_b) {
  Platform::Graphics::FrameStart start;
  start.left = d->gs_left;
  start.top = d->gs_top;
  start.width = d->width;
  start.height = d->height;
  start.screen_width = d->screen_width;
  start.screen_height = d->screen_height;
  start.clear_r = d->clear[0];
  start.clear_g = d->clear[1];
  start.clear_b = d->clear[2];
  start.clear_a_flag = clear_a ? 1 : 0;
  start.clear_b_flag = clear_b ? 1 : 0;
  start.unused[0] = start.unused[1] = start.unused[2] = 0;
  Platform::Graphics::StartFrame(start);
}

QR_RETAIL_PORT(0x001A2458, RenderTargetDescription::Construct);
QR_RETAIL_PORT(0x001A2528, RenderTargetDescription::Destroy);
