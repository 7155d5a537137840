// The renderer's start (screen size, the host's start around the display's first move, the saved
// offset of the display's standard clamped), the television aspect over the widescreen option and
// the display page's aspect, the current view planes, the sky drawn for a view with its pending
// block latched, and the host's platform text lines queued as a renderer's texts.
#include "game/core/heap.h"
#include "game/graphics/frame_services.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/platform.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"
#include "game/render/renderer_services.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"

namespace {

// SetDisplaySetting takes these as the row and the choice. The tests below use choice 0 on the
// same row for a display without a widescreen aspect.
constexpr u32 kDisplayAspectRow = 0, kAspect16x10 = 3;

// The saved block holds the PAL pair first, then the NTSC pair, each as x then y. InitRenderer_
// picks one pair by its last argument.
void SaveOffsets(f32 pal_x, f32 pal_y, f32 ntsc_x, f32 ntsc_y) {
  f32* o = qr::guest::SavedScreenOffsets();
  o[0] = pal_x, o[1] = pal_y, o[2] = ntsc_x, o[3] = ntsc_y;
}

// Reads a record's raw word by byte offset. Float fields come back as bits, so callers compare
// them with gm::BitsOf.
u32 Word(const void* record, u32 offset) {
  u32 w = 0;
  memcpy(&w, static_cast<const u8*>(record) + offset, 4);
  return w;
}

struct PlatformLine {
  f32 x, y, scale, value;
  u32 flags;
  char text[64];
};
// HostLines hands these records over as raw bytes, so the layout must have no padding: 4 floats
// (16) + flags (4) + text (64) = 84.
static_assert(sizeof(PlatformLine) == 84);

// The text may have at most 63 characters, as its terminator is copied too and the array holds 64
// bytes. The y, scale and value are the same for each line, so the tests can check them as
// constants.
PlatformLine Line(f32 x, const char* text, u32 flags = 0) {
  PlatformLine l{};
  l.x = x;
  l.y = 0.25f;
  l.scale = 0.5f;
  l.value = 2.0f;
  l.flags = flags;
  memcpy(l.text, text, strlen(text) + 1);
  return l;
}

// The host answers n lines, writing `lines` into the game's buffer.
template <u32 N>
void HostLines(u32 n, const PlatformLine (&lines)[N]) {
  // The answered count n is separate from the N records written, which lets a test claim more
  // lines than it supplies.
  qt::Fake("orve_gfx2_platform_texts");
  qt::AnswerWith("orve_gfx2_platform_texts", n, 0, lines, sizeof lines);
}

// A font whose word at +8 is set.
void* Font() {
  // QueuePlatformTexts turns away a font whose word at +8 is 0, as the last test shows, so this
  // one word makes the block usable.
  auto* font = static_cast<u32*>(MemoryAllocate(32));
  memset(font, 0, 32);
  font[2] = 1;
  return font;
}

// The texts queued on the renderer (all under one font here).
s32 QueuedCount(Renderer* r) { return r->texts.count == 0 ? 0 : r->texts.groups[0]->count; }
// Needs at least one queued text: with no group there is no groups[0] to read, so check
// QueuedCount first.
TextItem* Queued(Renderer* r, s32 i) { return r->texts.groups[0]->items[i]; }


}  // namespace

// Both pairs are saved in each case and differ in x and y, so taking the wrong standard's pair
// fails. Clamping to -1..1 turns 3.0 into 1.0 and -7.0 into -1.0, while -0.5 and 0.25 pass
// unchanged.
QT_TEST(RendererStart, StartsTheHostAndMovesTheDisplayToTheStandardsOffset) {
  struct Case {
    const char* label;
    bool pal;
    f32 x, y;  // what is stored at +20, +24
  };
  // PAL (3.0, -0.5), NTSC (-7.0, 0.25): out-of-range offsets are clamped.
  const Case cases[] = {{"PAL", true, 1.0f, -0.5f}, {"NTSC", false, -1.0f, 0.25f}};
  for (const Case& c : cases) {
    SaveOffsets(3.0f, -0.5f, -7.0f, 0.25f);
    auto* controller = static_cast<GameRendererController*>(MemoryAllocate(32));
    qt::ClearCalls();
    QT_EXPECT_TRUE(InitRenderer_(controller, 640, 448, c.pal) == controller);
    QT_EXPECT_EQ(controller->table, qr::guest::kGameRendererControllerMethods);
    QT_EXPECT_EQ(qr::guest::FitScreenWidth(), 640);
    QT_EXPECT_EQ(qr::guest::FitScreenHeight(), 448);
    QT_EXPECT_EQ(controller->offset_x, c.x);
    QT_EXPECT_EQ(controller->offset_y, c.y);
    QT_ASSERT_EQ(qt::Calls("orve_graphics_start_renderer"), 1u);
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_start_renderer", 0, 0), 448u);
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_start_renderer", 0, 1), c.pal ? 1u : 0u);
    // The host gets the address of the stored pair, not the values, so the clamped offsets must be
    // in the controller before this call.
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_move_display", 0, 0),
                 u64{GuestAddress(&controller->offset_x)});
    QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_start_renderer", "orve_graphics_move_display"));
    QT_EXPECT_TRUE(
        qt::CalledBefore("orve_graphics_move_display", "orve_graphics_finish_renderer_start"));
    if (controller->offset_x != c.x) QT_FAIL(c.label);
  }
}

QT_TEST(TvAspect, FollowsTheOptionAndTheHostsAspect) {
  struct Case {
    const char* label;
    u8 option;
    u32 host;  // the display page's aspect choice (0: no widescreen aspect)
    u32 bits;
  };
  // As floats the bits are 4:3 (1.3333334), 16:9 (1.7777778) and 16:10 (1.6). The first case sets
  // a host aspect as well, to show that the option being off overrides it.
  const Case cases[] = {
      {"option off", 0, kAspect16x10, 0x3FAAAAABu},
      {"option on, no host aspect", 1, 0, 0x3FE38E39u},
      {"option on, 16:10", 1, kAspect16x10, 0x3FCCCCCDu},
  };
  for (const Case& c : cases) {
    qr::guest::WidescreenOn() = c.option;
    Platform::Graphics::SetDisplaySetting(kDisplayAspectRow, c.host);
    QT_EXPECT_BITS(TvAspect(), c.bits);
  }
}

QT_TEST(ViewPlanes, AreTheStaticBlockOfSixPlanes) {
  QT_EXPECT_EQ(GuestAddress(Platform::Graphics::ViewPlanes()), 0x3B4900u);
}

QT_TEST(ChunkSky, APendingBlockIsLatchedBeforeTheHostDrawsIt) {
  struct Case {
    const char* label;
    u64 flags;
    u64 flags_after;
    f32 latched_x;
  };
  // Bit 2 alone decides: 0x3 has bits 0 and 1 set and nothing is latched. Latching clears bits 0
  // and 2 and keeps bit 1, so 0x7 becomes 0x2.
  const Case cases[] = {{"pending", 0x7, 0x2, 5.0f}, {"not pending", 0x3, 0x3, 9.0f}};
  for (const Case& c : cases) {
    auto* state = static_cast<u8*>(MemoryAllocate(112));
    memset(state, 0, 112);
    const f32 pending[4] = {5, 6, 7, 8}, latched[4] = {9, 9, 9, 9};
    // The state record keeps the pending block at +48, the latched block at +64 and its 64-bit
    // flags at +96. The differing fill values show which block ends up at +64.
    memcpy(state + 48, pending, 16);
    memcpy(state + 64, latched, 16);
    memcpy(state + 96, &c.flags, 8);
    // The chain to the state has two hops: view->camera points to a word holding the instance's
    // address, and the instance's word at +8 holds the state's address.
    u32 instance[4] = {0, 0, GuestAddress(state), 0};
    u32 camera_word = GuestAddress(instance);
    auto* view = static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView)));
    memset(view, 0, sizeof(RenderView));
    view->camera = GuestPointer<InstanceContext*>(GuestAddress(&camera_word));
    u32 sky[4] = {};
    qt::ClearCalls();
    Platform::Graphics::DrawChunkSky(GuestPointer<Sky>(GuestAddress(sky)), view);
    QT_ASSERT_EQ(qt::Calls("orve_gfx2_draw_sky"), 1u);
    // The host is given the latched block's address in both cases, so a pending block has to be
    // copied there first.
    QT_EXPECT_EQ(qt::CallArg("orve_gfx2_draw_sky", 0, 2), u64{GuestAddress(state) + 64});
    u64 flags = 0;
    memcpy(&flags, state + 96, 8);
    QT_EXPECT_EQ(flags, c.flags_after);
    f32 x = 0;
    memcpy(&x, state + 64, 4);
    QT_EXPECT_EQ(x, c.latched_x);
    if (x != c.latched_x) QT_FAIL(c.label);
  }
}

QT_TEST(ChunkSky, AViewWithoutItsRecordsDrawsNothing) {
  auto* view = static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView)));
  memset(view, 0, sizeof(RenderView));
  u32 sky[4] = {};
  u32 no_instance = 0;
  u32 instance[4] = {};  // its state word is 0
  u32 camera_word = GuestAddress(instance);
  // Each entry breaks the chain one step later: no camera reference, a reference holding 0, then
  // an instance without a state. The call count is checked once after the loop and covers all
  // three.
  InstanceContext** words[] = {nullptr, GuestPointer<InstanceContext*>(GuestAddress(&no_instance)),
                               GuestPointer<InstanceContext*>(GuestAddress(&camera_word))};
  for (InstanceContext** w : words) {
    view->camera = w;
    Platform::Graphics::DrawChunkSky(GuestPointer<Sky>(GuestAddress(sky)), view);
  }
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_draw_sky"), 0u);
}

QT_TEST(PlatformTexts, EachLineSetsTheRendererThenQueuesItsText) {
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  void* font = Font();
  const PlatformLine lines[] = {Line(0.1f, "fps 60", 0x10), Line(0.2f, ""), Line(0.3f, "saved")};
  HostLines(3, lines);
  // With the widescreen option off, x stays as the host gave it and both text scales equal the
  // line's scale.
  qr::guest::WidescreenOn() = 0;
  Platform::Graphics::QueuePlatformTexts(r, font);
  // The second argument is the room in the game's buffer, in lines.
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_platform_texts", 0, 1), 8u);
  QT_ASSERT_EQ(QueuedCount(r), 2);  // the empty line is skipped
  QT_EXPECT_EQ(Queued(r, 0)->x, 0.1f);
  QT_EXPECT_EQ(Queued(r, 0)->y, 0.25f);
  QT_EXPECT_EQ(strcmp(TextOf(&Queued(r, 1)->text), "saved"), 0);
  // The renderer's words keep what the last queued line set: font at +40, horizontal and vertical
  // scale at +44 and +48, the line's value at +16 and its flags at +52.
  QT_EXPECT_EQ(Word(r, 40), GuestAddress(font));
  QT_EXPECT_EQ(Word(r, 44), gm::BitsOf(0.5f));
  QT_EXPECT_EQ(Word(r, 48), gm::BitsOf(0.5f));
  QT_EXPECT_EQ(Word(r, 16), gm::BitsOf(2.0f));
  QT_EXPECT_EQ(Word(r, 52), 0u);  // the last line's flags
}

QT_TEST(PlatformTexts, AtMostEightLinesAndTextsOfAtMost63Characters) {
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  PlatformLine lines[8];
  for (PlatformLine& l : lines) l = Line(0.5f, "x");
  memset(lines[7].text, 'a', sizeof lines[7].text);  // no terminator
  // The host claims 12 lines but only 8 records exist, so the count must be cut to 8 before the
  // lines are read.
  HostLines(12, lines);
  Platform::Graphics::QueuePlatformTexts(r, Font());
  QT_ASSERT_EQ(QueuedCount(r), 8);
  const char* last = TextOf(&Queued(r, 7)->text);
  // All 64 bytes were filled, so the text is cut to 63 characters to leave room for a terminator.
  QT_EXPECT_EQ(strlen(last), 63u);
}

QT_TEST(PlatformTexts, WidenedLinesFollowTheirAnchors) {
  struct Case {
    const char* label;
    u32 flags;
    f32 x;  // where a line at 0.9 goes on 16:9 without a host aspect (widths shrink by 4:3)
  };
  // The ratio of 16:9 to 4:3 is 1.3333334, and distances from the anchor are divided by it. From
  // the left edge 0.9 becomes 0.675, from the right edge the gap of 0.1 becomes 0.075 and gives
  // 0.925, and from the centre 0.4 becomes 0.3 and gives 0.8.
  const Case cases[] = {{"left", 0x10, 0.9f / 1.3333334f},
                        {"right", 0x40, 1.0f - 0.1f / 1.3333334f},
                        {"both: centred", 0x50, 0.5f + 0.4f / 1.3333334f}};
  qr::guest::WidescreenOn() = 1;
  Platform::Graphics::SetDisplaySetting(kDisplayAspectRow, 0);
  for (const Case& c : cases) {
    Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
    const PlatformLine lines[] = {Line(0.9f, "t", c.flags)};
    HostLines(1, lines);
    qt::ClearCalls();
    Platform::Graphics::QueuePlatformTexts(r, Font());
    QT_ASSERT_EQ(QueuedCount(r), 1);
    QT_EXPECT_NEAR(Queued(r, 0)->x, c.x, 1e-6f);
    QT_EXPECT_EQ(Queued(r, 0)->y, 0.25f);
    f32 horizontal = 0, vertical = 0;
    memcpy(&horizontal, reinterpret_cast<u8*>(r) + 44, 4);
    memcpy(&vertical, reinterpret_cast<u8*>(r) + 48, 4);
    // Only the horizontal scale is narrowed, from 0.5 to 0.375; the vertical scale and y are left
    // alone.
    QT_EXPECT_NEAR(horizontal, 0.5f / 1.3333334f, 1e-6f);
    QT_EXPECT_EQ(vertical, 0.5f);
  }
}

QT_TEST(PlatformTexts, NothingWithoutRendererFontOrLines) {
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  auto* blank_font = static_cast<u32*>(MemoryAllocate(32));
  memset(blank_font, 0, 32);
  // These three calls must return before the host is asked, hence the count of 0 below.
  Platform::Graphics::QueuePlatformTexts(nullptr, Font());
  Platform::Graphics::QueuePlatformTexts(r, nullptr);
  Platform::Graphics::QueuePlatformTexts(r, blank_font);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_platform_texts"), 0u);
  // The font word is saved to show that an answer of no lines leaves the renderer's text settings
  // untouched, even though the host was asked.
  const u32 before = Word(r, 40);
  Platform::Graphics::QueuePlatformTexts(r, Font());  // the host has no lines
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_platform_texts"), 1u);
  QT_EXPECT_EQ(QueuedCount(r), 0);
  QT_EXPECT_EQ(Word(r, 40), before);
}
