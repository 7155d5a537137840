// The title's player, character and game-state conditions built by the factory on kit agents: the
// active character's state fields (the shared walking bit, the action codes, the inverted script
// flag), its gun (-1.0 without one), both characters' dead bits, the agent's own character, button
// pressure by pad (no pad never asked), and the game controller's words.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/sound/game_pads.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/title_kit.h"

namespace {

// Scene: the agent, and the other agent as the active character (by slot 0 and by reference).
struct Scene {
  qt::SpatialScene s;
  qt::TitleObject player;
  u8* controller;
};

Scene NewScene() {
  Scene c{qt::NewSpatialScene(Vector4{0, 0, 5, 1}), {}, nullptr};
  c.player = qt::AddTitleObjectNode(qt::Instance(c.s.other), 12);
  qt::SetActivePlayer(qt::Instance(c.s.other));
  qt::SetActiveCharacter(qt::Instance(c.s.other));
  c.controller = GuestPointer<u8>(qr::guest::GameController());
  return c;
}

f32 Check(Scene& c, u32 id, u32 parameter = 0) {
  return qt::CheckSpatial(c.s, id, 0.0f, parameter);
}

}  // namespace

QT_TEST(TitlePlayerConditions, ActiveCharacterState) {
  struct Case {
    const char* label;
    u32 id;
    u32 offset;  // in the object state record
    u32 value;   // written as a byte below +20, else as the word
    f32 expected;
  };
  const Case cases[] = {
      {"558: +29 bit 2", 558, 29, 0x04, 1.0f},
      {"560: the same bit", 560, 29, 0x04, 1.0f},
      {"559: +29 bit 3", 559, 29, 0x08, 1.0f},
      {"558: bit 3 alone", 558, 29, 0x08, 0.0f},
      {"566: action 8", 566, 16, 8, 1.0f},
      {"566: action 12", 566, 16, 12, 1.0f},
      {"566: action 9", 566, 16, 9, 0.0f},
      {"566: action 10", 566, 16, 10, 0.0f},
      {"565: action 6", 565, 16, 6, 1.0f},
      {"565: action 10", 565, 16, 10, 1.0f},
      {"565: action 8", 565, 16, 8, 0.0f},
      {"564: action 9", 564, 16, 9, 1.0f},
      {"622: +31 bit 1 clear", 622, 31, 0x01, 1.0f},
      {"622: +31 bit 1 set", 622, 31, 0x02, 0.0f},
      {"562: +30 bit 5", 562, 30, 0x20, 1.0f},
      {"562: +30 bit 6", 562, 30, 0x40, 1.0f},
      {"562: +30 bit 7", 562, 30, 0x80, 0.0f},
      {"562: +30 bit 0", 562, 30, 0x01, 0.0f},
      {"514: crouching", 514, 28, 0x01, 1.0f},
      {"563: multi-tool", 563, 28, 0x20, 1.0f},
      {"567: +28 bit 1", 567, 28, 0x02, 1.0f},
      {"512: hit points beside the flags", 512, 20, (7u << 6) | 0x3Fu | (1u << 14), 7.0f},
      {"515: on the ground", 515, 20, 0x04, 1.0f},
      {"557: moving", 557, 20, 0x10, 1.0f},
      {"561: falling", 561, 20, 0x20, 1.0f},
  };
  for (const Case& k : cases) {
    Scene c = NewScene();
    if (k.offset < 20 || k.offset > 23) {
      c.player.state[k.offset] = static_cast<u8>(k.value);
    } else {
      qt::FieldAt<u32>(c.player.state, k.offset) = k.value;
    }
    if (Check(c, k.id) != k.expected) QT_FAIL(k.label);
  }
  // No state record: 0 for every class, the inverted flag too.
  const u32 ids[] = {512, 514, 515, 557, 558, 559, 560, 561, 562, 563, 564, 565, 566, 567, 622};
  for (u32 id : ids) {
    Scene c = NewScene();
    qr::guest::ActiveCharacterState() = 0;
    QT_EXPECT_EQ(Check(c, id), 0.0f);
  }
}

QT_TEST(TitlePlayerConditions, GunAndHeldObject) {
  Scene c = NewScene();
  // No gun part: 545 gives -1.0, the other gun classes 0; also with no active agent at all.
  QT_EXPECT_EQ(Check(c, 545), -1.0f);
  QT_EXPECT_EQ(Check(c, 579), 0.0f);
  qr::guest::ActiveCharacterAgent() = 0;
  QT_EXPECT_EQ(Check(c, 545), -1.0f);
  QT_EXPECT_EQ(Check(c, 634), 0.0f);
  qt::SetActiveCharacter(qt::Instance(c.s.other));

  u8* gun = qt::NewBlock(32);
  qt::FieldAt<u32>(c.player.object, 164) = GuestAddress(gun);
  qt::FieldAt<f32>(gun, 24) = 2.5f;
  qt::FieldAt<u32>(gun, 8) = 6u | (5u << 9) | (42u << 13);
  QT_EXPECT_EQ(Check(c, 545), 2.5f);
  QT_EXPECT_EQ(Check(c, 579), 1.0f);
  QT_EXPECT_EQ(Check(c, 633), 5.0f);
  QT_EXPECT_EQ(Check(c, 634), 42.0f);
  qt::FieldAt<u32>(gun, 8) = (127u << 13) | (1u << 20);  // the ammo's seven bits, none past them
  QT_EXPECT_EQ(Check(c, 634), 127.0f);
  qt::FieldAt<u32>(gun, 8) = 7u;
  QT_EXPECT_EQ(Check(c, 579), 0.0f);

  // 580: the action part's 5-bit field 12-14.
  u8* part = qt::NewBlock(4);
  qt::FieldAt<u32>(c.player.object, 160) = GuestAddress(part);
  const u32 actions[][2] = {{12, 1}, {14, 1}, {15, 0}, {11, 0}, {32 + 13, 1}};
  for (const auto& a : actions) {
    qt::FieldAt<u32>(part, 0) = a[0];
    QT_EXPECT_EQ(Check(c, 580), static_cast<f32>(a[1]));
  }

  // 623: holding (state bits 9-11 = 1) the agent itself.
  qt::FieldAt<u32>(c.player.object, 112) = 0x200u;
  QT_EXPECT_EQ(Check(c, 623), 0.0f);  // no held reference
  qt::FieldAt<u32>(c.player.object, 512) = qt::NewKitReference(qt::Instance(c.s.agent));
  QT_EXPECT_EQ(Check(c, 623), 1.0f);
  qt::FieldAt<u32>(c.player.object, 112) = 0x200u | 0x1FFu | 0xF000u;  // bits beside 9-11 set
  QT_EXPECT_EQ(Check(c, 623), 1.0f);
  qt::FieldAt<u32>(c.player.object, 112) = 0x600u;
  QT_EXPECT_EQ(Check(c, 623), 0.0f);
  qt::FieldAt<u32>(c.player.object, 112) = 0x200u;
  qt::FieldAt<u32>(c.player.object, 512) = qt::NewKitReference(qt::Instance(c.s.other));
  QT_EXPECT_EQ(Check(c, 623), 0.0f);
}

QT_TEST(TitlePlayerConditions, CharactersBySlot) {
  // 628: the slot-1 character dead and the active one not.
  struct Case {
    const char* label;
    bool slot_one, first_dead, active_dead;
    f32 expected;
    bool no_active = false;  // no active character by slot
  };
  const Case cases[] = {
      {"slot 1 dead, active alive", true, true, false, 1.0f},
      {"both dead", true, true, true, 0.0f},
      {"neither dead", true, false, false, 0.0f},
      {"active dead only", true, false, true, 0.0f},
      {"no slot-1 character", false, false, false, 0.0f},
      {"slot 1 dead, no active character", true, true, false, 0.0f, true},
  };
  for (const Case& k : cases) {
    Scene c = NewScene();
    if (k.no_active) {
      qt::SetActivePlayer(nullptr);  // a new controller without one
      c.controller = GuestPointer<u8>(qr::guest::GameController());
    }
    if (k.active_dead) qt::FieldAt<u32>(c.player.object, 112) = 1u << 14;
    if (k.slot_one) {
      InstanceContext* second = qt::Instance(qt::NewSpatialAgent(c.s.chunk, Vector4{3, 0, 0, 1}));
      qt::TitleObject t = qt::AddTitleObjectNode(second, 12);
      if (k.first_dead) qt::FieldAt<u32>(t.object, 112) = 1u << 14;
      qt::FieldAt<u32>(c.controller, 1412) = qt::NewKitReference(second);
    }
    if (Check(c, 628) != k.expected) QT_FAIL(k.label);
  }

  Scene c = NewScene();
  QT_EXPECT_EQ(Check(c, 642), 0.0f);
  qt::FieldAt<u32>(c.player.object, 112) = 1u << 14;
  QT_EXPECT_EQ(Check(c, 642), 1.0f);
  // 617: a pushed reference with a target.
  QT_EXPECT_EQ(Check(c, 617), 0.0f);
  qt::FieldAt<u32>(c.player.object, 656) = qt::NewKitReference(nullptr);
  QT_EXPECT_EQ(Check(c, 617), 0.0f);
  qt::FieldAt<u32>(c.player.object, 656) = qt::NewKitReference(qt::Instance(c.s.agent));
  QT_EXPECT_EQ(Check(c, 617), 1.0f);
  // 621: the agent's chunk word against the player's chunk.
  qt::FieldAt<u32>(c.player.object, 144) = GuestAddress(c.s.chunk);
  QT_EXPECT_EQ(Check(c, 621), 0.0f);
  qt::FieldAt<u32>(c.player.object, 144) = 0;
  QT_EXPECT_EQ(Check(c, 621), 1.0f);
  // No active character by slot: every class 0.
  qt::SetActivePlayer(nullptr);
  const u32 ids[] = {617, 621, 642, 628};
  for (u32 id : ids) QT_EXPECT_EQ(Check(c, id), 0.0f);
}

QT_TEST(TitlePlayerConditions, OwnCharacterAndReference) {
  Scene c = NewScene();
  // 587: the agent is the referenced character; no reference compares with none.
  QT_EXPECT_EQ(Check(c, 587), 0.0f);
  qt::SetActiveCharacter(qt::Instance(c.s.agent));
  QT_EXPECT_EQ(Check(c, 587), 1.0f);
  qt::SetActiveCharacter(nullptr);
  QT_EXPECT_EQ(Check(c, 587), 0.0f);

  // 578 and 586: the agent's own character's state byte +30.
  QT_EXPECT_EQ(Check(c, 578), 0.0f);
  qt::TitleObject mine = qt::AddTitleObjectNode(qt::Instance(c.s.agent), 12);
  mine.state[30] = 0x80;
  QT_EXPECT_EQ(Check(c, 578), 1.0f);
  QT_EXPECT_EQ(Check(c, 586), 0.0f);
  mine.state[30] = 0x40;
  QT_EXPECT_EQ(Check(c, 586), 1.0f);

  // 630: in water unless the node's word +308 is -1.
  c.s.agent->water_state = -1;
  QT_EXPECT_EQ(Check(c, 630), 0.0f);
  c.s.agent->surface_id = 0;  // the word before it, -1 by default, read nowhere here
  QT_EXPECT_EQ(Check(c, 630), 0.0f);
  c.s.agent->water_state = 12;
  QT_EXPECT_EQ(Check(c, 630), 1.0f);
}

QT_TEST(TitlePlayerConditions, TriggeredByOtherCharacter) {
  Scene c = NewScene();
  QT_EXPECT_EQ(Check(c, 644), 0.0f);  // no chain
  u8* runner = qt::NewBlock(24);
  u8* link = qt::NewBlock(40);
  *reinterpret_cast<u32*>(reinterpret_cast<u8*>(c.s.agent) + 160) = GuestAddress(runner);
  qt::FieldAt<u32>(runner, 20) = GuestAddress(link);
  InstanceContext* other = qt::Instance(qt::NewSpatialAgent(c.s.chunk, Vector4{2, 0, 0, 1}));
  qt::FieldAt<u32>(link, 36) = GuestAddress(other);
  qt::FieldAt<u32>(c.controller, 1284) |= 1u << 4;
  QT_EXPECT_EQ(Check(c, 644), 0.0f);  // no character node
  qt::AddTitleObjectNode(other, 12);
  QT_EXPECT_EQ(Check(c, 644), 1.0f);
  qt::FieldAt<u32>(c.controller, 1284) ^= 3u << 4;  // field 2
  QT_EXPECT_EQ(Check(c, 644), 0.0f);
  qt::FieldAt<u32>(c.controller, 1284) ^= 3u << 4;
  qt::SetActiveCharacter(other);  // the active character itself
  QT_EXPECT_EQ(Check(c, 644), 0.0f);
}

// A pad of the game's pad controller whose last report has byte k = `base` + k, so that each
// pressure byte reads apart from its neighbours.
GamePad* PadReporting(u8 base) {
  auto* info = static_cast<GamePadInfo*>(MemoryAllocate(sizeof(GamePadInfo)));
  memset(info, 0, sizeof(GamePadInfo));
  for (u32 k = 0; k < sizeof info->report; ++k) info->report[k] = static_cast<u8>(base + k);
  auto* pad = static_cast<GamePad*>(MemoryAllocate(sizeof(GamePad)));
  *pad = GamePad{0, 0, info};
  return pad;
}

QT_TEST(TitlePlayerConditions, ButtonPressureByPad) {
  // The pressure buttons 4, 6, 7 and 19 read the report's bytes 12, 13, 15 and 17 (the pad info's
  // +1408, +1409, +1411 and +1413), over 255.
  struct Case {
    const char* label;
    u32 id, parameter;
    bool second;  // the pad at +64, else the one at +60
    u32 report_byte;
  };
  const Case cases[] = {
      {"573 first pad, circle", 573, 1, false, 13},
      {"574 second pad, square", 574, 2, true, 15},
      {"575 first pad, triangle", 575, 1, false, 12},
      {"576 second pad, R1", 576, 2, true, 17},
  };
  GamePad* first = PadReporting(10);
  GamePad* second = PadReporting(100);
  for (const Case& k : cases) {
    Scene c = NewScene();
    qt::FieldAt<u32>(c.controller, 60) = GuestAddress(first);
    qt::FieldAt<u32>(c.controller, 64) = GuestAddress(second);
    volatile f32 full = 255.0f;  // divided at run time, under the module's rounding
    const f32 want = static_cast<f32>((k.second ? 100 : 10) + k.report_byte) / full;
    QT_EXPECT_EQ(Check(c, k.id, k.parameter), want);
  }
  // Any other parameter, or a pad word of 0, passes no pad: 0, though the pad would read 23/255.
  const u32 parameters[] = {0, 3, 1 + 256};
  for (u32 p : parameters) {
    Scene c = NewScene();
    qt::FieldAt<u32>(c.controller, 60) = GuestAddress(first);
    QT_EXPECT_EQ(Check(c, 573, p), 0.0f);
  }
  Scene c = NewScene();
  QT_EXPECT_EQ(Check(c, 573, 1), 0.0f);
}

QT_TEST(TitlePlayerConditions, GameControllerWords) {
  struct Case {
    const char* label;
    u32 id, parameter, offset, word;
    f32 expected;
  };
  const Case cases[] = {
      {"643: area 3, parameter 3", 643, 3, 1284, 3u << 16, 1.0f},
      {"643: area 3, parameter 35", 643, 35, 1284, 3u << 16, 0.0f},
      {"643: area 4, parameter 3", 643, 3, 1284, 4u << 16, 0.0f},
      {"637: field 5", 637, 0, 1284, 5u << 4, 1.0f},
      {"637: field 4", 637, 0, 1284, 4u << 4, 0.0f},
      {"639: story area", 639, 0, 1284, (17u << 21) | (3u << 16), 17.0f},
      {"529: 7-bit count", 529, 0, 1280, 0xFFu, 127.0f},
      {"631: timed-play count", 631, 0, 1280, (45u << 26) | 0x7Fu, 45.0f},
      {"632: 9000 ticks", 632, 0, 1404, 9000, 1.0f},
      {"624: playing", 624, 0, 12, 12u << 12, 1.0f},
      {"624: movie", 624, 0, 12, 14u << 12, 0.0f},
      {"624: state 13", 624, 0, 12, 13u << 12, 0.0f},
      {"641: movie", 641, 0, 12, 14u << 12, 1.0f},
  };
  for (const Case& k : cases) {
    Scene c = NewScene();
    qt::FieldAt<u32>(c.controller, k.offset) |= k.word;
    qr::guest::TimeToTicks() = 1.0f / 9000.0f;
    if (Check(c, k.id, k.parameter) != k.expected) QT_FAIL(k.label);
  }
  // No game controller: even parameter 0 of 643 fails.
  Scene c = NewScene();
  qr::guest::GameController() = 0;
  QT_EXPECT_EQ(Check(c, 643, 0), 0.0f);
  QT_EXPECT_EQ(Check(c, 632), 0.0f);
  qr::guest::PerceptionSwitch() = 1;
  QT_EXPECT_EQ(Check(c, 629), 1.0f);
  qr::guest::PerceptionSwitch() = 0;
  const u32 zero[] = {570, 571, 572};
  for (u32 id : zero) QT_EXPECT_EQ(Check(c, id), 0.0f);
}
