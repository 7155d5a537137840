// The HUD record built whole: its screens and group heads, the chains the set-ups link, the in-game
// and menu set-ups' places and colours, the menu pulse, and the take-down.
#include "game/frontend/menu_page.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/widget_effects.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/hud/hud_kit.h"
#include "game/testkit/qtest.h"
#include "game/text2d/colours.h"
#include "game/text2d/radial_strips.h"

namespace {
// Builds whole HUDs and checks their group chains, widget fields, shared statics and heap use.
// Widgets are reached by their byte offset in the HUD record, and sets of groups are compared as
// 64-bit masks with one bit a group, so G(4) is 0x10 and a group number must stay below 64. The
// statics outlive a single HUD: the heap tests build one first so that the arrays made for the
// statics exist before they count or fill the heap. The one-bit value is widened before the shift,
// as a 32-bit one could not hold groups 32 to 47.
u64 G(u32 g) { return u64{1} << g; }
// Both ends are included: Range(0, 2) is 7. A first above last gives an empty mask.
u64 Range(u32 first, u32 last) {
  u64 m = 0;
  for (u32 g = first; g <= last; ++g) m |= G(g);
  return m;
}
// Groups 0 to 47 whose head waits to appear.
u64 Appearing(RendererRelatedInGameController* hud) {
  u64 m = 0;
  // Stops at 48 because the heads from 48 to 63 are 0 and there is no widget to read behind them.
  for (u32 g = 0; g < 48; ++g) {
    // Reads the pending state, not the current one: no update runs between Show and this check, so
    // the widgets have only been asked to appear.
    if (qt::PendingState(GuestPointer<Widget>(hud->controller.heads[g])) == widget_state::kAppearing) m |= G(g);
  }
  return m;
}
u32 At(RendererRelatedInGameController* hud, u32 offset) { return GuestAddress(HudWidget(hud, offset)); }
AnimatedWidget* Anim(RendererRelatedInGameController* hud, u32 offset) { return HudWidget<AnimatedWidget>(hud, offset); }
u32 Colour(u32 id) {
  u32 c = 0;
  GetColor(&c, id);
  return c;
}
}  // namespace

QT_TEST(HudConstruct, LayoutsBringInTheirGroups) {
  struct Case {
    u32 layout;
    u64 groups;
  };
  const u64 all = Range(0, 47);
  const Case cases[] = {
      {11, G(4) | G(5) | G(6) | G(7) | G(9) | G(14) | G(15)},
      {0, G(0) | G(3)},
      {44, all & ~G(16)},
      {43, all & ~Range(0, 2)},
      {45, 0},
      {63, 0},
  };
  for (const Case& c : cases) {
    // A new HUD for each case, or groups brought in by the layout before would still be waiting
    // and spoil the mask.
    qt::KitHud h = qt::NewHud();
    WidgetController::Show(&h.hud->controller, h.hud->controller.layouts[c.layout], 900, 0);
    QT_EXPECT_EQ(Appearing(h.hud), c.groups);
  }
  qt::KitHud h = qt::NewHud();
  // A layout's number is not its index in the controller: layouts[12] is found at 19, the group
  // whose chain ends in the gem widgets.
  QT_EXPECT_EQ(WidgetController::IndexOf(&h.hud->controller, h.hud->controller.layouts[12]), 19);
  for (u32 g = 48; g < 64; ++g) QT_EXPECT_EQ(h.hud->controller.heads[g], 0u);
}

QT_TEST(HudConstruct, ChainsAndFields) {
  qt::KitHud h = qt::NewHud();
  RendererRelatedInGameController* hud = h.hud;
  u32 chain[32];
  // An assertion, since the entries of chain read below are filled only as far as the returned
  // count.
  QT_ASSERT_EQ(qt::GroupChain(hud, 23, chain, 32), 4u);
  const u32 group23[] = {9528, 9824, 9676, 10012};
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(chain[i], At(hud, group23[i]));
  QT_ASSERT_EQ(qt::GroupChain(hud, 19, chain, 32), 19u);
  const u32* heap = HudWidget<const u32>(hud, kHudHeapSpriteWidgets);
  QT_EXPECT_EQ(chain[12], At(hud, 12900));
  for (u32 k = 0; k < 6; ++k) {
    QT_EXPECT_NE(heap[k], 0u);
    // Group 19 has 13 widgets from the record (entries 0 to 12) followed by the six from the heap.
    // Sprites happen to start at 13 too, so heap widget 2 is chain entry 15 and shows sprites[15].
    QT_EXPECT_EQ(chain[13 + k], heap[k]);
    QT_EXPECT_EQ(GuestPointer<SpriteWidget>(heap[k])->sprite, GuestAddress(&hud->sprites[13 + k]));
  }
  // The pop-up face is in no group's chain.
  for (u32 g = 0; g < 48; ++g) {
    const u32 n = qt::GroupChain(hud, g, chain, 32);
    // The face is shown by itself when an extra life pops up, so a layout that shows a group must
    // not bring it in.
    for (u32 i = 0; i < n; ++i) QT_EXPECT_NE(chain[i], At(hud, kHudPopUpFace));
  }
  QT_EXPECT_EQ(hud->pulse_countdown, 1350);
  QT_EXPECT_NEAR(hud->pulse.base.duration, 0.15f, 1e-7f);
  QT_EXPECT_EQ(hud->pulse.curve.count, 4u);
  // Each word holds the wanted picture from bit 9 and the loaded one from bit 1, both starting at
  // the bank's empty picture: 25 gives 0x3200 + 0x32 = 0x3232, and 1 and 12 give 0x202 and 0x1818.
  QT_EXPECT_EQ(hud->pictures[0], 0x202u);
  QT_EXPECT_EQ(hud->pictures[1], 0x3232u);
  QT_EXPECT_EQ(hud->pictures[2], 0x1818u);
  QT_EXPECT_EQ(hud->controller.table, qr::guest::kHudMethods);
  QT_EXPECT_EQ(hud->sparkle.emitter.base.table != 0, true);
  QT_EXPECT_EQ(HudWidget<HudBarWidget>(hud, 16908)->value, GuestAddress(h.progress));
  QT_EXPECT_EQ(HudWidget<SliderWidget>(hud, 17052)->knob, GuestAddress(&hud->sprites[19]));
  QT_EXPECT_EQ(hud->sprites[1].base.flag, 1u);
  QT_EXPECT_EQ(hud->sprites[3].base.flag, 0u);
  QT_EXPECT_EQ(hud->sprites[45].base.flag, 1u);
}

QT_TEST(HudConstruct, SetUpsPlaceTheScreens) {
  qt::KitHud h = qt::NewHud();
  RendererRelatedInGameController* hud = h.hud;
  struct Case {
    u32 offset;
    f32 hidden[2], shown[2];  // first corners, or places
  };
  const Case cases[] = {
      {4672, {0.0f, -0.15f}, {0.0f, 0.0f}},    // the top band slides down
      {4860, {0.0f, 1.0f}, {0.0f, 0.85f}},     // the bottom band up
      {5236, {0.0f, 0.85f}, {0.0f, 0.85f}},    // the bottom strip only fades
      {11416, {0.5f, 0.5f}, {0.71f, 0.564f}},  // the pause panel grows
  };
  for (const Case& c : cases) {
    AnimatedWidget* w = Anim(hud, c.offset);
    for (u32 i = 0; i < 2; ++i) {
      QT_EXPECT_NEAR(w->hidden_place[i], c.hidden[i], 1e-6f);
      QT_EXPECT_NEAR(w->shown_place[i], c.shown[i], 1e-6f);
    }
  }
  const u32 bands[] = {4672, 4860};
  for (u32 band : bands) {
    // The bands have one colour for both states, so only their place changes as they come in;
    // widget 5048 below goes from colour 0 to colour 8 instead.
    QT_EXPECT_EQ(Anim(hud, band)->hidden_colour, Colour(8));
    QT_EXPECT_EQ(Anim(hud, band)->shown_colour, Colour(8));
  }
  QT_EXPECT_EQ(Anim(hud, 5048)->hidden_colour, Colour(0));
  QT_EXPECT_EQ(Anim(hud, 5048)->shown_colour, Colour(8));
  QT_EXPECT_EQ(Anim(hud, 5580)->hidden_colour, 0u);
  // The alpha is the top byte and 128 stands for full, so 96 is 75 %.
  QT_EXPECT_EQ(Anim(hud, 5580)->shown_colour, 96u << 24);  // 75 % black
  QT_EXPECT_EQ(WidgetLayer(HudWidget(hud, 5580)), 1u);
  QT_EXPECT_EQ(WidgetLayer(HudWidget(hud, 7616)), 5u);
  QT_EXPECT_EQ(HudWidget(hud, 19132)->scale_source, GuestAddress(MenuPulse()));
  // The six gem widgets sit at the odd twelfths of the status rings.
  const u32* heap = HudWidget<const u32>(hud, kHudHeapSpriteWidgets);
  for (u32 k = 0; k < 6; ++k) {
    Vector2 p{};
    // The fractions run 1/12, 3/12 up to 11/12, the middle of each sixth of the ring.
    RingWidget::PointAt(HudWidget<RingWidget>(hud, 11564), &p, static_cast<f32>(2 * k + 1) / 12.0f);
    const AnimatedWidget* w = GuestPointer<AnimatedWidget>(heap[k]);
    // shown_place and shown_size are two opposite corners here, so their mean is the widget's
    // centre.
    QT_EXPECT_NEAR((w->shown_place[0] + w->shown_size[0]) * 0.5f, p.x, 1e-4f);
    QT_EXPECT_NEAR((w->shown_place[1] + w->shown_size[1]) * 0.5f, p.y, 1e-4f);
  }
  QT_EXPECT_NE(HudWidget<RingWidget>(hud, 11564)->flags & kRingsStandAlone, 0u);
}

QT_TEST(HudConstruct, TheMenuPulseAndTheRingTables) {
  qt::KitHud h = qt::NewHud();
  const CyclingScale* pulse = MenuPulse();
  QT_EXPECT_NE(pulse->keys_and_running & kCyclingScaleRunning, 0u);
  // The low 15 bits of the word count the keys; the running flag shares the word, so it has to be
  // masked off.
  QT_EXPECT_EQ(pulse->keys_and_running & 0x7FFFu, 30u);
  QT_EXPECT_EQ(pulse->period, 4500);
  const f32* keys = GuestPointer<const f32>(pulse->keys);
  QT_EXPECT_NEAR(keys[0], 1.0f, 1e-6f);
  QT_EXPECT_NEAR(keys[15], 1.1f, 1e-4f);
  QT_EXPECT_NEAR(keys[29], 1.0105f, 1e-3f);
  QT_EXPECT_NEAR(pulse->value, 1.0f, 1e-6f);
  // A second set-up rewrites the keys and leaves the running pulse's period start alone.
  MenuPulse()->period_start = 1234;
  RendererRelatedInGameController::SetUpMenuRings(h.hud);
  QT_EXPECT_EQ(MenuPulse()->period_start, 1234);
  const HudStatics* st = GetHudStatics();
  // Colour keys take four floats each, so this is the second float of key 5. The curve below takes
  // two, which makes 2 * 7 the first float of key 7.
  QT_EXPECT_NEAR(st->colours_c.keys[4 * 5 + 1], 0.788f, 1e-6f);
  QT_EXPECT_NEAR(st->colours_d.keys[4 * 3 + 1], 0.925f, 1e-6f);
  QT_EXPECT_NEAR(st->curve_b.keys[2 * 7], 1.02f, 1e-6f);
  const RadialStrip2D* ring =
      GuestPointer<const RadialStrip2D>(GuestPointer<const u32>(HudWidget<RingWidget>(h.hud, 11564)->rings)[3]);
  QT_EXPECT_EQ(ring->inner_shape, &st->curve_a);
  QT_EXPECT_EQ(ring->outer_shape, &st->curve_b);
  QT_EXPECT_EQ(ring->sweep, st->angles[4].angle);
}

QT_TEST(HudConstruct, PanelRingsStackFromThePoint) {
  [[maybe_unused]] qt::KitHud h = qt::NewHud();  // the HUD the rings are drawn for
  auto* w = qt::NewRecord<RingWidget>();
  RingWidget::Construct(w, 4, 1, 32, 0, 0.5f);
  const f32 p[2] = {0.2f, 0.3f};
  AddPanelRings(p, w);
  // The second ring of each pair is 0.003 further along both axes and the second pair 0.01
  // further, so the last x is 0.2 + 0.01 + 0.003 = 0.213.
  const f32 expected[4][2] = {{0.2f, 0.3f}, {0.203f, 0.303f}, {0.21f, 0.31f}, {0.213f, 0.313f}};
  for (u32 k = 0; k < 4; ++k) {
    const RadialStrip2D* r = GuestPointer<const RadialStrip2D>(GuestPointer<const u32>(w->rings)[k]);
    QT_EXPECT_NEAR(r->outer_x, expected[k][0], 1e-6f);
    QT_EXPECT_NEAR(r->outer_y, expected[k][1], 1e-6f);
  }
  QT_EXPECT_EQ(w->base.base.shadow_colour, GetHudStatics()->shadow_colour.colour);
  // A widget with fewer slots takes the rings it has room for.
  auto* two = qt::NewRecord<RingWidget>();
  RingWidget::Construct(two, 2, 1, 32, 0, 0.5f);
  AddPanelRings(p, two);
  // Slot 1 is the last of two, so a value here means that the rings were added right up to the
  // widget's capacity.
  QT_EXPECT_NE(GuestPointer<const u32>(two->rings)[1], 0u);
}

namespace {
u32 g_destroyed_pages[4];
u32 g_destroyed_count;
void RecordPageDestroy(void* page, u32 flags) {
  // Only calls with flags 3 are kept, so a page destroyed with other flags shows up as a missing
  // entry. The bound keeps extra calls from writing past the array. Nothing is freed here, so the
  // pages still count as heap blocks afterwards.
  if (g_destroyed_count < 4 && flags == 3) g_destroyed_pages[g_destroyed_count++] = GuestAddress(page);
}
}  // namespace

QT_TEST(HudConstruct, DestroyTakesDownWhatItOwns) {
  qt::UseClockConstants();
  // Has to come before the count below, so that what the statics allocate is already in `before`.
  qt::NewHud();  // the statics
  const u32 before = qt::HeapItemsInUse() + qt::HeapBlocksInUse();
  qt::KitHud h = qt::NewHud();
  const u32 table = qt::ClassTable::New(5).Entry(page_slot::kDestroy, &RecordPageDestroy).address();
  u8* pages[3];
  for (u8*& page : pages) {
    // The page is 80 bytes long with its method table address in the last word, at byte 76.
    page = static_cast<u8*>(qt::ZeroedBlock(80));
    *reinterpret_cast<u32*>(page + 76) = table;
  }
  // Slots 0 and 8 are not the HUD's to destroy. Of the three pages only the one in slot 3 may
  // reach the recorder.
  h.hud->pages[0] = GuestAddress(pages[0]);  // the front end's
  h.hud->pages[8] = GuestAddress(pages[1]);  // the front end's
  h.hud->pages[3] = GuestAddress(pages[2]);
  g_destroyed_count = 0;
  const u32 hud_blocks = 3 + 2;  // the pages, the HUD record and the progress record
  for (u32& word : h.hud->pictures) word = 5u << 1;  // picture 5 loaded in every bank
  // The record is read after this call and counted among the blocks still in use, so Destroy with
  // 2 must leave its memory allocated.
  RendererRelatedInGameController::Destroy(h.hud, 2);
  QT_EXPECT_EQ(g_destroyed_count, 1u);
  QT_EXPECT_EQ(g_destroyed_pages[0], GuestAddress(pages[2]));
  // Every bank released back to its empty picture.
  const u32 empty[kHudPictureBanks] = {1, 25, 12};
  // The loaded picture is in bits 1 to 8, so a word ending in 0x32 gives 25.
  for (u32 b = 0; b < kHudPictureBanks; ++b) QT_EXPECT_EQ((h.hud->pictures[b] >> 1) & 0xFFu, empty[b]);
  // Kept: the pulse keys and the four particle tracks.
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), before + hud_blocks + 5);
  // The record ends with the base controller's method table in place of the HUD's own.
  QT_EXPECT_EQ(h.hud->controller.table, qr::guest::kWidgetControllerMethods);
}

QT_TEST(HudConstruct, AFullHeapMakesNoGemWidgets) {
  qt::KitHud first = qt::NewHud();  // the statics with their arrays
  (void)first;
  auto* progress = static_cast<u32*>(qt::ZeroedBlock(164));
  auto* hud = static_cast<RendererRelatedInGameController*>(qt::ZeroedBlock(sizeof(RendererRelatedInGameController)));
  // The HUD and progress blocks are taken before this, so the allocations that fail are those made
  // inside Construct.
  qt::FillHeap();
  RendererRelatedInGameController::Construct(hud, 0, GuestAddress(progress));
  u32 chain[32];
  // 13 is the full chain of 19 less the six gem widgets; the chain must end cleanly after the last
  // widget from the record.
  QT_EXPECT_EQ(qt::GroupChain(hud, 19, chain, 32), 13u);
  for (u32 k = 0; k < 6; ++k) QT_EXPECT_EQ(HudWidget<const u32>(hud, kHudHeapSpriteWidgets)[k], 0u);
  // Layout 12 shows the shortened group 19. No check follows: the test asks that Show and Destroy
  // get through with the six gem slots at 0.
  WidgetController::Show(&hud->controller, hud->controller.layouts[12], 900, 0);
  RendererRelatedInGameController::Destroy(hud, 2);
}
