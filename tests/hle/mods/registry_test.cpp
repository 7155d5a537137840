/*
 * Exercises the mod registry: registering, switching on and off, writing the keys to the settings
 * file, and calling the hooks of mods that are on. The registry is global, so each test starts and
 * ends with a reset. Mods made here record their calls in a list, which lets the tests compare the
 * exact order of calls. The Areas tests lay out a chain of pointers in guest memory and step
 * OnBoundary, which reads the area and game state from there and calls the level and frame hooks.
 */
#include "hle/mods/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/mods/folders.h"
#include "hle/mods/order.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr::mods {
namespace {

// Reads at most 1 MiB. A missing file gives "" just as an empty one does, which is how the tests
// see that no key was written.
std::string ReadText(const std::string& path) {
  std::string text;
  return orvo::file::ReadWhole(path, 1 << 20, &text) ? text : "";
}

class Registry : public ::testing::Test {
 protected:
  // Folders and order are reset as well, because a scan made by an earlier test in the same
  // process would otherwise still be known.
  void SetUp() override {
    ResetForTest();
    ResetFoldersForTest();
    ResetOrderForTest();
    Services::ResetForTest();
    Settings settings;
    settings.settings_path = dir_ / "orvo.ini";
    settings.deterministic = true;
    SetSettings(settings);
  }
  // The registered mods hold callbacks that point to this fixture or to locals of the test, so
  // they must be forgotten before those can be called again.
  void TearDown() override {
    ResetForTest();
    Services::ResetForTest();
    SetSettings(Settings());
  }
  // A mod with a switch (or without) that records its switch calls.
  void Add(const std::string& id, bool has_switch = true) {
    Mod mod;
    mod.id = id;
    mod.name = id + " name";
    mod.version = "1";
    mod.has_switch = has_switch;
    // Copies the id, since the callback outlives Add. Switching speedrun on records "speedrun+",
    // and switching it off "speedrun-".
    mod.on_switch = [this, id](bool on) { calls_.push_back(id + (on ? "+" : "-")); };
    Register(mod);
  }
  std::string FileText() { return ReadText(dir_ / "orvo.ini"); }

  fixtures::TempDir dir_;
  std::vector<std::string> calls_;
};

TEST_F(Registry, AnIdRegisteredTwiceKeepsTheFirst) {
  Add("speedrun");
  testing::internal::CaptureStderr();
  // Differs from the first only in has_switch, so the check below can tell which of the two was
  // kept.
  Add("speedrun", false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[quillrun] mods: speedrun registered twice\n");
  ASSERT_EQ(Count(), 1u);
  EXPECT_TRUE(At(0)->has_switch);
  EXPECT_EQ(At(1), nullptr);
  EXPECT_EQ(Find("speedrun"), At(0));
  // Ids are compared with case.
  EXPECT_EQ(Find("Speedrun"), nullptr);
}

TEST_F(Registry, DescribeNamesEachStateAndTheCard) {
  EXPECT_EQ(Describe(), "mods: none");
  Add("level_select", false);
  Add("speedrun");
  Add("infinite_lives");
  EXPECT_EQ(Describe(), "mods: level_select=off speedrun=off infinite_lives=off; saves -> the vanilla card");
  EXPECT_FALSE(AnyEnabled());
  testing::internal::CaptureStderr();
  // Without persist the state is marked "(--mod)". One mod being on is enough to move the saves to
  // the -mods card.
  SetEnabled(1, true, false);
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string line =
      "mods: level_select=off speedrun=on(--mod) infinite_lives=off; saves -> the -mods card";
  EXPECT_EQ(Describe(), line);
  EXPECT_EQ(log, "[quillrun] mods: speedrun ON (" + line + ")\n");
  EXPECT_TRUE(AnyEnabled());
  EXPECT_EQ(FileText(), "");  // a session switch writes nothing
}

TEST_F(Registry, SetEnabledPersistsOrHoldsForTheSession) {
  Add("level_select", false);
  Add("speedrun");
  Add("infinite_lives");

  // No switch: on for the session, no key, whatever persist says.
  SetEnabled(0, true, true);
  EXPECT_TRUE(Enabled(0));
  EXPECT_EQ(FileText(), "");
  EXPECT_NE(Describe().find("level_select=on(session)"), std::string::npos) << Describe();

  // Already on from the settings: persist writes the key again, no line, no switch call.
  Configure({"speedrun", "nothing"});
  EXPECT_EQ(calls_, (std::vector<std::string>{"level_select+", "speedrun+"}));
  testing::internal::CaptureStderr();
  SetEnabled(1, true, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(calls_.size(), 2u);
  EXPECT_EQ(FileText(), "mods.speedrun.enabled = on\n");

  // Already on, without persist: only the session mark.
  SetEnabled(1, true, false);
  EXPECT_NE(Describe().find("speedrun=on(--mod)"), std::string::npos) << Describe();
  EXPECT_EQ(calls_.size(), 2u);

  // A change with persist: switch call, key, line.
  testing::internal::CaptureStderr();
  SetEnabled(2, true, true);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[quillrun] mods: infinite_lives ON (mods:"),
            std::string::npos);
  EXPECT_EQ(FileText(), "mods.speedrun.enabled = on\nmods.infinite_lives.enabled = on\n");
  // Switching off writes "off" over the existing value and does not remove the key.
  SetEnabled(2, false, true);
  EXPECT_EQ(FileText(), "mods.speedrun.enabled = on\nmods.infinite_lives.enabled = off\n");
  EXPECT_EQ(calls_.back(), "infinite_lives-");

  // Out of range: nothing.
  SetEnabled(3, true, true);
  EXPECT_FALSE(Enabled(3));
  EXPECT_FALSE(Enabled("absent"));
  EXPECT_FALSE(AppliesLive(3));
  EXPECT_TRUE(AppliesLive(0));
}

TEST_F(Registry, AFailedWriteKeepsTheStateAndSaysSo) {
  Settings settings = GetSettings();
  // The folders in this path do not exist, so the write fails. The switch itself has already taken
  // effect and is not undone.
  settings.settings_path = dir_ / "no/such/folder/orvo.ini";
  SetSettings(settings);
  Add("speedrun");
  testing::internal::CaptureStderr();
  SetEnabled(0, true, true);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[quillrun] mods: mods.speedrun.enabled not written to " + settings.settings_path + ": "),
            std::string::npos)
      << log;
  EXPECT_TRUE(Enabled(0));
}

// Values outside the enums still get a name: "?" for a hook and "builtin" for a kind.
TEST_F(Registry, NamesOfHooksAndKinds) {
  EXPECT_STREQ(HookName(Hook::kFrame), "frame");
  EXPECT_STREQ(HookName(Hook::kLoad), "load");
  EXPECT_STREQ(HookName(Hook(6)), "?");
  EXPECT_STREQ(KindName(Kind::kDisc), "disc");
  EXPECT_STREQ(KindName(Kind::kLanguage), "language");
  EXPECT_STREQ(KindName(Kind(7)), "builtin");
}

// The played character's chunk, laid out in guest memory as the game keeps it.
class Areas : public Registry {
 protected:
  // Guest addresses spaced so that the blocks do not overlap: the highest word used in the chunk
  // is at 0x500400 + 316, well below the name at 0x500800.
  static constexpr uint32_t kCharacter = 0x500000, kContext = 0x500100, kChunk = 0x500400,
                            kName = 0x500800;
  void SetUp() override {
    Registry::SetUp();
    memory_ = &disctest::BoundMemory();
    memory_->Clear();
    // The chain runs from the fixed address to the character, from its first word to the context,
    // from offset 160 there to the chunk, and from offset 312 to the name. The name's length is at
    // offset 316 and stays 0 until Name is called, so a test starts with no area.
    Put(guest::kPlayableCharacter, kCharacter);
    Put(kCharacter, kContext);
    Put(kContext + 160, kChunk);
    Put(kChunk + 312, kName);
    Mod mod;
    mod.id = "watch";
    mod.level_enter = [this](const FrameContext& c, const std::string& area) {
      // Records both the area passed to the hook and the one in the context, because the two
      // differ on exit.
      calls_.push_back("enter " + area + " @" + std::to_string(c.boundary) + " in " + c.area);
    };
    mod.level_exit = [this](const FrameContext& c, const std::string& area) {
      calls_.push_back("exit " + area + " in '" + c.area + "'");
    };
    mod.frame = [this](const FrameContext& c) { frames_.push_back(c); };
    Register(mod);
    // Must follow Register, since it switches on mods that are already known, and a mod that is
    // off gets no hook calls.
    Configure({"watch"});
  }
  // Copies four bytes in the host's byte order, without a range check.
  void Put(uint32_t address, uint32_t value) { std::memcpy(memory_->begin() + address, &value, 4); }
  // Writes no terminator. The length word alone ends the name, so bytes left over from a longer
  // one do no harm.
  void Name(const std::string& name) {
    std::memcpy(memory_->begin() + kName, name.data(), name.size());
    Put(kChunk + 316, uint32_t(name.size()));
  }
  // Runs one boundary and returns what it logged, which is "" when the area did not change.
  std::string Boundary(uint64_t b) {
    testing::internal::CaptureStderr();
    OnBoundary(b);
    return testing::internal::GetCapturedStderr();
  }

  MainMemory* memory_ = nullptr;
  std::vector<FrameContext> frames_;
};

// At boundary 3 the exit hook gets the old area L1_hub while its context already says L2_mine, and
// enter follows. Losing the character at boundary 4 calls only exit, because an empty area is not
// entered.
TEST_F(Areas, ChangesCallExitThenEnterWithTheNewContext) {
  Name("L1_hub");
  EXPECT_EQ(Boundary(1), "[quillrun] area: 'L1_hub' @ boundary 1 (was '')\n");
  EXPECT_EQ(Boundary(2), "");
  Name("L2_mine");
  EXPECT_EQ(Boundary(3), "[quillrun] area: 'L2_mine' @ boundary 3 (was 'L1_hub')\n");
  Put(guest::kPlayableCharacter, 0);
  EXPECT_EQ(Boundary(4), "[quillrun] area: '' @ boundary 4 (was 'L2_mine')\n");
  EXPECT_EQ(calls_, (std::vector<std::string>{"enter L1_hub @1 in L1_hub",
                                              "exit L1_hub in 'L2_mine'", "enter L2_mine @3 in L2_mine",
                                              "exit L2_mine in ''"}));
  // The frame hook runs at each boundary, including the second, where the area stayed the same.
  ASSERT_EQ(frames_.size(), 4u);
  EXPECT_EQ(LastFrame().boundary, 4u);
  EXPECT_EQ(LastFrame().state, 0u);  // no game context: state 0
}

TEST_F(Areas, BadNamesReadAsNoArea) {
  const std::string long_name(257, 'a');
  struct Case {
    const char* label;
    uint32_t name_address;
    uint32_t length;
  } cases[] = {
      {"257 bytes", kName, 257},
      {"address 0", 0, 4},
      {"length 0", kName, 0},
      {"past the memory", MainMemory::kSize - 2, 4},
  };
  // The 257 letters are really in memory, so the first case fails on its length and not for lack
  // of a name.
  std::memcpy(memory_->begin() + kName, long_name.data(), long_name.size());
  for (const Case& c : cases) {
    Put(kChunk + 312, c.name_address);
    Put(kChunk + 316, c.length);
    // The area is empty from the start, so a refused name changes nothing and logs nothing. The
    // last case starts 2 bytes before the end of memory and would need 4.
    EXPECT_EQ(Boundary(1), "") << c.label;
  }
  // Puts back the address that the last case changed. 256 bytes is the longest name accepted.
  Put(kChunk + 312, kName);
  Put(kChunk + 316, 256);
  EXPECT_NE(Boundary(2), "");
  EXPECT_EQ(LastFrame().area, std::string(256, 'a'));
}

TEST_F(Areas, TheContextCarriesTheGameState) {
  constexpr uint32_t kController = 0x600000;
  Put(guest::kGameContext, kController);
  for (const uint32_t state : {12u, 13u, 15u, 7u}) {
    // The state sits from bit 44 up in the 64-bit word at offset 8 of the controller. States 12
    // and 13 count as playing, 15 as paused, and 7 as neither.
    const uint64_t word = uint64_t(state) << 44;
    std::memcpy(memory_->begin() + kController + 8, &word, 8);
    OnBoundary(1);
    EXPECT_EQ(LastFrame().state, state);
    EXPECT_EQ(LastFrame().playing, state == 12 || state == 13) << state;
    EXPECT_EQ(LastFrame().paused, state == 15) << state;
  }
}

TEST_F(Registry, InstallBuiltinsChecksTheManifestsAndAddsTheHookOnce) {
  Mod extra;
  extra.id = "extra";
  Register(extra);
  // Takes the id of a built-in before it is installed, with a name that differs from the
  // manifest's "speedrun mode". InstallBuiltins then finds the id taken, keeps this mod and
  // reports the mismatch.
  Mod renamed;
  renamed.id = "speedrun";
  renamed.name = "speedrun";
  renamed.version = "1.0.0";
  Register(renamed);
  testing::internal::CaptureStderr();
  InstallBuiltins();
  // The second call must log nothing more and add no second clock hook.
  InstallBuiltins();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[quillrun] mods: speedrun registered twice\n"
            "[quillrun] mods: extra has no mods/extra/mod.json\n"
            "[quillrun] mods: mods/speedrun/mod.json (speedrun / speedrun mode / 1.0.0) disagrees "
            "with the built-in (speedrun / speedrun / 1.0.0)\n");
  std::vector<std::string> ids;
  for (uint32_t i = 0; i < Count(); ++i) ids.push_back(At(i)->id);
  // Ids stay in the order of registration, so the two built-ins still missing come after the mods
  // added by hand.
  EXPECT_EQ(ids, (std::vector<std::string>{"extra", "speedrun", "level_select", "infinite_lives"}));
  int hooks = 0;
  // Each comparison adds 0 or 1, which counts the clock hooks named "mods".
  for (const auto& hook : Services::Get().clock().hooks()) hooks += hook.name == "mods";
  EXPECT_EQ(hooks, 1);
}

TEST_F(Registry, TheBuiltInsMatchTheirManifests) {
  testing::internal::CaptureStderr();
  InstallBuiltins();
  // Any difference between a built-in and its manifest would be logged, so silence means that they
  // agree.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(Count(), 3u);
  EXPECT_EQ(At(0)->id, "level_select");
  EXPECT_FALSE(At(0)->has_switch);
  EXPECT_EQ(At(1)->id, "speedrun");
  EXPECT_EQ(At(2)->id, "infinite_lives");
}

TEST_F(Registry, SaveLoadAndMenuHooksReachOnlyTheModsThatAreOn) {
  std::vector<std::string> seen;
  for (const char* id : {"a", "b", "c"}) {
    Mod mod;
    mod.id = id;
    // Holds a reference to the local list, which is fine as long as the hooks run only within this
    // test. The id points to a string literal and stays valid.
    mod.save = [&seen, id](const std::string& save, const std::string& file) {
      seen.push_back(std::string(id) + " save " + save + "/" + file);
    };
    mod.load = [&seen, id](const std::string& save, const std::string& file) {
      seen.push_back(std::string(id) + " load " + save + "/" + file);
    };
    mod.menu_build = [&seen, id] { seen.push_back(std::string(id) + " menu"); };
    Register(mod);
  }
  // Names c before a, yet the hooks run in the order of registration, a and then c. Mod b is off
  // and is never called.
  Configure({"c", "a"});
  OnSave("BESLES-50000ZORBI", "data");
  OnLoad("BESLES-50000ZORBI", "icon.sys");
  OnMenuBuild();
  EXPECT_EQ(seen, (std::vector<std::string>{"a save BESLES-50000ZORBI/data", "c save BESLES-50000ZORBI/data",
                                            "a load BESLES-50000ZORBI/icon.sys",
                                            "c load BESLES-50000ZORBI/icon.sys", "a menu", "c menu"}));
}

}  // namespace
}  // namespace qr::mods
