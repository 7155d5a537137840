// The HUD record's construction and destruction: every member built in place, the widgets of the
// table below in offset order, the set-ups run, the screens and the group heads filled.
#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/menu_page.h"
#include "game/graphics/materials.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_setup_helpers.h"
#include "game/hud/hud_statics.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/menu_widget.h"
#include "game/platform/ports.h"
#include "game/sound/button_bindings.h"
#include "game/text2d/colours.h"

using namespace hud_setup;

namespace {
// Build picks the constructor by this value. TakeDown treats only rings and string labels
// specially, so a new kind that owns memory needs a case there as well.
enum class Kind : u8 {
  kSprite,
  kCentredSprite,
  kLabel,
  kStringLabel,
  kRing,
  kMenu,
  kBar,
  kSlider,
  kTiled
};

// One widget of the record: its class and the constructor's arguments (`a` the sprite, text id,
// drawer or ring count, `b` the style or ring depth).
struct HudMember {
  // Bytes from the start of the HUD record to the widget.
  u32 offset;
  Kind kind;
  s32 a, b;
  f32 anchor;
};

// These one-letter helpers keep the table short and fill the arguments a class does not use with
// 0. The anchor defaults to the middle, 0.5.
constexpr HudMember S(u32 o, s32 sprite, f32 anchor = 0.5f) {
  return {o, Kind::kSprite, sprite, 0, anchor};
}
// No sprite is named here because Build gives this kind sprite 0.
constexpr HudMember C(u32 o) { return {o, Kind::kCentredSprite, 0, 0, 0.5f}; }
constexpr HudMember L(u32 o, s32 text, s32 style, f32 anchor = 0.5f) {
  return {o, Kind::kLabel, text, style, anchor};
}
constexpr HudMember T(u32 o, s32 style, f32 anchor = 0.5f) {
  return {o, Kind::kStringLabel, 0, style, anchor};
}
// The width is not in the table, as Build passes 1: R(5768, 8, 64) makes 8 slots for rings of 65
// steps.
constexpr HudMember R(u32 o, s32 rings, s32 depth) { return {o, Kind::kRing, rings, depth, 0.5f}; }
constexpr HudMember M(u32 o, s32 drawer) { return {o, Kind::kMenu, drawer, 0, 0.5f}; }

// An offset must leave room for the widget before it: the sprite at 4672 takes 188 bytes and the
// next starts at 4860, the string label at 5424 takes 156 and is followed at 5580. Construct walks
// the table downwards and Destroy walks it back up.
constexpr HudMember kMembers[] = {
    C(4672),
    C(4860),
    C(5048),
    C(5236),
    T(5424, 34),
    C(5580),
    R(5768, 8, 64),
    R(5916, 4, 32),
    L(6064, 29, 68, 0.95f),
    L(6212, 187, 68, 0.95f),
    L(6360, 28, 20, 0.05f),
    L(6508, 30, 20, 0.05f),
    L(6656, 31, 68, 0.95f),
    M(6804, 6),
    R(6976, 4, 32),
    M(7124, 0),
    L(7296, 38, 34),
    M(7444, 2),
    S(7616, 1),
    M(7804, 4),
    M(7976, 2),
    L(8148, 96, 34),
    M(8296, 2),
    L(8468, 69, 34),
    L(8616, 32, 34),
    L(8764, 33, 34),
    L(8912, 34, 34),
    L(9060, 36, 34),
    L(9208, 37, 34),
    M(9356, 2),
    L(9528, 35, 34),
    L(9676, 66, 34),
    S(9824, 23),
    M(10012, 2),
    L(10184, 179, 34),
    M(10332, 2),
    L(10504, 36, 34),
    L(10652, 37, 34),
    M(10800, 2),
    R(10972, 4, 32),
    R(11120, 4, 32),
    R(11268, 4, 32),
    R(11416, 2, 32),
    R(11564, 4, 24),
    S(11712, 2),
    T(11900, 34),
    T(12056, 96),
    S(12212, 19),
    T(12400, 96),
    S(12556, 6),
    T(12744, 96),
    S(12900, 21),
    M(13112, 5),
    M(13284, 5),
    M(13456, 5),
    M(13628, 5),
    L(13800, 71, 34),
    R(13948, 4, 32),
    M(14096, 1),
    R(14268, 4, 32),
    S(14416, 1, 0.05f),
    L(14604, 178, 20, 0.05f),
    M(14752, 3),
    T(14924, 34),
    T(15080, 34),
    M(15236, 7),
    T(15408, 34),
    R(15564, 4, 32),
    M(15712, 8),
    L(15884, 67, 34),
    S(16032, 23),
    T(16220, 48, 0.95f),
    S(16376, 4, 0.05f),
    T(16564, 48, 0.95f),
    S(16720, 24, 0.05f),
    {16908, Kind::kBar, 0, 0, 0.05f},
    {17052, Kind::kSlider, 0, 0, 0.5f},
    T(17208, 20, 0.05f),
    S(17364, 19, 0.05f),
    T(17552, 68, 0.95f),
    S(17708, 6, 0.95f),
    S(17896, 6, 0.2f),
    S(18084, 20),
    T(18272, 68, 0.95f),
    S(18428, 22, 0.95f),
    C(18616),
    {18804, Kind::kTiled, 0, 0, 0.5f},
    S(18944, 1, 0.05f),
    L(19132, 87, 34),
};

// The head of each group 0 to 47.
constexpr u32 kGroupHeads[48] = {
    4672,  5048,  5236,  5424,  5580,  5768,  5916,  6064,  6212,  6360,  6508,  6656,
    6804,  7124,  7444,  7616,  7804,  7976,  8296,  11416, 8616,  8764,  9060,  9528,
    10184, 10504, 13112, 13284, 13456, 13628, 13800, 14096, 14416, 14752, 14924, 15080,
    15408, 16032, 16220, 16908, 17052, 17208, 17552, 18084, 18272, 18616, 18804, 18944,
};

// Sprites drawn about their centre.
constexpr u8 kCentredSprites[] = {1, 2, 6, 7, 8, 9, 10, 11, 19, 20, 21, 23, 29, 30, 31, 32, 33,
                                  34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45};
// Heap widget k draws sprite 13 + k.
inline constexpr u32 kFirstHeapSprite = 13;
// Sprites 0 to 5 share the one flat material.
inline constexpr u32 kFlatSprites = 6;
// Read together with the floats per key below: track 0 has 8 keys of 4 floats, 128 bytes, and
// track 3 has 2 keys of 1 float, 8 bytes.
inline constexpr u32 kParticleTrackKeys[4] = {8, 8, 2, 2};
inline constexpr u32 kParticleTrackFloats[4] = {4, 2, 1, 1};
// Page slots taken down with the record, in order; 0 and 7 to 10 are the front end's to keep.
inline constexpr u32 kOwnedPages[] = {1, 2, 4, 5, 6, 3, 11, 12, 13, 14, 15, 16, 17};

// There is no range check, so n must be an index into the record's sprites.
u32 Sprite(RendererRelatedInGameController* hud, s32 n) { return GuestAddress(&hud->sprites[n]); }

// Constructs one table entry in place. It reads the font, progress, menu parts and sprite
// addresses from the record, so those have to be set up before the first call.
void Build(RendererRelatedInGameController* hud, const HudMember& m) {
  u8* w = reinterpret_cast<u8*>(hud) + m.offset;
  switch (m.kind) {
    case Kind::kSprite:
      SpriteWidget::Construct(reinterpret_cast<SpriteWidget*>(w), Sprite(hud, m.a), m.anchor);
      break;
    case Kind::kCentredSprite:
      SpriteWidget::ConstructCentred(reinterpret_cast<SpriteWidget*>(w), Sprite(hud, 0));
      break;
    case Kind::kLabel:
      Label::Construct(reinterpret_cast<Label*>(w), hud->font, m.a, m.b, m.anchor);
      break;
    case Kind::kStringLabel:
      StringLabel::Construct(reinterpret_cast<StringLabel*>(w), hud->font, m.b, m.anchor);
      break;
    case Kind::kRing:
      // The rings get their slots here but no strips yet, and the leader is 0, so the chain
      // follows nothing until one is set.
      RingWidget::Construct(reinterpret_cast<RingWidget*>(w), static_cast<u8>(m.a), 1,
                            static_cast<u8>(m.b), 0, m.anchor);
      break;
    case Kind::kMenu:
      // The menu is handed the addresses of the record's shared input, drawer and sounds; `a`
      // picks the drawer, so menus with the same number share one.
      MenuWidget::Construct(reinterpret_cast<MenuWidget*>(w),
                            reinterpret_cast<MenuInput*>(hud->menu_input),
                            reinterpret_cast<MenuDrawer*>(hud->menu_drawers[m.a]),
                            reinterpret_cast<MenuSounds*>(hud->menu_sounds), m.anchor);
      break;
    case Kind::kBar: {
      auto* bar = reinterpret_cast<HudBarWidget*>(w);
      // Bar and slider are put together by hand: the animated base first, then their own fields,
      // and the method table last so that it replaces the base's.
      AnimatedWidget::Construct(&bar->base, m.anchor);
      bar->sheet = Sprite(hud, 0);
      bar->value = hud->progress;
      bar->base.base.table = qr::guest::kHudBarWidgetMethods;
      break;
    }
    case Kind::kSlider: {
      auto* slider = reinterpret_cast<SliderWidget*>(w);
      AnimatedWidget::Construct(&slider->base, m.anchor);
      // The knob's value starts halfway and both ends at 0.
      slider->value = 0.5f;
      slider->track = Sprite(hud, 12);
      slider->knob = Sprite(hud, 19);
      slider->right_end = slider->left_end = 0;
      slider->base.base.table = qr::guest::kSliderWidgetMethods;
      break;
    }
    case Kind::kTiled:
      // The eight tiles lie one after another in the record, so the address of the first is
      // enough.
      TiledPicture::Construct(reinterpret_cast<TiledPicture*>(w), GuestAddress(&hud->tiles[0]),
                              m.anchor);
      break;
  }
}

// Counterpart of Build. Flag 2 is used for widgets that lie inside the HUD record, whose memory is
// not their own to free; the separately allocated ones get 3.
void TakeDown(RendererRelatedInGameController* hud, const HudMember& m) {
  u8* w = reinterpret_cast<u8*>(hud) + m.offset;
  if (m.kind == Kind::kRing) {
    RingWidget::Destroy(reinterpret_cast<RingWidget*>(w), 2);
    // RingWidget::Destroy ends with the widget's own destroy, so going on would run that twice.
    return;
  }
  // Other kinds need only the base destroy, but a string label owns its text, which must be
  // released first.
  if (m.kind == Kind::kStringLabel) StringDelete(&reinterpret_cast<StringLabel*>(w)->text);
  Widget::Destroy(reinterpret_cast<Widget*>(w), 2);
}

// Sets the part common to the effects, with nothing linked, no time elapsed and no repeats. The
// base table is stored first and then replaced by the one passed in, so the latter is what stays.
void BaseEffect(WidgetEffect* e, u32 table) {
  e->table = qr::guest::kWidgetEffectMethods;
  e->next = 0;
  e->elapsed = e->progress = 0.0f;
  e->repeats = 0;
  e->table = table;
}

// The HUD's parts, each constructed in the record: the controller, effects, menus, materials,
// particle tracks (empty where the heap refused their keys), emitters, sprites and members.
void ConstructParts(RendererRelatedInGameController* hud, u32 font, u32 progress) {
  WidgetController::Construct(&hud->controller);
  // The controller's constructor comes first and the HUD's own table goes over what it stored.
  hud->controller.table = qr::guest::kHudMethods;
  PulseEffectConstruct(&hud->pulse);
  BaseEffect(&hud->slide, qr::guest::kSlideEffectMethods);
  BaseEffect(&hud->spin, qr::guest::kSpinEffectMethods);
  BaseEffect(&hud->rock, qr::guest::kRockEffectMethods);
  // Font and progress must be stored before the member loop at the end, where Build reads them
  // back.
  hud->font = font;
  hud->progress = progress;
  hud->picture_name = GameString{0, 0, 0};  // +920 to +931
  // The bindings are built before the input, which is constructed with their address.
  ButtonBindings::Construct(reinterpret_cast<ButtonBindings*>(hud->menu_bindings), 0, 7);
  MenuInput::Construct(reinterpret_cast<MenuInput*>(hud->menu_input),
                       reinterpret_cast<ButtonBindings*>(hud->menu_bindings));
  for (u32 k = 0; k < kHudMenuDrawers; ++k) {
    MenuDrawer::Construct(reinterpret_cast<MenuDrawer*>(hud->menu_drawers[k]), font);
  }
  MenuSounds::Construct(reinterpret_cast<MenuSounds*>(hud->menu_sounds));
  // Zero marks a page slot as empty, and Destroy passes over such slots.
  for (u32& page : hud->pages) page = 0;
  Platform::Graphics::ConstructMaterial(reinterpret_cast<Material*>(hud->material));
  hud->particle_material = 0;
  Sprite_Construct(&hud->particle_sprite);
  for (u32 t = 0; t < 4; ++t) {
    const u32 bytes = kParticleTrackKeys[t] * kParticleTrackFloats[t] * 4;
    void* keys =
        ZeroFilled(QR_ALLOCATE2(bytes, "RendererRelatedInGameController::Construct"), bytes);
    // The count follows the allocation, so a track without keys has a count of 0 and nobody is led
    // to read through a null address.
    hud->particle_tracks[t].count = keys != nullptr ? kParticleTrackKeys[t] : 0;
    hud->particle_tracks[t].keys = GuestAddress(keys);
  }
  for (Emitter2D& e : hud->emitters) Emitter2D::Construct(&e);
  BaseEffect(&hud->sparkle.base, qr::guest::kSparkleEffectMethods);
  RadialEmitter2DConstruct(&hud->sparkle.emitter);
  // Sprites and tiles are constructed before the members that are given their addresses.
  for (Sprite2D& s : hud->sprites) Sprite_Construct(&s);
  for (Sprite2D& s : hud->tiles) Sprite_Construct(&s);
  TextLineConstruct(&hud->text_line, font);
  for (const HudMember& m : kMembers) Build(hud, m);

}

// The start values: centred sprites, the crystal's emitter, the picture slots and the pulse.
void SetStartValues(RendererRelatedInGameController* hud) {
  // The flag belongs to the sprite, not to a widget, so it applies wherever the sprite is used:
  // sprite 1, for one, is drawn by the widgets at 7616, 14416 and 18944.
  for (u8 n : kCentredSprites) hud->sprites[n].base.flag = 1;
  // The sprite's constructor sets its emitter to 0, so this can only follow the member loop. From
  // here on the widget steps and draws the emitter along with itself.
  HudWidget<SpriteWidget>(hud, 12900)->emitter = GuestAddress(&hud->emitters[0]);
  hud->particle_sprite.base.flag = 1;
  hud->pickup = 0;
  hud->pictures[0] = 0x202;
  hud->pictures[1] = 0x3232;
  hud->pictures[2] = 0x1818;
  hud->pulse.base.duration = 0.15f;
  hud->icon_materials[0] = hud->icon_materials[1] = hud->icon_materials[2] = 0;
  // The same 0.15 as the pulse's duration, converted to the clock's unit and cut to a whole
  // number.
  hud->pulse_countdown = static_cast<s32>(qr::guest::TicksToTime() * 0.15f);

}

// The gem widgets on the heap; a refused one stays 0.
void MakeHeapSpriteWidgets(RendererRelatedInGameController* hud) {
  // This part of the record holds guest addresses, not widgets, unlike the offsets in the member
  // table.
  u32* heap_widgets = HudWidget<u32>(hud, kHudHeapSpriteWidgets);
  for (u32 k = 0; k < kHudHeapSprites; ++k) {
    auto* w = QR_NEW(SpriteWidget, "RendererRelatedInGameController::Construct");
    if (w != nullptr) {
      SpriteWidget::Construct(w, Sprite(hud, static_cast<s32>(kFirstHeapSprite + k)), 0.5f);
    }
    // Stored even when the allocation failed; Destroy tests for that 0 before it calls the widget.
    heap_widgets[k] = GuestAddress(w);
  }
}

// The boss bar slides in; the first menu's two widgets grow in.
void PlaceBarAndTitle(RendererRelatedInGameController* hud) {
  const f32 bar_place[2] = {0.05f, 0.05f}, one[2] = {1.0f, 1.0f};
  // Relative to the bar's place, where the grow calls below take a place of their own as the last
  // argument.
  const f32 bar_offset[2] = {-0.5f, qr::guest::HudBarSlideY()};
  AnimatedWidget::SlideIn(Animated(hud, 16908), Colour15(), bar_place, one, bar_offset);
  const HudStatics* st = GetHudStatics();
  const f32* low = st->places[1].v;    // (0.5, 0.764)
  const f32* title = st->places[0].v;  // (0.5, 0.414)
  const f32 small[2] = {0.625f, 0.625f};
  // Giving the place twice makes the widget grow where it stands.
  AnimatedWidget::GrowIn(Animated(hud, 7124), Colour15(), low, one, low);
  AnimatedWidget::GrowIn(Animated(hud, 7296), Colour15(), title, small, title);
  // The widget at 7296 is not a group head, so it is reached through the chain of 7124, which is
  // one.
  Link(hud, 7124, 7296);
}

// The in-play widgets' places, and their links.
void PlaceInPlayWidgets(RendererRelatedInGameController* hud) {
  // The third pair means an offset for the slides and a start place for the grows. The fades do
  // not use it, and their rows leave it at 0.
  struct Placing {
    u32 offset;
    u8 setter;  // 0 SlideIn, 1 FadeIn, 2 SlideRectangle, 3 FadeRectangle, 4 GrowRectangle
    f32 place[2], size[2], third[2];
  };
  const Placing placings[] = {
      {17052, 0, {0.5f, 0.15f}, {0.5f, 0.1f}, {0.0f, -0.5f}},
      {15884, 1, {0.5f, 0.4f}, {0.75f, 0.75f}, {0.0f, 0.0f}},
      {16032, 2, {0.5f, 0.85f}, {0.1f, 0.1f}, {0.0f, 0.5f}},
      {17208, 0, {0.16f, 0.19f}, {1.5f, 1.5f}, {-0.5f, 0.0f}},
      {17364, 2, {0.1f, 0.12f}, {0.11f, 0.15f}, {-0.5f, 0.0f}},
      {17552, 0, {0.81f, 0.19f}, {1.5f, 1.5f}, {0.5f, 0.0f}},
      {17708, 2, {0.88f, 0.12f}, {0.16f, 0.15f}, {0.5f, 0.0f}},
      {18272, 1, {0.8f, 0.95f}, {1.0f, 1.0f}, {0.0f, 0.0f}},
      {18428, 3, {0.875f, 0.875f}, {0.15f, 0.15f}, {0.0f, 0.0f}},
      {18084, 4, {0.5f, 0.2f}, {0.2f, 0.2f}, {0.5f, 0.2f}},
      {17896, 4, {0.34f, 0.12f}, {0.16f, 0.15f}, {0.34f, 0.12f}},
  };
  // The rectangle setters, 2 to 4, go with the sprites, whose stored place and size are two
  // corners; the slider and the labels take 0 or 1.
  for (const Placing& p : placings) {
    AnimatedWidget* w = Animated(hud, p.offset);
    switch (p.setter) {
      case 0: AnimatedWidget::SlideIn(w, Colour15(), p.place, p.size, p.third); break;
      case 1: AnimatedWidget::FadeIn(w, Colour15(), p.place, p.size); break;
      case 2: AnimatedWidget::SlideRectangle(w, Colour15(), p.place, p.size, p.third); break;
      case 3: AnimatedWidget::FadeRectangle(w, Colour15(), p.place, p.size); break;
      // Setter 4, and any value not listed above.
      default: AnimatedWidget::GrowRectangle(w, Colour15(), p.place, p.size, p.third); break;
    }
  }
  // In these four pairs the first widget is a group head and the second is not, so the second
  // depends on this link to be updated and drawn with its group.
  Link(hud, 16032, 15884);
  Link(hud, 18272, 18428);
  Link(hud, 17552, 17708);
  Link(hud, 17208, 17364);
}

}  // namespace

RendererRelatedInGameController* RendererRelatedInGameController::Construct(
    RendererRelatedInGameController* hud, u32 font, u32 progress) {
  // The order matters: the parts must exist before start values are written over them, and the
  // set-ups then work on finished widgets and sprites. The groups are handed to the controller
  // last.
  ConstructParts(hud, font, progress);
  SetStartValues(hud);
  MakeHeapSpriteWidgets(hud);
  SetUpScreens(hud);
  SetUpFlatSprites(hud);
  PlaceBarAndTitle(hud);
  SetUpTimeHud(hud);
  SetUpOverlays(hud);
  SetUpExtras(hud);
  SetUpMainMenu(hud);
  SetUpLoadingScreen(hud);
  // This menu needs no more than a place and a size, so it is set here and has no set-up of its
  // own.
  const f32 top[2] = {0.5f, 0.1f}, one[2] = {1.0f, 1.0f};
  AnimatedWidget::FadeIn(Animated(hud, 14752), Colour15(), top, one);
  SetUpMenuRings(hud);
  SetUpLevelsMenus(hud);
  SetUpOptionsMenu(hud);
  SetUpPauseMenu(hud);
  SetUpSaveScreens(hud);
  PlaceInPlayWidgets(hud);
  // The index is the group number. Only the head is registered; further widgets of a group hang on
  // its chain.
  for (u32 g = 0; g < 48; ++g) {
    WidgetController::SetWidget(&hud->controller, static_cast<s32>(g),
                                HudWidget(hud, kGroupHeads[g]));
  }
  return hud;
}
QR_RETAIL_PORT(0x0016D938, RendererRelatedInGameController::Construct);

void RendererRelatedInGameController::Destroy(RendererRelatedInGameController* hud, u32 flags) {
  // Puts the HUD's own table back first, so that calls through it during the teardown reach this
  // class.
  hud->controller.table = qr::guest::kHudMethods;
  // The pages go first, while the menus, widgets and sprites they may refer to still exist.
  for (u32 slot : kOwnedPages) {
    const u32 page = hud->pages[slot];
    if (page == 0) continue;
    CallClassTableAt(GuestPointer<void>(page), MenuPage::kTableWord, page_slot::kDestroy, 3u);
  }
  for (u32 bank = 0; bank < kHudPictureBanks; ++bank) ReleasePicture(hud, bank);
  u32* heap_widgets = HudWidget<u32>(hud, kHudHeapSpriteWidgets);
  for (u32 k = 0; k < kHudHeapSprites; ++k) {
    if (heap_widgets[k] != 0) {
      // Called through the widget's own table, with 3 because these widgets were allocated one by
      // one.
      CallClassTableAt(GuestPointer<Widget>(heap_widgets[k]), Widget::kTableWord,
                       widget_slot::kDestroy, 3u);
    }
  }
  // Backwards through the table, the reverse of construction. The test looks at i before the
  // decrement, so the last pass has i at 0 and the unsigned index does not wrap.
  for (u32 i = sizeof(kMembers) / sizeof(kMembers[0]); i-- > 0;) TakeDown(hud, kMembers[i]);
  StringDelete(&hud->text_line.text);
  // Sprites and tiles go after the widgets that hold their addresses.
  for (u32 t = kPictureTiles; t-- > 0;) Shape2D_Destroy(&hud->tiles[t], 0);
  for (u32 s = kHudSprites; s-- > 0;) Shape2D_Destroy(&hud->sprites[s], 0);
  Emitter2D::Destroy(&hud->sparkle.emitter.base, 2);
  // The emitter inside the effect is gone by now, so the effect falls back to the base table and
  // its own methods are no longer reached.
  hud->sparkle.base.table = qr::guest::kWidgetEffectMethods;
  for (u32 e = kHudEmitters; e-- > 0;) Emitter2D::Destroy(&hud->emitters[e], 0);
  Shape2D_Destroy(&hud->particle_sprite, 2);
  Platform::Graphics::DestroyMaterial(reinterpret_cast<Material*>(hud->material));
  // Input before bindings, the reverse of their construction, since the input was given the
  // bindings' address.
  MenuInput::Destroy(reinterpret_cast<MenuInput*>(hud->menu_input), 2);
  ButtonBindings::Destroy(reinterpret_cast<ButtonBindings*>(hud->menu_bindings), 2);
  StringDelete(&hud->picture_name);
  hud->spin.table = hud->rock.table = hud->slide.table = hud->pulse.base.table =
      qr::guest::kWidgetEffectMethods;
  // This must stay last: the caller's flags go along with it, and the record may not exist
  // afterwards.
  WidgetController::Destroy(&hud->controller, flags);
}
QR_RETAIL_PORT(0x0016F318, RendererRelatedInGameController::Destroy);

void RendererRelatedInGameController::SetUpFlatSprites(RendererRelatedInGameController* hud) {
  // One material is made and shared by the sprites in the loop, so a change to it shows in each of
  // them.
  Material* flat = Platform::Graphics::MakeFlatMaterial();
  for (u32 n = 0; n < kFlatSprites; ++n) SpriteSetMaterial(&hud->sprites[n], flat);
}
QR_RETAIL_PORT(0x0016CC08, RendererRelatedInGameController::SetUpFlatSprites);

void RendererRelatedInGameController::SetUpMainMenu(RendererRelatedInGameController* hud) {
  auto* logo = HudWidget<SpriteWidget>(hud, 7616);
  PulseAndSpin(logo);
  StandardShadow(&logo->base.base.base);
  // Two above the layer 3 a sprite is constructed with. Its shadow is queued one lower, on 4, and
  // so still clears widgets left on 3.
  SetLayer(&logo->base.base.base, 5);
  const HudStatics* st = GetHudStatics();
  const f32 centre[2] = {0.5f, 0.35f}, extent[2] = {0.7f, 0.45f};
  GrowIn(hud, 7444, st->places[1].v, kOne, st->places[1].v);
  // The last argument differs from the centre, so the logo grows from (0.5, 0.414) towards (0.5,
  // 0.35), while the menu above grows in place.
  GrowRectangle(hud, 7616, centre, extent, st->places[0].v);
}
QR_RETAIL_PORT(0x0016A740, RendererRelatedInGameController::SetUpMainMenu);
