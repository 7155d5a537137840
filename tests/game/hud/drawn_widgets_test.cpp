// The drawn widget kinds: the tiled picture's eight tiles round its place, labels by text id
// (an empty slot queues nothing), shapes at their place and size, nothing drawn while New or
// Hidden with the draw still passed down the chain, and the rectangle's hidden frames that end
// its effect.
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/hud/drawn_widgets.h"
#include "game/libc/string.h"
#include "game/render/renderer.h"
#include "game/testkit/builders.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "game/text2d/text_queue.h"

using namespace widget_state;

namespace {
// Draws widgets of several kinds into a renderer and reads back what they queued, and checks the
// state that rectangles keep or lose. The drawing tests construct a widget, pass it to ShowAt so
// that it is shown in layer 2, draw it into a fresh DrawList, then walk chain 2 or look up the
// font's text group. Shapes and tiles land in the chain and label text in the queue, so one
// renderer can tell the two kinds apart. The rectangle tests draw nothing and read the widget's
// fields after construction or after updates on a Clock.
inline constexpr u32 kFont = 0x00400000u;
inline constexpr u32 kTiles = 0x00500000u;
inline constexpr u32 kLayerBits = 2u << kWidgetLayerShift;  // layer 2, no fit to screen

// Feeds a widget absolute times and works out each delta from the time before: At(0), At(10),
// At(20) give deltas 0, 10 and 10. Times must not go down, or the delta turns negative.
struct Clock {
  TimeClock clock{kClockRunning, 0, 0};
  void At(Widget* w, s32 time) {
    // The delta is taken before the time is overwritten; the other way round it would come out as
    // 0 on each call.
    clock.delta = time - clock.time;
    clock.time = time;
    WidgetUpdate(w, &clock);
  }
};

Renderer* DrawList() {
  Renderer* r = qt::NewRecord<Renderer>();
  // The text queue is constructed in place because labels queue into it and the tests search it
  // even when nothing was drawn.
  TextQueueConstruct(&r->texts);
  return r;
}

// Shown at once (appear over 0), placed in layer 2 without the screen fit.
void ShowAt(AnimatedWidget* w, f32 x, f32 y, f32 sx, f32 sy, u32 colour) {
  qt::UseClockConstants();
  // The whole layer field is cleared before layer 2 is set: OR-ing 2 into a field that held 1
  // would give layer 3, and the tests look in chain 2.
  w->base.state = (w->base.state & ~(kWidgetFitToScreen | (kWidgetLayerMask << kWidgetLayerShift))) | kLayerBits;
  const f32 place[2] = {x, y}, size[2] = {sx, sy};
  AnimatedWidget::FadeIn(w, colour, place, size);
  Widget::Appear(&w->base, 0, 0);
  Clock c;
  // Appear only asks for the change; this update at time 0 lets the zero-length appearance take
  // effect before the caller draws.
  c.At(&w->base, 0);
}

// Entry `k` of a queued shape's matrix.
f32 At(const RenderListEntry* e, u32 k) {
  // Copies the four bytes at byte offset 4 * k, so entry 12 starts at byte 48. The tests read
  // entries 0 and 5 as the x and y scale, 12 and 13 as the position.
  f32 v;
  memcpy(&v, e->matrix + 4 * k, sizeof v);
  return v;
}

u32 CountOn(const Renderer* list, u32 chain) {
  u32 n = 0;
  for (const RenderListEntry* e = list->heads[chain]; e != nullptr; e = e->next) n += 1;
  return n;
}

// A text table of two entries: 0 empty, 1 "Score".
void UseTextTable() {
  char* text = reinterpret_cast<char*>(qt::NewBlock(8));
  // Six bytes take the terminator along with the five letters, which the later strcmp relies on.
  memcpy(text, "Score", 6);
  u32* table = reinterpret_cast<u32*>(qt::NewBlock(8));
  table[0] = 0;
  table[1] = GuestAddress(text);
  qr::guest::CurrentTextTable() = GuestAddress(table);
  qr::guest::TextLineCount() = 2;
}
}  // namespace

// The place is the picture's centre: 0.5 less half of size 1.0 puts the corner at 0. Tiles are
// 0.25 wide and 0.5 high, so tile 6 (column 2, row 1) sits at (0.5, 0.5). The chain must hold them
// in tile order, each drawable kPictureTileBytes after the last.
QT_TEST(DrawnWidgets, ATiledPictureLaysFourAcrossAndTwoDownFromItsCorner) {
  TiledPicture* w = TiledPicture::Construct(qt::NewRecord<TiledPicture>(), kTiles, 0.5f);
  ShowAt(&w->base, 0.5f, 0.5f, 1.0f, 1.0f, 0x80112233u);
  Renderer* list = DrawList();
  WidgetDraw(&w->base.base, list);
  const f32 corners[kPictureTiles][2] = {{0.0f, 0.0f},  {0.25f, 0.0f}, {0.5f, 0.0f}, {0.75f, 0.0f},
                                         {0.0f, 0.5f},  {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}};
  const RenderListEntry* e = list->heads[2];
  for (u32 i = 0; i < kPictureTiles; ++i) {
    QT_ASSERT_TRUE(e != nullptr);
    QT_EXPECT_EQ(GuestAddress(e->drawable), kTiles + kPictureTileBytes * i);
    QT_EXPECT_NEAR(At(e, 12), corners[i][0], 1e-6f);
    QT_EXPECT_NEAR(At(e, 13), corners[i][1], 1e-6f);
    QT_EXPECT_NEAR(At(e, 0), 0.25f, 1e-6f);
    QT_EXPECT_NEAR(At(e, 5), 0.5f, 1e-6f);
    QT_EXPECT_EQ(e->colour, 0x80112233u);
    e = e->next;
  }
  QT_EXPECT_TRUE(e == nullptr);
}

QT_TEST(DrawnWidgets, ALabelQueuesItsTableTextAndAnEmptySlotNothing) {
  struct Case {
    const char* label;
    s32 text_id;
    s32 queued;
  };
  const Case cases[] = {
      {"a text", 1, 1},
      {"an empty slot", 0, 0},
  };
  UseTextTable();
  for (const Case& c : cases) {
    Label* w = Label::Construct(qt::NewRecord<Label>(), kFont, c.text_id, 34, 0.5f);
    ShowAt(&w->base, 0.3f, 0.6f, 0.75f, 1.5f, 0x80102030u);
    Renderer* list = DrawList();
    WidgetDraw(&w->base.base, list);
    TextGroup* g = TextQueueFind(&list->texts, static_cast<s32>(kFont));
    // A font with nothing queued may have no group at all, so a null group counts as 0 texts.
    const s32 queued = g != nullptr ? g->count : 0;
    QT_EXPECT_EQ(queued, c.queued);
    if (queued != c.queued) QT_FAIL(c.label);
    if (queued == 1) {
      const TextItem* t = g->items[0];
      QT_EXPECT_EQ(strcmp(GuestPointer<const char>(t->text.text), "Score"), 0);
      QT_EXPECT_NEAR(t->x, 0.3f, 1e-6f);
      QT_EXPECT_NEAR(t->y, 0.6f, 1e-6f);
      QT_EXPECT_NEAR(t->scale_x, 0.75f, 1e-6f);
      QT_EXPECT_NEAR(t->scale_y, 1.5f, 1e-6f);
      // The 34 handed to Label::Construct reaches the renderer as its text flags.
      QT_EXPECT_EQ(list->text_flags, 34u);
    }
  }
}

QT_TEST(DrawnWidgets, AShapeIsScaledBySizeAndPlacedAtThePlace) {
  ShapeWidget* w = qt::NewRecord<ShapeWidget>();
  // Only the animated base is constructed, so the shape is set by hand and ShapeWidget::Draw is
  // called directly instead of through WidgetDraw.
  AnimatedWidget::Construct(&w->base, 0.5f);
  w->shape = kTiles;
  ShowAt(&w->base, 0.125f, 0.875f, 0.5f, 0.25f, 0x80808080u);
  Renderer* list = DrawList();
  ShapeWidget::Draw(w, list);
  const RenderListEntry* e = list->heads[2];
  QT_ASSERT_TRUE(e != nullptr);
  QT_EXPECT_EQ(GuestAddress(e->drawable), kTiles);
  QT_EXPECT_NEAR(At(e, 0), 0.5f, 1e-6f);
  QT_EXPECT_NEAR(At(e, 5), 0.25f, 1e-6f);
  // A shape's place goes into the matrix as it is, with no half size taken off as for the tiled
  // picture.
  QT_EXPECT_NEAR(At(e, 12), 0.125f, 1e-6f);
  QT_EXPECT_NEAR(At(e, 13), 0.875f, 1e-6f);
  QT_EXPECT_TRUE(e->next == nullptr);
}

QT_TEST(DrawnWidgets, NothingIsDrawnWhileHiddenButTheDrawPassesOn) {
  UseTextTable();
  TiledPicture* picture = TiledPicture::Construct(qt::NewRecord<TiledPicture>(), kTiles, 0.5f);
  ShowAt(&picture->base, 0.5f, 0.5f, 1.0f, 1.0f, 0x80808080u);
  Label* label = Label::Construct(qt::NewRecord<Label>(), kFont, 1, 34, 0.5f);
  ShowAt(&label->base, 0.5f, 0.5f, 1.0f, 1.0f, 0x80808080u);
  Widget::Hide(&picture->base.base);
  Clock c;
  c.At(&picture->base.base, 10);
  QT_ASSERT_EQ(WidgetState(&picture->base.base), kHidden);
  // The chain link is the address of the whole label, which works because its Widget lies at the
  // start of the record.
  picture->base.base.next = GuestAddress(label);
  Renderer* list = DrawList();
  WidgetDraw(&picture->base.base, list);
  // The label's text goes to the queue and not to this chain, so 0 here speaks for the picture
  // alone, and the count of 1 below shows that the draw went on to the next widget.
  QT_EXPECT_EQ(CountOn(list, 2), 0u);
  TextGroup* g = TextQueueFind(&list->texts, static_cast<s32>(kFont));
  QT_ASSERT_TRUE(g != nullptr);
  QT_EXPECT_EQ(g->count, 1);
}

QT_TEST(DrawnWidgets, ARectangleLosesItsEffectOnItsHiddenFrames) {
  struct Case {
    const char* label;
    bool rectangle;
    u32 effect_after;
  };
  const Case cases[] = {
      {"rectangle", true, 0u},
      {"animated widget", false, 0x00600000u},
  };
  for (const Case& c : cases) {
    qt::UseClockConstants();
    // Both kinds are handled as AnimatedWidget and go through the same steps; the plain one is the
    // control that keeps its effect.
    AnimatedWidget* w = c.rectangle
                            ? &RectangleWidget::Construct(qt::NewRecord<RectangleWidget>(), 0.5f)->base
                            : AnimatedWidget::Construct(qt::NewRecord<AnimatedWidget>(), 0.5f);
    Clock clock;
    Widget::Appear(&w->base, 0, 0);
    clock.At(&w->base, 0);
    w->base.effect = 0x00600000u;
    Widget::Disappear(&w->base, 0, 0);
    // Two updates follow the zero-length disappearance so that a frame also runs with the widget
    // already hidden.
    clock.At(&w->base, 10);
    clock.At(&w->base, 20);
    QT_EXPECT_EQ(WidgetState(&w->base), kHidden);
    QT_EXPECT_EQ(w->base.effect, c.effect_after);
    if (w->base.effect != c.effect_after) QT_FAIL(c.label);
  }
}

QT_TEST(DrawnWidgets, RectanglesStartFromTheDefaultCorners) {
  // The defaults are written before the constructors run, since these copy them into the widget.
  qr::guest::RectangleDefaultColour() = 0x80405060u;
  qr::guest::RectangleDefaultFirst()[0] = qr::guest::RectangleDefaultFirst()[1] = 0.0f;
  qr::guest::RectangleDefaultSecond()[0] = qr::guest::RectangleDefaultSecond()[1] = 1.0f;
  RectangleWidget* fit = RectangleWidget::Construct(qt::NewRecord<RectangleWidget>(), 0.25f);
  RectangleWidget* centred = RectangleWidget::ConstructCentred(qt::NewRecord<RectangleWidget>());
  QT_EXPECT_EQ(fit->base.base.state, 0x1C00u);
  QT_EXPECT_EQ(centred->base.base.state, 0x1800u);
  QT_EXPECT_NEAR(fit->base.base.anchor, 0.25f, 1e-6f);
  QT_EXPECT_NEAR(centred->base.base.anchor, 0.5f, 1e-6f);
  RectangleWidget* both[] = {fit, centred};
  for (RectangleWidget* w : both) {
    QT_EXPECT_EQ(w->base.shown_colour, 0x80405060u);
    QT_EXPECT_EQ(w->base.hidden_colour, 0x80405060u);
    QT_EXPECT_NEAR(w->base.shown_place[0], 0.0f, 1e-6f);
    // For a rectangle shown_size holds the second corner, not an extent, hence the default second
    // corner's 1.0.
    QT_EXPECT_NEAR(w->base.shown_size[1], 1.0f, 1e-6f);
  }
}
