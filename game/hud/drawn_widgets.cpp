#include "game/hud/drawn_widgets.h"

#include "game/core/class_table.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/text2d/text_queue.h"

namespace {
inline constexpr u32 kRectangleConstructState = 0x1C00u;  // New, layer 3, fit to screen
inline constexpr u32 kRectangleCentredState = 0x1800u;    // New, layer 3

void Copy2(f32* to, const f32* from) {
  to[0] = from[0];
  to[1] = from[1];
}

void RectangleDefaults(RectangleWidget* w) {
  AnimatedWidget& a = w->base;
  a.hidden_colour = a.shown_colour = qr::guest::RectangleDefaultColour();
  Copy2(a.hidden_place, qr::guest::RectangleDefaultFirst());
  Copy2(a.shown_place, qr::guest::RectangleDefaultFirst());
  Copy2(a.hidden_size, qr::guest::RectangleDefaultSecond());
  Copy2(a.shown_size, qr::guest::RectangleDefaultSecond());
  a.base.table = qr::guest::kRectangleWidgetMethods;
}

// Drawn only while Appearing, Shown or Disappearing and not suppressed.
bool Drawn(const Widget* w) {
  const u32 state = WidgetEnteredState(w);
  return (w->state & kWidgetSuppressed) == 0 && state != widget_state::kNew && state != widget_state::kHidden;
}

// The common placing: the place and size fitted to the screen when asked and the size scaled by
// the scale source; the draw list takes the widget's colour.
void Placed(const AnimatedWidget* a, f32* place, f32* size, Renderer* list) {
  Copy2(place, a->place);
  Copy2(size, a->size);
  if (a->base.state & kWidgetFitToScreen) {
    FitPlaceToScreen(false, &a->base.anchor, reinterpret_cast<Vector2*>(place));
    FitSizeToScreen(false, reinterpret_cast<Vector2*>(size));
  }
  if (a->base.scale_source != 0) {
    const f32 k = *GuestPointer<const f32>(a->base.scale_source + 16);
    size[0] = size[0] * k;
    size[1] = size[1] * k;
  }
  list->colour = a->colour;
}

// Identity with the scale on the diagonal and the translation in the last row.
Matrix4x4 ScaledAt(f32 sx, f32 sy, f32 x, f32 y) {
  Matrix4x4 m{};
  m.m[0] = sx;
  m.m[5] = sy;
  m.m[10] = 1.0f;
  m.m[15] = 1.0f;
  m.m[12] = x;
  m.m[13] = y;
  return m;
}

// Entry `id` of the current text table, 0 when there is none.
const char* TableText(s32 id) {
  const u32 table = qr::guest::CurrentTextTable();
  return table != 0 ? GuestPointer<const char>(GuestPointer<const u32>(table)[id]) : nullptr;
}
}  // namespace

RectangleWidget* RectangleWidget::Construct(RectangleWidget* w, f32 anchor) {
  AnimatedWidget::Construct(&w->base, anchor);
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

void RectangleWidget::Destroy(RectangleWidget* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x0025B3B0, RectangleWidget::Destroy);

void RectangleWidget::WhileHidden(RectangleWidget* w, s32 elapsed) {
  AnimatedWidget::WhileHidden(&w->base, elapsed);
  w->base.base.effect = 0;
}

void ShapeWidget::Destroy(ShapeWidget* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x0025B158, ShapeWidget::Destroy);

void ShapeWidget::Draw(ShapeWidget* w, Renderer* list) {
  if (Drawn(&w->base.base)) {
    f32 place[2], size[2];
    Placed(&w->base, place, size, list);
    const Matrix4x4 m = ScaledAt(size[0], size[1], place[0], place[1]);
    AddToRenderListWithMatrix(list, &m, GuestPointer<void>(w->shape), WidgetLayer(&w->base.base));
  }
  Widget::Draw(&w->base.base, list);
}
QR_RETAIL_PORT(0x00256238, ShapeWidget::Draw);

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
  if (Drawn(&w->base.base)) {
    f32 place[2], size[2];
    Placed(&w->base, place, size, list);
    const f32 tw = size[0] * 0.25f, th = size[1] * 0.5f;
    const f32 left = place[0] - size[0] * 0.5f, top = place[1] - th;
    for (u32 i = 0; i < kPictureTiles; ++i) {
      const f32 column = static_cast<f32>(i % 4), row = static_cast<f32>(i / 4);
      const Matrix4x4 m = ScaledAt(tw, th, left + tw * column, top + th * row);
      AddToRenderListWithMatrix(list, &m, GuestPointer<void>(w->tiles + kPictureTileBytes * i),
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

void Label::Draw(Label* w, Renderer* list) {
  if (Drawn(&w->base.base)) {
    const char* text = TableText(w->text_id);
    f32 place[2], size[2];
    Placed(&w->base, place, size, list);
    list->font = w->font;
    list->text_flags = static_cast<u32>(w->style);
    list->text_scale_x = size[0];
    list->text_scale_y = size[1];
    AddText(list, text, place[0], place[1]);
  }
  Widget::Draw(&w->base.base, list);
}
QR_RETAIL_PORT(0x00255D08, Label::Draw);

namespace {
#define QR_DRAWN_SLOT(offset, method) {offset, 0, ClassMethod(&method)}
#define QR_DRAWN_ANIMATED_SLOTS(while_hidden)                                                   \
  QR_DRAWN_SLOT(widget_slot::kEnterHidden, AnimatedWidget::EnterHidden),                         \
      QR_DRAWN_SLOT(widget_slot::kStartAppearing, AnimatedWidget::StartAppearing),               \
      QR_DRAWN_SLOT(widget_slot::kEnterShown, AnimatedWidget::EnterShown),                       \
      QR_DRAWN_SLOT(widget_slot::kStartDisappearing, AnimatedWidget::StartDisappearing),         \
      QR_DRAWN_SLOT(widget_slot::kWhileHidden, while_hidden),                                    \
      QR_DRAWN_SLOT(widget_slot::kWhileAppearing, AnimatedWidget::WhileAppearing),               \
      QR_DRAWN_SLOT(widget_slot::kWhileShown, AnimatedWidget::WhileShown),                       \
      QR_DRAWN_SLOT(widget_slot::kWhileDisappearing, AnimatedWidget::WhileDisappearing),         \
      QR_DRAWN_SLOT(widget_slot::kHide, Widget::Hide),                                           \
      QR_DRAWN_SLOT(widget_slot::kBeginFrame, Widget::BeginFrame),                               \
      QR_DRAWN_SLOT(widget_slot::kUpdate, Widget::Update),                                       \
      QR_DRAWN_SLOT(widget_slot::kEndFrame, Widget::EndFrame)
const ClassTableSlot kRectangleSlots[] = {
    QR_DRAWN_ANIMATED_SLOTS(RectangleWidget::WhileHidden),
    QR_DRAWN_SLOT(widget_slot::kDestroy, RectangleWidget::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, Widget::Draw),
};
const ClassTableSlot kTiledPictureSlots[] = {
    QR_DRAWN_ANIMATED_SLOTS(AnimatedWidget::WhileHidden),
    QR_DRAWN_SLOT(widget_slot::kDestroy, TiledPicture::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, TiledPicture::Draw),
};
const ClassTableSlot kLabelSlots[] = {
    QR_DRAWN_ANIMATED_SLOTS(AnimatedWidget::WhileHidden),
    QR_DRAWN_SLOT(widget_slot::kDestroy, Label::Destroy),
    QR_DRAWN_SLOT(widget_slot::kDraw, Label::Draw),
};
#undef QR_DRAWN_ANIMATED_SLOTS
#undef QR_DRAWN_SLOT
}  // namespace
QR_CLASS_TABLE(RectangleWidget, qr::guest::kRectangleWidgetMethods, kRectangleSlots);
QR_CLASS_TABLE(TiledPicture, qr::guest::kTiledPictureMethods, kTiledPictureSlots);
QR_CLASS_TABLE(Label, qr::guest::kLabelMethods, kLabelSlots);
