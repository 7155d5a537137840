// The collectible and pickup commands on a kit game controller and player: health up to 3 and the
// invincibility past it, lives gained from anyone and lost only by the player (with the product's
// infinite-lives tweak on and off) counted and shown by the HUD, gems and crystals with the HUD's
// show and sparkle, Mirlo fruit taken from a crate, ammunition capped at 99, and their token parsers.
#include "game/title/commands/collectible_commands.h"

#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/hud/hud_record.h"
#include "game/libc/string.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/token_kit.h"

QR_IMPORT("kit_set_infinite_lives") u32 kit_set_infinite_lives(u32 on);

namespace {

namespace gc = game_controller;

u32 Class12(GameNode*) { return 12; }
u32 Class13(GameNode*) { return 13; }
u32 Class14(GameNode*) { return 14; }

void* Zeroed(u32 bytes) {
  void* p = MemoryAllocate(bytes);
  memset(p, 0, bytes);
  return p;
}

struct StatusNode {
  u32 agent;     // the node's agent record (node +24)
  u8* status;    // its status record (agent +16): +16 flags, +20 the status word
  u32& Word() { return *reinterpret_cast<u32*>(status + 20); }
  u32& Flags() { return *reinterpret_cast<u32*>(status + 16); }
};

StatusNode AddStatusNode(InstanceContext* context, u32 (*node_class)(GameNode*)) {
  GameNode* node = qt::NewKitNode(MemoryAllocate(32), 32,
                                  qt::DefaultNodeClass(16, node_class).address());
  StatusNode s{GuestAddress(Zeroed(128)), static_cast<u8*>(Zeroed(32))};
  *GuestPointer<u32>(s.agent + 16) = GuestAddress(s.status);
  *GuestPointer<u32>(GuestAddress(node) + 24) = s.agent;
  qt::AddNodeToContext(context, node);
  return s;
}

// A game controller whose active slot `slot` holds `player` (null: an empty reference), in level
// index 3 of id 4, with its HUD record (whose progress is the controller's).
u8* NewController(u32 slot, InstanceContext* player) {
  auto* c = static_cast<u8*>(Zeroed(gc::kHud + sizeof(RendererRelatedInGameController)));
  reinterpret_cast<RendererRelatedInGameController*>(c + gc::kHud)->progress = GuestAddress(c + gc::kProgressWord);
  qr::guest::GameContext() = GuestAddress(c);
  *reinterpret_cast<u32*>(c + gc::kModeWord) = (slot << 8) | (3u << 16);
  qr::guest::LevelIdTable()[3] = 4;
  qr::guest::TicksToTime() = 9000.0f;  // the data image's clock units a second
  if (slot < 6) {
    auto* reference = static_cast<u32*>(Zeroed(8));
    reference[0] = GuestAddress(player);
    *reinterpret_cast<u32*>(c + gc::kCharacterSlots + 4 * slot) = GuestAddress(reference);
  }
  return c;
}

ScriptCommand* Command(u32 id, s32 value) {
  auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
  if (ScriptCommandSize(id) > 12) *GuestPointer<s32>(GuestAddress(c) + 12) = value;
  return c;
}

// Runs the command's Execute for an agent node of `context`.
void Run(ScriptCommand* command, InstanceContext* context) {
  GameNode* agent = qt::NewKitNode(MemoryAllocate(32), 32,
                                   qt::DefaultNodeClass(16, &Class14).address());
  *GuestPointer<u32>(GuestAddress(agent)) = GuestAddress(context);
  auto* runner = static_cast<BehaviourRunner*>(Zeroed(sizeof(BehaviourRunner)));
  runner->agent = agent;
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteSlot, nullptr, runner,
                   nullptr);
}

u32 Points(StatusNode& s) { return (s.Word() >> 6) & 0xFFu; }

}  // namespace

QT_TEST(TitleCollectibles, PickUpHealth) {
  struct Case {
    const char* label;
    u32 points;
    bool invincible;
    u32 after;
    u32 state;   // bits 4-7 of the agent's word +112 (the invincibility state) afterwards
    u32 ticks;   // the duration the invincibility stored
  };
  const Case cases[] = {
      {"2 gives 3", 2, false, 3, 0xF0, 0},
      {"3 starts the invincibility for 8 s", 3, false, 3, 0x10, 72000},
      {"3 while invincible starts none", 3, true, 3, 0xF0, 0},
      {"5 stores 3", 5, false, 3, 0x10, 72000},
  };
  for (const Case& c : cases) {
    InstanceContext* player = qt::NewContext(nullptr);
    StatusNode s = AddStatusNode(player, &Class12);
    s.Word() = 0xC000003Fu | (c.points << 6);
    if (c.invincible) s.Flags() = 0x400u;
    u32& state = *GuestPointer<u32>(s.agent + 112);
    state = 0xA5A5A5F5u;
    NewController(2, player);
    Run(Command(520, 0), player);
    if (Points(s) != c.after || (s.Word() & 0xC000003Fu) != 0xC000003Fu || (s.Flags() & 0x400u) != (c.invincible || c.ticks != 0 ? 0x400u : 0u) ||
        state != ((0xA5A5A505u) | c.state) || *GuestPointer<u32>(s.agent + 120) != c.ticks)
      QT_FAIL(c.label);
  }
  // No active player (slot 6, a slot past the table, an empty reference): nothing, and no fault.
  const u32 slots[] = {6, 7, 15, 1};
  for (u32 slot : slots) {
    NewController(slot, nullptr);
    Run(Command(520, 0), nullptr);
  }
}

QT_TEST(TitleCollectibles, AddLives) {
  struct Case {
    const char* label;
    s32 n;
    bool from_player, infinite;
    u32 slot;
    s32 shown;  // the change the lives counter got, -99: not called
  };
  const Case cases[] = {
      {"-1 from another instance", -1, false, false, 2, -99},
      {"+1 from another instance", 1, false, false, 2, 1},
      {"+1 from the player", 1, true, false, 2, 1},
      {"-1 from the player", -1, true, false, 2, -1},
      {"-1 from the player, infinite lives", -1, true, true, 2, 0},
      {"+2 with infinite lives", 2, true, true, 2, 2},
      {"0 from the player", 0, true, false, 2, 0},
      {"-1 without a player", -1, false, false, 6, -99},
      {"+1 without a player", 1, false, false, 6, 1},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    QT_ASSERT_EQ(kit_set_infinite_lives(c.infinite ? 1 : 0), 1u);
    InstanceContext* player = qt::NewContext(nullptr);
    InstanceContext* other = qt::NewContext(nullptr);
    u8* controller = NewController(c.slot, player);
    // Five lives; the lives counter is group 42 of layout 36.
    auto* hud = reinterpret_cast<RendererRelatedInGameController*>(controller + gc::kHud);
    *reinterpret_cast<u32*>(controller + gc::kProgressWord) |= 5u << 7;
    hud->controller.layouts[36] = u64{1} << 42;
    Widget* counter = qt::WatchGroup(hud, 42);
    Run(Command(92, c.n), c.from_player ? player : other);
    const bool shown = qt::PendingState(counter) != 0xFFu;
    const u32 lives = (*reinterpret_cast<u32*>(controller + gc::kProgressWord) >> 7) & 0x7Fu;
    if (shown != (c.shown != -99)) QT_FAIL(c.label);
    if (lives != static_cast<u32>(5 + (c.shown == -99 ? 0 : c.shown))) QT_FAIL(c.label);
  }
  kit_set_infinite_lives(0);
  // 93 and 585 build the same class.
  QT_EXPECT_EQ(Command(93, 0)->table, Command(585, 0)->table);
  QT_EXPECT_EQ(Command(92, 0)->table, qr::guest::kCmd92_AddLivesMethods);
}

// A gem or crystal marks the current level's progress word once, and sets the last-collectible
// fields and shows the notice whether or not it was taken before.
QT_TEST(TitleCollectibles, GemsAndCrystals) {
  struct Case {
    const char* label;
    u32 id;
    s32 kind;
    u32 progress, after;  // the level's progress word before and after
    u8 code;
    u16 last;  // +2290 after (0xFFF0 before)
  };
  const Case cases[] = {
      {"a new gem", 537, 2, 0x1u, 0x5u, 15, 0xFFF2},
      {"a gem already taken", 537, 2, 0x4u, 0x4u, 15, 0xFFF2},
      {"kind 5", 537, 5, 0, 0x20u, 18, 0xFFF5},
      {"no gem (-1)", 537, -1, 0x3u, 0x3u, 12, 0xFFFF},
      {"kind 8 marks nothing", 537, 8, 0, 0, 21, 0xFFF8},
      {"a crystal", 535, 0, 0x3u, 0x103u, 20, 0xFFF0},
      {"a crystal already taken", 535, 0, 0x100u, 0x100u, 20, 0xFFF0},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    u8* controller = NewController(0, nullptr);
    *reinterpret_cast<u64*>(controller + gc::kCollectibleGroups) = 0x123456789ull;
    u32* progress = reinterpret_cast<u32*>(controller + gc::kProgressWords + 4 * 4);
    *progress = c.progress;
    *reinterpret_cast<u16*>(controller + gc::kLastGem) = 0xFFF0;
    // Groups 0 and 3 of the mask are shown, group 1 is not.
    Widget* shown = qt::WatchGroup(controller + gc::kHud, 3);
    Widget* other = qt::WatchGroup(controller + gc::kHud, 1);
    Widget* top = qt::WatchGroup(controller + gc::kHud, 32);  // the mask's highest group takes the sparkle
    Run(Command(c.id, c.kind), nullptr);
    const auto* hud = reinterpret_cast<const RendererRelatedInGameController*>(controller + gc::kHud);
    if (*progress != c.after || controller[gc::kLastCollectible] != c.code ||
        *reinterpret_cast<u16*>(controller + gc::kLastGem) != c.last ||
        top->effect != GuestAddress(&hud->sparkle) || hud->sparkle.base.repeats != 1 ||
        qt::PendingState(shown) != widget_state::kAppearing || shown->duration != 2700 ||
        shown->stay != 13500 || qt::PendingState(other) != 0xFFu)
      QT_FAIL(c.label);
  }
  // A level id past the progress words marks nothing but still sets the fields and shows.
  qt::ClearCalls();
  u8* controller = NewController(0, nullptr);
  qr::guest::LevelIdTable()[3] = 19;
  Run(Command(537, 1), nullptr);
  for (u32 id = 0; id < gc::kLevelIds; ++id)
    QT_EXPECT_EQ(*reinterpret_cast<u32*>(controller + gc::kProgressWords + 4 * id), 0u);
  QT_EXPECT_EQ(controller[gc::kLastCollectible], 14u);
  QT_EXPECT_EQ(reinterpret_cast<const RendererRelatedInGameController*>(controller + gc::kHud)->sparkle.base.repeats, 1);
}

QT_TEST(TitleCollectibles, PickUpMirlo) {
  struct Case {
    const char* label;
    u32 count, amount;
    bool guarded;  // the instance also has a class-14 node
    u32 left;
    u8 mirlo;  // from 10
  };
  const Case cases[] = {
      {"300 on a crate of 5", 5, 300, false, 0, 54},
      {"2 on a crate of 5", 5, 2, false, 3, 12},
      {"a class-14 instance keeps its count", 5, 2, true, 5, 12},
  };
  for (const Case& c : cases) {
    InstanceContext* crate = qt::NewContext(nullptr);
    StatusNode s = AddStatusNode(crate, &Class13);
    if (c.guarded) AddStatusNode(crate, &Class14);
    s.Word() = 0xFFFFFC03u | (c.count << 2);
    u8* controller = NewController(0, nullptr);
    controller[gc::kMirloCount] = 10;
    Run(Command(513, static_cast<s32>(c.amount)), crate);
    if (((s.Word() >> 2) & 0xFFu) != c.left || (s.Word() & 0xFFFFFC03u) != 0xFFFFFC03u ||
        controller[gc::kMirloCount] != c.mirlo)
      QT_FAIL(c.label);
  }
  // No crate node: the Mirlo count still grows.
  u8* controller = NewController(0, nullptr);
  Run(Command(513, 3), qt::NewContext(nullptr));
  QT_EXPECT_EQ(controller[gc::kMirloCount], 3u);
}

QT_TEST(TitleCollectibles, AddAmmo) {
  auto* character = static_cast<u8*>(Zeroed(256));
  auto* gun = static_cast<u32*>(Zeroed(16));
  gun[2] = 0x80001FFFu | (97u << 13);
  qr::guest::PlayableCharacter() = GuestAddress(character);
  *reinterpret_cast<u32*>(character + 164) = GuestAddress(gun);
  Run(Command(636, 5), nullptr);
  QT_EXPECT_EQ((gun[2] >> 13) & 0x7Fu, 99u);
  QT_EXPECT_EQ(gun[2] & 0x80001FFFu, 0x80001FFFu);
  // No gun, no character: nothing.
  *reinterpret_cast<u32*>(character + 164) = 0;
  Run(Command(636, 5), nullptr);
  qr::guest::PlayableCharacter() = 0;
  Run(Command(636, 5), nullptr);
  QT_EXPECT_EQ((gun[2] >> 13) & 0x7Fu, 99u);
}

QT_TEST(TitleCollectibles, TokenParsers) {
  const ScriptToken amount[] = {{511, 0, 0, 7}, {512, 0, 0, 300}, {559, 0, 0, 0xFFFFFFFFu}};
  ScriptCommand* mirlo = Command(513, 0);
  Cmd513_HX_PickUpMirlo_ParseTokens(mirlo, qt::NewTokenList(amount, 3));
  QT_EXPECT_EQ(*GuestPointer<s32>(GuestAddress(mirlo) + 12), 300);
  ScriptCommand* ammo = Command(636, 0);
  Cmd636_AddAmmo_ParseTokens(ammo, qt::NewTokenList(amount, 3));
  QT_EXPECT_EQ(*GuestPointer<s32>(GuestAddress(ammo) + 12), 300);
  ScriptCommand* lives = Command(92, 0);
  Cmd92_AddLives_ParseTokens(lives, qt::NewTokenList(amount, 3));
  QT_EXPECT_EQ(*GuestPointer<s32>(GuestAddress(lives) + 12), -1);
  const ScriptToken gems[] = {{0xFFFF, 4, 0, 650}, {0xFFFF, 4, 0, 660}};
  ScriptCommand* gem = Command(537, 9);
  Cmd537_AddGem_ParseTokens(gem, qt::NewTokenList(gems, 1));
  QT_EXPECT_EQ(*GuestPointer<s32>(GuestAddress(gem) + 12), 2);
  Cmd537_AddGem_ParseTokens(gem, qt::NewTokenList(gems + 1, 1));
  QT_EXPECT_EQ(*GuestPointer<s32>(GuestAddress(gem) + 12), -1);
}

// The class no id builds: its operations under their retail addresses; its count stops at 9.
QT_TEST(TitleCollectibles, AddToGunSecondCount) {
  QT_EXPECT_EQ(qt::RetailPortIndex(0x129C90), qt::PortIndex(&AddToGunSecondCountCommand_Dtor));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x129CE0), qt::PortIndex(&AddToGunSecondCountCommand_GetSize));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x129CB0), qt::PortIndex(&AddToGunSecondCountCommand_Execute));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x129D40),
               qt::PortIndex(&AddToGunSecondCountCommand_ParseTokens));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x129DD0),
               qt::PortIndex(&AddToGunSecondCountCommand_ExecuteOn));
  QT_EXPECT_EQ(AddToGunSecondCountCommand_GetSize(nullptr), 16u);
  auto* character = static_cast<u8*>(Zeroed(256));
  auto* gun = static_cast<u32*>(Zeroed(16));
  gun[2] = 0xFFFFE1FFu | (8u << 9);
  qr::guest::PlayableCharacter() = GuestAddress(character);
  *reinterpret_cast<u32*>(character + 164) = GuestAddress(gun);
  auto* command = static_cast<ScriptCommand*>(Zeroed(16));
  const ScriptToken count[] = {{512, 0, 0, 5}};
  AddToGunSecondCountCommand_ParseTokens(command, qt::NewTokenList(count, 1));
  AddToGunSecondCountCommand_ExecuteOn(command, nullptr);
  QT_EXPECT_EQ((gun[2] >> 9) & 0xFu, 9u);
  QT_EXPECT_EQ(gun[2] & 0xFFFFE1FFu, 0xFFFFE1FFu);
}
