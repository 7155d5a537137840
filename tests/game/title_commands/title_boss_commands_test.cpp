// The boss-mode and Thumpgrub minigame commands on a kit game controller, with the game flow's fakes
// of boss mode, health, the minigame and the HUD icons (which follow the game flow's description):
// the health and count fields kept within their limits, the gauge and minigame groups shown only in
// the state of play, the icons from the acting object's model slots, and the token parsers.
#include "game/title/commands/boss_commands.h"

#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/graphics/materials.h"
#include "game/hud/hud_record.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/tagged_value.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "game/text2d/sprites.h"
#include "game/testkit/script/command_kit.h"

namespace {

namespace gc = game_controller;

constexpr u64 kBossGroups = 0x30ull;
constexpr u64 kMinigameGroups = 0x500ull;


// The HUD's widgets of the boss groups (group 4 of 0x30) and of the minigame's (group 8 of 0x500).
Widget* g_boss_widget = nullptr;
Widget* g_minigame_widget = nullptr;

// The drawable materials the HUD icons get from the models 0x41 and 0x42.
constexpr u32 kIconMaterial41 = 0x00410000u, kIconMaterial42 = 0x00420000u;
constexpr u32 kIconUnset = 0xDEAD;
RendererRelatedInGameController* g_hud = nullptr;

u8* NewController(u32 state) {
  auto* c = static_cast<u8*>(qt::ZeroedRecord(game_controller::kControllerBytes));
  qr::guest::GameContext() = GuestAddress(c);
  qr::guest::TicksToTime() = 9000.0f;
  *reinterpret_cast<u64*>(c + gc::kStateWord) = static_cast<u64>(state) << 44;
  *reinterpret_cast<u64*>(c + gc::kBossGroups) = kBossGroups;
  *reinterpret_cast<u64*>(c + gc::kMinigameGroups) = kMinigameGroups;
  g_boss_widget = qt::WatchGroup(c + gc::kHud, 4);
  g_minigame_widget = qt::WatchGroup(c + gc::kHud, 8);
  // The two icon sprites, and the OGIs 0x41 and 0x42 with a material each.
  g_hud = reinterpret_cast<RendererRelatedInGameController*>(c + gc::kHud);
  for (u32 i = 0; i < 3; ++i) {
    Sprite_Construct(&g_hud->sprites[3 + i]);
    g_hud->icon_materials[i] = kIconUnset;
  }
  qt::ResourceSetShape shape;
  shape.capacity[kOgiResources] = 0x80;  // room for the ids 0x41 and 0x42
  GameResourcesPrototype* set = qt::NewResourceSet(shape);
  qt::PutOgiWithMaterial(set, 0x41, kIconMaterial41);
  qt::PutOgiWithMaterial(set, 0x42, kIconMaterial42);
  return c;
}
// What HUD icon `slot` shows: the drawable material of the model of `id` (0xFFFF the flat
// material with no material resource); `kIconUnset` when the icon was not set.
bool IconShows(u32 slot, u16 id) {
  const Sprite2D& sprite = g_hud->sprites[3 + slot];
  if (id == 0xFFFF) {
    return g_hud->icon_materials[slot] == 0 && sprite.base.material == Platform::Graphics::FlatMaterial();
  }
  if (id == 0) return g_hud->icon_materials[slot] == kIconUnset;
  const u32 want = id == 0x41 ? kIconMaterial41 : kIconMaterial42;
  return g_hud->icon_materials[slot] != 0 && GuestAddress(sprite.base.material) == want;
}
// 1 when the group's widget was shown (pending Appearing over a quarter second), else 0.
u32 Shown(const Widget* w) {
  return qt::PendingState(w) == widget_state::kAppearing && w->duration == 2250 ? 1u : 0u;
}
u32& Progress(u8* c) { return *reinterpret_cast<u32*>(c + gc::kProgressWord); }
u32& Mode(u8* c) { return *reinterpret_cast<u32*>(c + gc::kModeWord); }
u32 Health(u8* c) { return (Progress(c) >> 17) & 7u; }
u32 Maximum(u8* c) { return (Progress(c) >> 14) & 7u; }
u32 Count(u8* c) { return Progress(c) >> 26; }
u32 Target(u8* c) { return (Progress(c) >> 20) & 63u; }

// An agent node whose game object has the models 0x41 and 0x42 in its slots 0 and 1.
GameNode* NewAgent() {
  auto* node = static_cast<InstanceNodeType0*>(qt::ZeroedRecord(sizeof(InstanceNodeType0)));
  node->prototype.game_object = GuestAddress(qt::GameObjectSpec(3).Model(0x41).Model(0x42).Build());
  return &node->prototype.base;
}


using qt::Token;
constexpr u32 kTimeField[] = {16};  // 596's time limit, a float
ScriptCommand* Command(u32 id, const ScriptToken* tokens, u32 count) {
  return qt::NewCommand(id, tokens, count, kTimeField, id == 596 ? 1 : 0);
}
void Run(ScriptCommand* command, GameNode* agent) { qt::RunCommand(command, agent); }
ScriptToken Amount(s32 amount) { return Token(0xFFFF, static_cast<u32>(amount)); }

}  // namespace

QT_TEST(TitleBossCommands, EnableBossMode) {
  struct Case {
    const char* label;
    s32 maximum, slot;
    u32 state;
    u32 health;  // both fields
    u16 icon;
    u32 shows;
  } cases[] = {
      {"5 in play", 5, 1, gc::kPlaying, 5, 0x42, 1},
      {"8 keeps 0", 8, 0, gc::kPlaying, 0, 0x41, 1},
      {"slot -1: the flat icon", 3, -1, gc::kPlaying, 3, 0xFFFF, 1},
      {"outside play: no gauge", 7, 0, 13, 7, 0x41, 0},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    u8* controller = NewController(c.state);
    Progress(controller) = 0xFFF03FFFu;
    const ScriptToken tokens[] = {Token(17, static_cast<u32>(c.slot)), Token(516, static_cast<u32>(c.maximum)),
                                  Token(230, __builtin_bit_cast(u32, 2.5f))};
    Run(Command(638, tokens, 3), NewAgent());
    if (Health(controller) != c.health || Maximum(controller) != c.health || (Mode(controller) & 0xFu) != 1u ||
        (Progress(controller) & ~(0x3Fu << 14)) != 0xFFF03FFFu ||
        !IconShows(0, c.icon) || !IconShows(1, 0) || Shown(g_boss_widget) != c.shows || Shown(g_minigame_widget) != 0)
      QT_FAIL(c.label);
    QT_EXPECT_EQ(*reinterpret_cast<f32*>(controller + gc::kBossValue), 2.5f);
  }
}

QT_TEST(TitleBossCommands, DamageBossKeepsHealthWithinItsMaximum) {
  struct Case {
    const char* label;
    u32 health, maximum;
    s32 amount;
    u32 after, answer;
  } cases[] = {
      {"-1 at 1", 1, 5, -1, 0, 0},
      {"-1 at 0", 0, 5, -1, 0, 1},
      {"+2 at 3 of 5 reaches it", 3, 5, 2, 5, 1},
      {"+4 at 3 of 5 stops at it", 3, 5, 4, 5, 1},
      {"+1 at 3 of 5", 3, 5, 1, 4, 0},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    u8* controller = NewController(gc::kPlaying);
    Progress(controller) = (c.health << 17) | (c.maximum << 14) | 0x3FFFu;
    const ScriptToken token = Amount(c.amount);
    Run(Command(639, &token, 1), NewAgent());
    if (Health(controller) != c.after || Maximum(controller) != c.maximum ||
        (Progress(controller) & 0x3FFFu) != 0x3FFFu)
      QT_FAIL(c.label);
    // The service's answer for the same sum.
    u32 word = (c.health << 17) | (c.maximum << 14);
    if (GameProgress::AddHealth(&word, c.amount) != c.answer) QT_FAIL(c.label);
  }
}

// Boss mode (special mode 1) and the minigame (2) end only while their own mode runs, hiding
// their own groups.
QT_TEST(TitleBossCommands, SpecialModesEndOnlyWhileOn) {
  struct Case {
    const char* label;
    u32 id, mode, after, hides;
    u64 groups;
  } cases[] = {
      {"boss mode on", 640, 0x21u, 0x20u, 1, kBossGroups},
      {"boss mode off", 640, 0x20u, 0x20u, 0, 0},
      {"exit in the minigame", 640, 0x22u, 0x22u, 0, 0},
      {"the minigame running", 598, 0x52u, 0x50u, 1, kMinigameGroups},
      {"the minigame idle", 598, 0x50u, 0x50u, 0, 0},
      {"end in boss mode", 598, 0x51u, 0x51u, 0, 0},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    u8* controller = NewController(gc::kPlaying);
    Mode(controller) = c.mode;
    g_boss_widget->state = widget_state::kShown;
    g_minigame_widget->state = widget_state::kShown;
    Run(Command(c.id, nullptr, 0), NewAgent());
    // The hidden groups' widget disappears over a quarter second; the other stays shown.
    auto hidden = [](const Widget* w) {
      return qt::PendingState(w) == widget_state::kDisappearing && w->duration == 2250;
    };
    const u64 groups = (hidden(g_boss_widget) ? kBossGroups : 0) | (hidden(g_minigame_widget) ? kMinigameGroups : 0);
    const u32 hides = (qt::PendingState(g_boss_widget) != 0xFFu) + (qt::PendingState(g_minigame_widget) != 0xFFu);
    if (Mode(controller) != c.after || hides != c.hides || groups != c.groups) QT_FAIL(c.label);
  }
}

QT_TEST(TitleBossCommands, GaugeIconFromTheSlot) {
  struct Case {
    const char* label;
    u32 slot;
    u32 icons;
    u16 id;
  } cases[] = {{"slot 1", 1, 1, 0x42}, {"the low byte of 0x100", 0x100, 1, 0x41}, {"an empty slot", 5, 0, 0}};
  for (const Case& c : cases) {
    qt::ClearCalls();
    NewController(gc::kPlaying);
    const ScriptToken token = Token(17, c.slot);
    Run(Command(646, &token, 1), NewAgent());
    // The gauge's icon is icon 2; an empty slot leaves it as it was.
    if (!IconShows(2, c.icons != 0 ? c.id : 0) || !IconShows(0, 0) || !IconShows(1, 0)) QT_FAIL(c.label);
  }
}

QT_TEST(TitleMinigameCommands, StartThumpgrub) {
  struct Case {
    const char* label;
    s32 target, slot;
    u32 state;
    u32 kept;  // target and count
    u16 icon;
    u32 shows;
  } cases[] = {
      {"10 in play", 10, 0, gc::kPlaying, 10, 0x41, 1},
      {"64 gives 0", 64, 1, gc::kPlaying, 0, 0x42, 1},
      {"slot -1", 63, -1, gc::kPlaying, 63, 0xFFFF, 1},
      {"outside play", 5, 0, 11, 5, 0x41, 0},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    u8* controller = NewController(c.state);
    Progress(controller) = 0xFFFFFFFFu;
    Mode(controller) = 0x30u;
    const ScriptToken tokens[] = {Token(17, static_cast<u32>(c.slot)), Token(12, __builtin_bit_cast(u32, 1.5f)),
                                  Token(516, static_cast<u32>(c.target))};
    Run(Command(596, tokens, 3), NewAgent());
    if (Target(controller) != c.kept || Count(controller) != c.kept || (Progress(controller) & 0xFFFFFu) != 0xFFFFFu ||
        Mode(controller) != 0x32u || !IconShows(1, c.icon) || !IconShows(0, 0) || Shown(g_minigame_widget) != c.shows ||
        Shown(g_boss_widget) != 0)
      QT_FAIL(c.label);
    // 1.5 s of 9,000 ticks, in both time words.
    QT_EXPECT_EQ(*reinterpret_cast<s32*>(controller + gc::kMinigameTime), 13500);
    QT_EXPECT_EQ(*reinterpret_cast<s32*>(controller + gc::kMinigameTime + 4), 13500);
  }
}

QT_TEST(TitleMinigameCommands, ProgressKeepsTheCountWithinTheTarget) {
  struct Case {
    const char* label;
    u32 count, target;
    s32 amount;
    u32 after;
    u64 answer;
  } cases[] = {
      {"-5 at 5 of 5", 5, 5, -5, 0, 0},
      {"-6 at 5 of 5", 5, 5, -6, 0, 1},
      {"+3 at 1 of 10", 1, 10, 3, 4, 0},
      {"+20 at 1 of 10 gives the target", 1, 10, 20, 10, 1},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    u8* controller = NewController(gc::kPlaying);
    Progress(controller) = (c.count << 26) | (c.target << 20) | 0xABCDEu;
    const ScriptToken token = Amount(c.amount);
    Run(Command(597, &token, 1), NewAgent());
    if (Count(controller) != c.after || Target(controller) != c.target || (Progress(controller) & 0xFFFFFu) != 0xABCDEu)
      QT_FAIL(c.label);
    // The service's answer for the same sum.
    u32 word = (c.count << 26) | (c.target << 20);
    if (GameProgress::AddToCount(&word, c.amount) != c.answer) QT_FAIL(c.label);
  }
}

// Without a game controller nothing is called.
QT_TEST(TitleBossCommands, NothingWithoutAController) {
  const u32 ids[] = {638, 639, 640, 646, 596, 597, 598};
  NewController(gc::kPlaying);  // a HUD the commands could reach
  qr::guest::GameContext() = 0;
  qt::ClearCalls();
  for (u32 id : ids) Run(Command(id, nullptr, 0), NewAgent());
  QT_EXPECT_TRUE(IconShows(0, 0) && IconShows(1, 0) && IconShows(2, 0));
}
