/*
 * Starts the host renderer at boot, gives the television aspect, draws a chunk's sky and turns the
 * host's text lines into queued texts. QueuePlatformTexts has the host fill the shared line array,
 * and QueueLine then writes each line's settings into the renderer before it calls QueueText.
 * DrawChunkSky finds its state through the view's camera rather than through the sky it is given.
 * The widescreen flag steers both the aspect and the fitting of the texts.
 */
#include "game/render/renderer_services.h"

#include "game/graphics/frame_services.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"
#include "game/text2d/text_queue.h"

namespace {

constexpr u32 kMostPlatformLines = 8;
constexpr u32 kPlatformTextBytes = 64;
constexpr u32 kAnchorLeft = 0x10, kAnchorRight = 0x40;
constexpr u32 kFontWord = 8;  // a font without it draws nothing

// One line as the host writes it (84 bytes).
struct PlatformLine {
  f32 x, y;
  f32 scale;
  f32 value;  // handed to the renderer
  u32 flags;  // kAnchorLeft, kAnchorRight, neither: centred
  char text[kPlatformTextBytes];
};
// The host writes these records directly, so the layout is fixed: 16 bytes of floats, 4 of flags
// and 64 of text.
static_assert(sizeof(PlatformLine) == 84);

// Shared by all calls: each request to the host may overwrite the lines of the one before.
PlatformLine g_platform_lines[kMostPlatformLines];

// The sky state behind a view: the view's camera word, the instance it names, that instance's
// word at +8; 0 when any is 0.
constexpr u32 kSkyStateWord = 8;
constexpr u32 kSkyFlags = 96;        // 64-bit
constexpr u32 kSkyPending = 48;      // 16 bytes, latched into kSkyLatched
constexpr u32 kSkyLatched = 64;
constexpr u64 kSkyPendingBit = 1u << 2;
// Latching clears bits 0 and 2 together, so flags of 7 become 2.
constexpr u64 kSkyLatchClears = (1u << 0) | (1u << 2);

u32 SkyState(const RenderView* view) {
  const u32 a = GuestAddress(view->camera);
  if (a == 0) return 0;
  const u32 b = *GuestPointer<const u32>(a);
  if (b == 0) return 0;
  return *GuestPointer<const u32>(b + kSkyStateWord);
}

// The horizontal anchor as a fraction of the screen width; with both flags set the line is
// centred, as with neither.
f32 Anchor(u32 flags) {
  const bool left = (flags & kAnchorLeft) != 0;
  const bool right = (flags & kAnchorRight) != 0;
  if (left && !right) return 0.0f;
  if (right && !left) return 1.0f;
  return 0.5f;
}

void PutWord(Renderer* r, u32 offset, u32 word) {
  memcpy(reinterpret_cast<u8*>(r) + offset, &word, 4);
}
u32 Bits(f32 v) {
  u32 b = 0;
  memcpy(&b, &v, 4);
  return b;
}

void QueueLine(Renderer* r, void* font, PlatformLine* line) {
  // A text that fills all 64 bytes has no end mark of its own; this cuts it to 63 characters.
  line->text[kPlatformTextBytes - 1] = 0;
  if (line->text[0] == 0) return;
  Vector2 place{line->x, line->y};
  Vector2 scale{line->scale, line->scale};
  if (qr::guest::WidescreenOn() != 0) {
    // At a host aspect of 16:9 widths are divided by 1.3333, so a left-anchored x of 0.1 becomes
    // 0.075 and a right-anchored 0.9 becomes 0.925. Passing false keeps the results as fractions,
    // not pixels.
    const f32 anchor[2] = {Anchor(line->flags), 0.5f};
    FitPlaceToScreen(false, anchor, &place);
    FitSizeToScreen(false, &scale);
  }
  // These renderer words are reused by the next line, so they are set anew before each QueueText.
  PutWord(r, 40, GuestAddress(font));
  PutWord(r, 48, Bits(scale.y));
  PutWord(r, 44, Bits(scale.x));
  PutWord(r, 16, Bits(line->value));
  PutWord(r, 52, line->flags);
  QueueText(r, line->text, place.x, place.y);
}

}  // namespace

GameRendererController* InitRenderer_(GameRendererController* c, s16 width, s16 height, bool pal) {
  GameRendererController::ConstructBase(c);
  c->table = qr::guest::kGameRendererControllerMethods;
  qr::guest::FitScreenWidth() = width;
  qr::guest::FitScreenHeight() = height;
  Platform::Graphics::StartRenderer(height, pal);
  // Two pairs of floats are stored: PAL at index 0, the other standard at index 2.
  const f32* saved = qr::guest::SavedScreenOffsets() + (pal ? 0 : 2);
  const Vector2 offset{saved[0], saved[1]};
  GameRendererController::BaseSetScreenOffset(c, &offset);
  // The display is moved to the offset held by the controller, not to the raw saved one, so this
  // must follow BaseSetScreenOffset.
  Platform::Graphics::MoveDisplay(reinterpret_cast<const Vector2*>(&c->offset_x));
  Platform::Graphics::FinishRendererStart();
  return c;
}

f32 TvAspect() {
  if (qr::guest::WidescreenOn() == 0) return kAspect4x3;
  const f32 host = Platform::Graphics::WidescreenAspect();
  return host > 0.0f ? host : f32{kAspect16x9};
}

namespace Platform::Graphics {

Vector4* ViewPlanes() { return reinterpret_cast<Vector4*>(qr::guest::ViewPlanes()); }

void DrawChunkSky(Sky* sky, RenderView* view) {
  const u32 s = SkyState(view);
  if (s == 0) return;
  u64 flags = 0;
  memcpy(&flags, GuestPointer<void>(s + kSkyFlags), 8);
  // The 16 pending bytes are taken over once per request; until bit 2 is set again, later frames
  // draw with the same latched values.
  if ((flags & kSkyPendingBit) != 0) {
    memcpy(GuestPointer<void>(s + kSkyLatched), GuestPointer<void>(s + kSkyPending), 16);
    flags &= ~kSkyLatchClears;
    memcpy(GuestPointer<void>(s + kSkyFlags), &flags, 8);
  }
  orve_gfx2_draw_sky(GuestAddress(sky), GuestAddress(view), s + kSkyLatched);
}

void QueuePlatformTexts(Renderer* renderer, void* font) {
  if (renderer == nullptr || font == nullptr) return;
  if (*GuestPointer<const u32>(GuestAddress(font) + kFontWord) == 0) return;
  const s32 n = static_cast<s32>(
      orve_gfx2_platform_texts(GuestAddress(g_platform_lines), kMostPlatformLines));
  if (n <= 0) return;
  // The host's count may exceed the array: a count of 12 still queues 8 lines.
  const u32 lines = static_cast<u32>(n) < kMostPlatformLines ? static_cast<u32>(n)
                                                             : kMostPlatformLines;
  for (u32 i = 0; i < lines; ++i) QueueLine(renderer, font, &g_platform_lines[i]);
}

}  // namespace Platform::Graphics
