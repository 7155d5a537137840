/*
 * Turns the current place, size and colour of the HUD's drawn widgets into shapes and text queued
 * on the renderer. Shapes, tiles and labels share Placed, which copies, fits and scales the two
 * vectors and sets the list's colour before the queue call. Sprites fit their two corners
 * themselves, and rings are laid out in Update, so their Draw only queues finished strips. The
 * Update methods run Widget::Update first and go on only while the widget is drawn; the Draw
 * methods end with Widget::Draw even when the widget itself is not drawn, so the rest of its chain
 * still gets its turn. Constructors store a class table address after the base constructor has
 * run, and the slot tables at the end bind those addresses to the methods.
 */
#include "game/hud/drawn_widgets.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/colour.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_texts.h"
#include "game/hud/widget_effects.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/text2d/colours.h"
#include "game/text2d/radial_strips.h"
#include "game/text2d/text_queue.h"

namespace {
// The two start states differ in one bit, 0x400, the fit to the screen that Placed tests.
inline constexpr u32 kRectangleConstructState = 0x1C00u;  // New, layer 3, fit to screen
inline constexpr u32 kRectangleCentredState = 0x1800u;    // New, layer 3

void Copy2(f32* to, const f32* from) {
  to[0] = from[0];
  to[1] = from[1];
}

// Hidden and shown values start out equal, so both ends of a transition agree until a setter gives
// them different ones. It has to run after the base constructor, because it also replaces the
// method table.
void RectangleDefaults(RectangleWidget* w) {
  AnimatedWidget& a = w->base;
  a.hidden_colour = a.shown_colour = qr::guest::RectangleDefaultColour();
  Copy2(a.hidden_place, qr::guest::RectangleDefaultFirst());
  Copy2(a.shown_place, qr::guest::RectangleDefaultFirst());
  Copy2(a.hidden_size, qr::guest::RectangleDefaultSecond());
  Copy2(a.shown_size, qr::guest::RectangleDefaultSecond());
  a.base.table = qr::guest::kRectangleWidgetMethods;
}


// The common placing: the place and size fitted to the screen when asked and the size scaled by
// the scale source; the draw list takes the widget's colour.
void Placed(const AnimatedWidget* a, f32* place, f32* size, Renderer* list) {
  // The fit and the scale work on copies. Done in the widget itself they would add up from frame
  // to frame.
  Copy2(place, a->place);
  Copy2(size, a->size);
  if (a->base.state & kWidgetFitToScreen) {
    FitPlaceToScreen(false, &a->base.anchor, reinterpret_cast<Vector2*>(place));
    FitSizeToScreen(false, reinterpret_cast<Vector2*>(size));
  }
  // The source's factor is the f32 at +16 of the record it points to, and 0 means no source. Only
  // the size is multiplied, after the fit, so the widget grows or shrinks while its place stays
  // put.
  if (a->base.scale_source != 0) {
    const f32 k = *GuestPointer<const f32>(a->base.scale_source + 16);
    size[0] = size[0] * k;
    size[1] = size[1] * k;
  }
  list->colour = a->colour;
}

// Identity with the scale on the diagonal and the translation in the last row.
Matrix4x4 ScaledAt(f32 sx, f32 sy, f32 x, f32 y) {
  // Points are row vectors: with scale (2, 2) and translation (0.5, 0.1) the point (0.1, 0) lands
  // on (0.7, 0.1).
  Matrix4x4 m{};
  m.m[0] = sx;
  m.m[5] = sy;
  m.m[10] = 1.0f;
  m.m[15] = 1.0f;
  m.m[12] = x;
  m.m[13] = y;
  return m;
}

// A label's text at the placed place, scaled by the placed size, in its font and style.
void QueueLabelText(const AnimatedWidget* a, u32 font, s32 style, const char* text,
                    Renderer* list) {
  f32 place[2], size[2];
  Placed(a, place, size, list);
  // Font, flags and scale are state of the list, so they must be set before QueueText, as Placed
  // has already done for the colour.
  list->font = font;
  list->text_flags = static_cast<u32>(style);
  list->text_scale_x = size[0];
  list->text_scale_y = size[1];
  QueueText(list, text, place[0], place[1]);
}

}  // namespace

RectangleWidget* RectangleWidget::Construct(RectangleWidget* w, f32 anchor) {
  AnimatedWidget::Construct(&w->base, anchor);
  // A plain assignment: whatever state the base constructor left is replaced, not added to.
  w->base.base.state = kRectangleConstructState;
  RectangleDefaults(w);
  return w;
}
QR_RETAIL_PORT(0x002571B0, RectangleWidget::Construct);

RectangleWidget* RectangleWidget::ConstructCentred(RectangleWidget* w) {
  AnimatedWidget::Construct(&w->base, 0.5f);
  w->base.base.state = kRectangleCentredState;
  RectangleDefaults(w);
  return w;
}
QR_RETAIL_PORT(0x0025B970, RectangleWidget::ConstructCentred);

void RectangleWidget::Destroy(RectangleWidget* w, u32 flags) {
  Widget::Destroy(&w->base.base, flags);
}
QR_RETAIL_PORT(0x0025B3B0, RectangleWidget::Destroy);

void RectangleWidget::WhileHidden(RectangleWidget* w, s32 elapsed) {
  AnimatedWidget::WhileHidden(&w->base, elapsed);
  // Only the link is dropped and nothing is freed here, so an effect must be attached again after
  // the widget has been hidden.
  w->base.base.effect = 0;
}

void ShapeWidget::Destroy(ShapeWidget* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x0025B158, ShapeWidget::Destroy);

void ShapeWidget::Draw(ShapeWidget* w, Renderer* list) {
  if (WidgetDrawn(&w->base.base)) {
    f32 place[2], size[2];
    Placed(&w->base, place, size, list);
    const Matrix4x4 m = ScaledAt(size[0], size[1], place[0], place[1]);
    QueuePlacedShape(list, &m, GuestPointer<void>(w->shape), WidgetLayer(&w->base.base));
  }
  Widget::Draw(&w->base.base, list);
}
QR_RETAIL_PORT(0x00256238, ShapeWidget::Draw);

// Unlike the rectangles, this keeps the state word that AnimatedWidget::Construct leaves.
TiledPicture* TiledPicture::Construct(TiledPicture* w, u32 tiles, f32 anchor) {
  AnimatedWidget::Construct(&w->base, anchor);
  w->tiles = tiles;
  w->base.base.table = qr::guest::kTiledPictureMethods;
  return w;
}
QR_RETAIL_PORT(0x0025A250, TiledPicture::Construct);

void TiledPicture::Destroy(TiledPicture* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x0025A228, TiledPicture::Destroy);

void TiledPicture::Draw(TiledPicture* w, Renderer* list) {
  if (WidgetDrawn(&w->base.base)) {
    f32 place[2], size[2];
    Placed(&w->base, place, size, list);
    // The place is the picture's middle. Half the height is one tile's height, so th also serves
    // as the step up to the top edge. With place (0.5, 0.5) and size (1, 1) a tile is 0.25 by 0.5
    // and the corner is (0, 0); tile 5 is column 1, row 1 and goes to (0.25, 0.5).
    const f32 tw = size[0] * 0.25f, th = size[1] * 0.5f;
    const f32 left = place[0] - size[0] * 0.5f, top = place[1] - th;
    for (u32 i = 0; i < kPictureTiles; ++i) {
      const f32 column = static_cast<f32>(i % 4), row = static_cast<f32>(i / 4);
      const Matrix4x4 m = ScaledAt(tw, th, left + tw * column, top + th * row);
      // Tile i's record starts 32 * i bytes after the first, row by row from the top left.
      QueuePlacedShape(list, &m, GuestPointer<void>(w->tiles + kPictureTileBytes * i),
                       WidgetLayer(&w->base.base));
    }
  }
  Widget::Draw(&w->base.base, list);
}
QR_RETAIL_PORT(0x00255450, TiledPicture::Draw);

Label* Label::Construct(Label* w, u32 font, s32 text_id, s32 style, f32 anchor) {
  AnimatedWidget::Construct(&w->base, anchor);
  w->font = font;
  w->text_id = text_id;
  w->style = style;
  w->base.base.table = qr::guest::kLabelMethods;
  return w;
}
QR_RETAIL_PORT(0x0025A9A0, Label::Construct);

void Label::Destroy(Label* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x0025A978, Label::Destroy);

// The text is looked up by id on each draw and not kept, so a change of the current text table
// shows at the next draw.
void Label::Draw(Label* w, Renderer* list) {
  if (WidgetDrawn(&w->base.base))
    QueueLabelText(&w->base, w->font, w->style, GameTextLine(w->text_id), list);
  Widget::Draw(&w->base.base, list);
}
QR_RETAIL_PORT(0x00255D08, Label::Draw);

namespace {
inline constexpr f32 kTwoPi = 6.2831855f;
inline constexpr f32 kPi = 3.1415927f;
// An offset no larger than this on both axes counts as no shadow.
inline constexpr f32 kShadowEpsilon = 0.00005f;
inline constexpr u32 kTextLineStyle = 34;
inline constexpr u32 kPlainColour = 15;

// SinCosRadians writes a pair, the sine first; the cosine is not used.
f32 Sine(f32 radians) {
  f32 sc[2];
  SinCosRadians(sc, radians);
  return sc[0];
}

// A time that runs round its period; a period of 0 or less does not advance.
void Advance(f32* time, f32 period, f32 dt) {
  // The constructor's -1 ends here, so the time stays at 0 and the sine taken from it is 0 too.
  if (period <= 0.0f) return;
  *time = *time + dt;
  // Subtracting the period, not resetting to 0, keeps the overshoot and so the rhythm: time 1.9
  // plus 0.3 with a period of 2 gives 0.2.
  if (*time >= period) *time = *time - period;
}

bool HasShadow(const Widget* w) {
  return gm::Abs(w->shadow_x) > kShadowEpsilon || gm::Abs(w->shadow_y) > kShadowEpsilon;
}

// The shadow's offset this frame: the widget's offset by its visibility, fitted as a size.
Vector2 ShadowOffset(Widget* w, s32 to_pixels) {
  // The shadow moves out as the widget appears: an offset of 0.02 at visibility 0.5 is 0.01 before
  // the fit.
  const f32 v = Widget::Visibility(w);
  f32 offset[2] = {w->shadow_x * v, w->shadow_y * v};
  Widget::FitSize(w, to_pixels, offset);
  return Vector2{offset[0], offset[1]};
}

u32 ShadowColour(const AnimatedWidget* a) {
  // The tint changes its argument in place, so it works on a copy and the widget's own colour
  // stays as it was for the main draw.
  u32 colour = a->colour;
  ColourTint(&colour, a->base.shadow_colour);
  return colour;
}

// The spin angle in 16-bit units, or false when the sprite does not spin.
bool SpinAngle(const SpriteWidget* w, s32* angle) {
  // One of the two must be above 0, so negative values alone do not turn the sprite. The angle
  // swings round spin_base and does not keep turning: base 0 and amount 0.2 reach 0.2 radians a
  // quarter of the way through the period. With time 0 and period -1 the sine is 0 and the sprite
  // holds the fixed angle spin_base.
  if (!(w->spin_base > 0.0f || w->spin_amount > 0.0f)) return false;
  AngleFrom(angle, 0, Sine(kTwoPi * w->spin_time / w->spin_period) * w->spin_amount + w->spin_base);
  return true;
}

// m := (rotation about z by the angle) x m.
void TurnFirst(Matrix4x4* m, s32 angle) {
  // With the rotation on the left the shape turns about its own origin before it is scaled and
  // moved. The other order would swing it round the origin of the screen.
  Matrix4x4 r;
  MatrixRotationZ(&r, &angle);
  MultiplyMatrices(&r, m, m);
}

// There is no range check: callers keep i below ring_count and test the result, since an empty
// slot holds address 0.
RadialStrip2D* RingAt(const RingWidget* w, u32 i) {
  return GuestPointer<RadialStrip2D>(GuestPointer<const u32>(w->rings)[i]);
}

// The last ring of the widget that is not an empty slot, 0 when none is.
const RadialStrip2D* LastRing(const RingWidget* w) {
  // Counting from ring_count down to 1 and reading i - 1 keeps the unsigned index from wrapping
  // when there are no rings.
  for (u32 i = w->ring_count; i > 0 && w->rings != 0; --i) {
    if (const RadialStrip2D* r = RingAt(w, i - 1)) return r;
  }
  return nullptr;
}
}  // namespace

SpriteWidget* SpriteWidget::Construct(SpriteWidget* w, u32 sprite, f32 anchor) {
  RectangleWidget::Construct(&w->base, anchor);
  // RectangleWidget::Construct has just stored the rectangle's table, so the sprite's must be
  // written after it.
  w->base.base.base.table = qr::guest::kSpriteWidgetMethods;
  w->sprite = sprite;
  w->emitter = 0;
  w->pulse_time = w->pulse_amount = 0.0f;
  w->bob_time = w->bob_base = w->bob_amount = 0.0f;
  w->spin_time = w->spin_base = w->spin_amount = 0.0f;
  // A negative period switches a motion off: Advance leaves its time at 0, and Draw takes a pulse
  // factor of 1.
  w->pulse_period = w->bob_period = w->spin_period = -1.0f;
  return w;
}
QR_RETAIL_PORT(0x0025B4C0, SpriteWidget::Construct);

SpriteWidget* SpriteWidget::ConstructCentred(SpriteWidget* w, u32 sprite) {
  Construct(w, sprite, 0.5f);
  // The full constructor has set the fitted state; replacing the word afterwards takes the fit
  // away and leaves the rest as built.
  w->base.base.base.state = kRectangleCentredState;
  return w;
}
QR_RETAIL_PORT(0x0025B440, SpriteWidget::ConstructCentred);

void SpriteWidget::Destroy(SpriteWidget* w, u32 flags) {
  Widget::Destroy(&w->base.base.base, flags);
}
QR_RETAIL_PORT(0x0025B400, SpriteWidget::Destroy);

void SpriteWidget::Update(SpriteWidget* w, const TimeClock* clock) {
  Widget* widget = &w->base.base.base;
  // This comes first so that the drawn test below sees the state it leaves.
  Widget::Update(widget, clock);
  if (!WidgetDrawn(widget)) return;
  // The clock's integer delta in the unit of the three periods; the emitter and the effect are
  // stepped by the same value.
  const f32 dt = static_cast<f32>(clock->delta) * qr::guest::TimeToTicks();
  Advance(&w->pulse_time, w->pulse_period, dt);
  Advance(&w->bob_time, w->bob_period, dt);
  Advance(&w->spin_time, w->spin_period, dt);
  if (w->emitter == 0 && widget->effect == 0) return;
  const AnimatedWidget& a = w->base.base;
  // For a sprite these are its two corners, not a place and an extent, and they are not fitted to
  // the screen.
  Vector2 place{a.place[0], a.place[1]}, size{a.size[0], a.size[1]};
  if (w->emitter != 0) Emitter2DStep(GuestPointer<Emitter2D>(w->emitter), &place, &size, dt);
  if (widget->effect != 0) {
    // The step's result replaces the link, so a step that returns 0 ends the effect. The flag is
    // true only in the Shown state, not while the widget appears or disappears.
    widget->effect = EffectStep(widget->effect, &place, &size,
                                WidgetEnteredState(widget) == widget_state::kShown, dt);
  }
}
QR_RETAIL_PORT(0x00256E78, SpriteWidget::Update);

// Builds one matrix from scale, pulse, bob, spin and effect, queues the sprite with it, preceded
// by a shadow if it has one, and then draws the emitter and effect with a second matrix that has
// no scale.
void SpriteWidget::Draw(SpriteWidget* w, Renderer* list) {
  AnimatedWidget* a = &w->base.base;
  Widget* widget = &a->base;
  if (WidgetDrawn(widget)) {
    const u8* sprite = GuestPointer<const u8>(w->sprite);
    const bool centred = sprite[8] != 0;
    f32 c1[2], c2[2];
    Copy2(c1, a->place);
    Copy2(c2, a->size);
    // Taken from the corners before they are fitted, because the scale goes through FitSize
    // itself; fitted corners would bring the fit in twice. Corners (0.1, 0.1) and (0.5, 0.3) with
    // a sprite of 0.2 by 0.1 give a scale of (2, 2).
    f32 scale[2] = {(c2[0] - c1[0]) / *reinterpret_cast<const f32*>(sprite + 24),
                    (c2[1] - c1[1]) / *reinterpret_cast<const f32*>(sprite + 28)};
    Widget::FitPlace(widget, 0, c1);
    Widget::FitPlace(widget, 0, c2);
    Widget::FitSize(widget, 0, scale);
    // Half a sine wave per period, so the scale swells once and comes back to 1: an amount of 0.1
    // gives 1.1 at the middle of the period. The test also keeps the inactive period of -1 out of
    // the division.
    const f32 k = w->pulse_period > 0.0f
                      ? 1.0f + Sine(kPi * w->pulse_time / w->pulse_period) * w->pulse_amount
                      : 1.0f;
    scale[0] = scale[0] * k;
    scale[1] = scale[1] * k;
    // A centred sprite is placed by the middle of its corners, any other by its first corner.
    if (centred) {
      c1[0] = (c1[0] + c2[0]) * 0.5f;
      c1[1] = (c1[1] + c2[1]) * 0.5f;
    }
    // The bob is added after the fit, so it is in fitted units, and it moves the sprite only along
    // y. If it has a base but no running period, the sprite is shifted by that fixed base.
    if (w->bob_base > 0.0f || w->bob_amount > 0.0f) {
      c1[1] = c1[1] + (w->bob_base + Sine(kTwoPi * w->bob_time / w->bob_period) * w->bob_amount);
    }
    Matrix4x4 m = ScaledAt(scale[0], scale[1], c1[0], c1[1]);
    s32 angle = 0;
    const bool spins = SpinAngle(w, &angle);
    if (spins) TurnFirst(&m, angle);
    // The effect changes the matrix before the shadow is made from it, so shadow and sprite move
    // together.
    if (widget->effect != 0) EffectChange(widget->effect, &m);
    const u32 layer = WidgetLayer(widget);
    if (HasShadow(widget)) {
      const Vector2 offset = ShadowOffset(widget, 0);
      list->colour = ShadowColour(a);
      // Added to the finished matrix, the offset keeps its direction on the screen however far the
      // sprite is turned. It is taken off again below, so that the sprite uses the same matrix
      // without it.
      m.m[12] = m.m[12] + offset.x;
      m.m[13] = m.m[13] + offset.y;
      QueuePlacedShape(list, &m, GuestPointer<void>(w->sprite), layer - 1);
      m.m[12] = m.m[12] - offset.x;
      m.m[13] = m.m[13] - offset.y;
    }
    // Set again here because the shadow may have left its tinted colour on the list.
    list->colour = a->colour;
    QueuePlacedShape(list, &m, GuestPointer<void>(w->sprite), layer);
    if (w->emitter != 0 || widget->effect != 0) {
      // A centred sprite already has its middle in c1; averaging again would pull it towards the
      // second corner.
      if (!centred) {
        c1[0] = (c1[0] + c2[0]) * 0.5f;
        c1[1] = (c1[1] + c2[1]) * 0.5f;
      }
      // Turned while the translation is still zero and moved afterwards, so emitter and effect
      // share the sprite's angle about its centre but not its stretch or pulse.
      Matrix4x4 n = ScaledAt(1.0f, 1.0f, 0.0f, 0.0f);
      if (spins) TurnFirst(&n, angle);
      n.m[12] = c1[0];
      n.m[13] = c1[1];
      if (w->emitter != 0) {
        CallClassTableAt(GuestPointer<void>(w->emitter), Emitter2D::kTableWord, emitter_slot::kDraw,
                         &n);
      }
      if (widget->effect != 0) EffectDrawPlaced(widget->effect, &n);
    }
  }
  Widget::Draw(widget, list);
}
QR_RETAIL_PORT(0x00256788, SpriteWidget::Draw);

StringLabel* StringLabel::Construct(StringLabel* w, u32 font, s32 style, f32 anchor) {
  AnimatedWidget::Construct(&w->base, anchor);
  w->font = font;
  w->style = style;
  w->text = GameString{0, 0, 0};
  w->base.base.table = qr::guest::kStringLabelMethods;
  return w;
}
QR_RETAIL_PORT(0x0025B670, StringLabel::Construct);

void StringLabel::Destroy(StringLabel* w, u32 flags) {
  // The string goes first, because with some flags the widget's own memory may be gone after the
  // base destroy.
  StringDelete(&w->text);
  Widget::Destroy(&w->base.base, flags);
}
QR_RETAIL_PORT(0x0025B538, StringLabel::Destroy);

void StringLabel::Draw(StringLabel* w, Renderer* list) {
  if (WidgetDrawn(&w->base.base))
    QueueLabelText(&w->base, w->font, w->style, TextOf(&w->text), list);
  Widget::Draw(&w->base.base, list);
}
QR_RETAIL_PORT(0x00257088, StringLabel::Draw);

void TextLineConstruct(TextLine* line, u32 font) {
  line->font = font;
  line->style = kTextLineStyle;
  line->text = GameString{};
  GetColor(&line->colour, kPlainColour);
  line->place[0] = line->place[1] = 0.5f;
  line->scale[0] = line->scale[1] = 1.0f;
  line->shown_since = line->show_time = 0;
  line->target = 0;
}
QR_RETAIL_PORT(0x0025B580, TextLineConstruct);

void TextLineUpdate(TextLine* line, const TimeClock* clock) {
  if (line->text.length != 0) {
    // Zero means not started: the first update that finds a text stores the clock's time. With a
    // start of 1000 and a show time of 300 the line runs out at 1300.
    if (line->shown_since == 0) {
      line->shown_since = clock->time;
    } else if (clock->time - line->shown_since >= line->show_time) {
      // Both times return to their not-started value; the text is not emptied here.
      line->show_time = line->shown_since = 0;
    }
  }
  // The copy stands outside the length test, so it runs on each update while there is a target.
  if (line->target != 0) {
    CreateStringFromChar(&GuestPointer<StringLabel>(line->target)->text,
                         GuestPointer<const char>(line->text.text));
  }
}
QR_RETAIL_PORT(0x00257018, TextLineUpdate);

void TextLineDraw(TextLine* line, Renderer* list) {
  // With a target the label draws the text, and queueing it here too would show it twice. A text
  // line is not a widget, so its place and scale go to the queue without a fit to the screen.
  if (line->text.length == 0 || line->target != 0) return;
  list->colour = line->colour;
  list->text_scale_x = line->scale[0];
  list->text_scale_y = line->scale[1];
  list->font = line->font;
  list->text_flags = static_cast<u32>(line->style);
  QueueText(list, TextOf(&line->text), line->place[0], line->place[1]);
}
QR_RETAIL_PORT(0x0025B5F8, TextLineDraw);

RingWidget* RingWidget::Construct(RingWidget* w, u8 count, u8 width, u8 depth, u32 leader,
                                  f32 anchor) {
  AnimatedWidget::Construct(&w->base, anchor);
  w->base.base.table = qr::guest::kRingWidgetMethods;
  w->ring_width = width;
  w->ring_depth = depth;
  w->flags = 0;
  w->leader = leader;
  // One 4-byte address per ring, so 8 rings take 32 bytes. The zero fill matters, as it marks the
  // slots as empty until AddRing fills them.
  void* rings = ZeroFilled(QR_ALLOCATE2(count * 4u, "RingWidget::Construct"), count * 4u);
  w->rings = GuestAddress(rings);
  // With no array the count becomes 0, so the loops over the rings and AddRing's range test never
  // touch it.
  w->ring_count = rings != nullptr ? count : 0;
  return w;
}
QR_RETAIL_PORT(0x0025B190, RingWidget::Construct);

u32 RingWidget::AddRing(RingWidget* w, u32 slot, u32 material) {
  if (slot >= w->ring_count) return 0;
  auto* ring = QR_NEW(RadialStrip2D, "RingWidget::AddRing");
  if (ring == nullptr) return 0;
  // A width of 1 and a depth of 64 give 65 steps, one more than the depth.
  Ring_Construct(ring, w->ring_width * (w->ring_depth + 1), GuestPointer<Material>(material));
  GuestPointer<u32>(w->rings)[slot] = GuestAddress(ring);
  return GuestAddress(ring);
}
QR_RETAIL_PORT(0x0025B2F8, RingWidget::AddRing);

// Works from the shown place and size, not the current ones, so the answer holds still during a
// transition. If ring 0 is missing, *point is left as it was.
void RingWidget::PointAt(RingWidget* w, Vector2* point, f32 value) {
  const RadialStrip2D* ring = w->ring_count > 0 ? RingAt(w, 0) : nullptr;
  if (ring == nullptr) return;
  const Vector2 place{w->base.shown_place[0], w->base.shown_place[1]};
  const Vector2 size{w->base.shown_size[0], w->base.shown_size[1]};
  Ring_PointAt(ring, &place, &size, point, value);
}
QR_RETAIL_PORT(0x0025B380, RingWidget::PointAt);

void RingWidget::Update(RingWidget* w, const TimeClock* clock) {
  Widget* widget = &w->base.base;
  Widget::Update(widget, clock);
  if (!WidgetDrawn(widget)) return;
  f32 place[2];
  Copy2(place, w->base.place);
  // Only the place is fitted here; the size goes to Ring_Update as the widget holds it.
  Widget::FitPlace(widget, 0, place);
  const Vector2 centre{place[0], place[1]}, size{w->base.size[0], w->base.size[1]};
  const bool alone = (w->flags & kRingsStandAlone) != 0;
  const RingWidget* leader = GuestPointer<const RingWidget>(w->leader);
  // The chain starts at the leader's last ring, or at nothing when there is no leader or the rings
  // stand alone.
  const RadialStrip2D* followed = !alone && leader != nullptr ? LastRing(leader) : nullptr;
  for (u32 i = 0; i < w->ring_count; ++i) {
    RadialStrip2D* ring = RingAt(w, i);
    if (ring == nullptr) continue;
    Ring_Update(ring, GuestAddress(clock), w->ring_width, w->ring_depth, w->base.colour, &centre,
                &size, alone ? nullptr : followed);
    // Empty slots are passed over without breaking the chain: with slots 0 and 2 filled and 1
    // empty, ring 2 follows ring 0.
    followed = ring;
  }
}
QR_RETAIL_PORT(0x00256378, RingWidget::Update);

void RingWidget::Draw(RingWidget* w, Renderer* list) {
  Widget* widget = &w->base.base;
  if (WidgetDrawn(widget)) {
    const u32 layer = WidgetLayer(widget);
    if (HasShadow(widget)) {
      // The rings ask for the offset with to_pixels 1, where the sprite passes 0.
      const Vector2 offset = ShadowOffset(widget, 1);
      const Matrix4x4 m = ScaledAt(1.0f, 1.0f, offset.x, offset.y);
      list->colour = ShadowColour(&w->base);
      // The shadows of the whole chain are queued before its rings and one layer lower, so no ring
      // is covered by the shadow of another.
      for (u32 i = 0; i < w->ring_count; ++i) {
        if (RadialStrip2D* ring = RingAt(w, i)) QueuePlacedShape(list, &m, ring, layer - 1);
      }
    }
    // Update has already given the widget's colour to the rings, so the list takes the plain one.
    // The rings also carry their own positions, which is why they are queued without a matrix.
    GetColor(&list->colour, kPlainColour);
    for (u32 i = 0; i < w->ring_count; ++i) {
      if (RadialStrip2D* ring = RingAt(w, i)) QueueShape(list, ring, layer);
    }
  }
  Widget::Draw(widget, list);
}
QR_RETAIL_PORT(0x00256518, RingWidget::Draw);

void RingWidget::Destroy(RingWidget* w, u32 flags) {
  for (u32 i = 0; i < w->ring_count; ++i) {
    // Every ring is a radial strip: its own destroy frees the point and colour arrays as well.
    if (RadialStrip2D* ring = RingAt(w, i)) RadialStripDestroy(ring, 3);
  }
  // The array can go only after the loop, which reads the ring addresses from it.
  if (w->rings != 0) MemoryDeallocate2_(GuestPointer<void>(w->rings));
  // With address and count at 0, LastRing finds nothing here if another ring widget still follows
  // this one.
  w->rings = 0;
  w->ring_count = 0;
  Widget::Destroy(&w->base.base, flags);
}
QR_RETAIL_PORT(0x0025B248, RingWidget::Destroy);

namespace {
// Shortens the tables below, where each lists the animated widget's common slots and then its own
// destroy and draw.
#define QR_DRAWN_SLOT(slot, method) QR_SLOT_METHOD(slot, 0, &method)
// A plain rectangle draws nothing itself: its draw slot is Widget::Draw, which passes the call
// down the chain.
const ClassTableSlot kRectangleSlots[] = {
    QR_ANIMATED_WIDGET_SLOTS(RectangleWidget::WhileHidden, Widget::Update),
    QR_DRAWN_SLOT(widget_slot::kDestroy, RectangleWidget::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, Widget::Draw),
};
const ClassTableSlot kTiledPictureSlots[] = {
    QR_ANIMATED_WIDGET_SLOTS(AnimatedWidget::WhileHidden, Widget::Update),
    QR_DRAWN_SLOT(widget_slot::kDestroy, TiledPicture::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, TiledPicture::Draw),
};
const ClassTableSlot kLabelSlots[] = {
    QR_ANIMATED_WIDGET_SLOTS(AnimatedWidget::WhileHidden, Widget::Update),
    QR_DRAWN_SLOT(widget_slot::kDestroy, Label::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, Label::Draw),
};
// Sprites take the rectangle's WhileHidden, so hiding one also drops its effect.
const ClassTableSlot kSpriteSlots[] = {
    QR_ANIMATED_WIDGET_SLOTS(RectangleWidget::WhileHidden, SpriteWidget::Update),
    QR_DRAWN_SLOT(widget_slot::kDestroy, SpriteWidget::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, SpriteWidget::Draw),
};
const ClassTableSlot kStringLabelSlots[] = {
    QR_ANIMATED_WIDGET_SLOTS(AnimatedWidget::WhileHidden, Widget::Update),
    QR_DRAWN_SLOT(widget_slot::kDestroy, StringLabel::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, StringLabel::Draw),
};
const ClassTableSlot kRingSlots[] = {
    QR_ANIMATED_WIDGET_SLOTS(AnimatedWidget::WhileHidden, RingWidget::Update),
    QR_DRAWN_SLOT(widget_slot::kDestroy, RingWidget::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, RingWidget::Draw),
};
#undef QR_DRAWN_SLOT
}  // namespace
// The address given here must be the one the constructor stores in the widget, or calls through
// the table would not reach these methods.
QR_CLASS_TABLE(RectangleWidget, qr::guest::kRectangleWidgetMethods, kRectangleSlots);
QR_CLASS_TABLE(TiledPicture, qr::guest::kTiledPictureMethods, kTiledPictureSlots);
QR_CLASS_TABLE(Label, qr::guest::kLabelMethods, kLabelSlots);
QR_CLASS_TABLE(SpriteWidget, qr::guest::kSpriteWidgetMethods, kSpriteSlots);
QR_CLASS_TABLE(StringLabel, qr::guest::kStringLabelMethods, kStringLabelSlots);
QR_CLASS_TABLE(RingWidget, qr::guest::kRingWidgetMethods, kRingSlots);
