/*
 * Drives the mods page from both sides: the mods::page functions by row, and the orve_system_mod_*
 * calls, which take mod and row numbers and write their text into guest memory at a given address.
 * The fixture starts from the three built-ins plus two scanned disc mods, with guest memory
 * cleared and the warp target reset. A chosen row passes through the mod's row_chosen, which fills
 * a target that orve_system_mod_warp_target later copies out.
 */
#include "hle/mods/mod_imports.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/whole_file.h"
#include "hle/app/settings.h"
#include "hle/mods/folders.h"
#include "hle/mods/order.h"
#include "hle/mods/page.h"
#include "hle/mods/registry.h"
#include "tests/fixtures/mod_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/disc/disc_fixture.h"
#include "tests/hle/mods/mods_fixture.h"

namespace qr {
namespace {

// Guest address the calls write to. The tests use at most 136 bytes from here.
constexpr uint32_t kBuffer = 0x500000;

class ModPage : public mods::ModsTest {
 protected:
  // The base SetUp comes first because it empties the registry and creates the mods_ folder
  // written to below. It does not touch the warp target, so that is reset here, or a choice made
  // in one test would show up in another.
  void SetUp() override {
    ModsTest::SetUp();
    ResetModWarpTargetForTest();
    memory_ = &disctest::BoundMemory();
    memory_->Clear();
    // Disc mods never reach the page, however many the folder holds.
    for (const char* id : {"a_mod", "b_mod"})
      ASSERT_TRUE((fixtures::ModFolder{id, fixtures::ModJson(id, "disc")}.Write(mods_)));
    // Proves that both folders were read, so a page count of 3 means they were left out and not
    // that they were never found.
    ASSERT_EQ(mods::ScanFolder(mods_), 2u);
  }
  // Adds the address to the start of guest memory with no range check, so callers keep it below
  // MainMemory::kSize.
  uint8_t* At(uint32_t address) { return memory_->begin() + address; }
  // Reads up to the first zero byte, so it fits only where a terminator has been written.
  std::string Text(uint32_t address) { return reinterpret_cast<const char*>(At(address)); }
  // A built-in with a page of its own, registered after the three.
  void AddPagedMod(const std::string& name, mods::Action action, const std::string& chunk) {
    mods::Mod mod;
    mod.id = "paged";
    mod.name = name;
    mod.page = "paged page";
    mod.page_rows = [] { return 2u; };
    mod.row_label = [](uint32_t row) { return "row " + std::to_string(row); };
    // Captures copies of the action and the chunk, because the mod calls this long after
    // AddPagedMod has returned.
    mod.row_chosen = [action, chunk](uint32_t, mods::WarpTarget* target) {
      target->chunk = chunk;
      target->start_point = 9;
      return action;
    };
    mods::Register(mod);
  }

  MainMemory* memory_ = nullptr;
};

// Page rows map straight onto registry indices here. A row past the end gives 0xFFFFFFFF, an empty
// label and false, and choosing it changes no setting.
TEST_F(ModPage, RowsAreTheBuiltInsInTheirOrder) {
  EXPECT_EQ(mods::page::Count(), 3u);
  EXPECT_EQ(orve_system_mod_count(), 3u);
  for (uint32_t row = 0; row < 3; ++row) EXPECT_EQ(mods::page::Entry(row), row);
  EXPECT_EQ(mods::page::Label(1), "speedrun mode");
  EXPECT_EQ(mods::page::Entry(3), 0xFFFFFFFFu);
  EXPECT_EQ(mods::page::Label(3), "");
  EXPECT_FALSE(mods::page::Shown(3));
  mods::page::Choose(3, true);
  EXPECT_EQ(Ini(), "");
  // level_select has no switch: on for the session, no key; speedrun writes its key.
  mods::page::Choose(0, true);
  EXPECT_TRUE(mods::page::Shown(0));
  EXPECT_EQ(Ini(), "");
  orve_system_set_mod_enabled(1, 1);
  EXPECT_EQ(Ini(), "mods.speedrun.enabled = on\n");
  EXPECT_EQ(orve_system_mod_enabled(1), 1u);
  // As an unsigned index -1 becomes 0xFFFFFFFF, which matches no mod, so speedrun stays on.
  orve_system_set_mod_enabled(uint32_t(-1), 0);
  EXPECT_EQ(orve_system_mod_enabled(1), 1u);
  EXPECT_EQ(orve_system_mod_enabled(uint32_t(-1)), 0u);
  EXPECT_EQ(orve_system_mod_has_switch(0), 0u);
  EXPECT_EQ(orve_system_mod_has_switch(1), 1u);
  // An index without a mod counts as having a switch, although it reads as not enabled.
  EXPECT_EQ(orve_system_mod_has_switch(uint32_t(-1)), 1u);
  EXPECT_EQ(orve_system_mod_has_switch(7), 1u);

  mods::ResetForTest();
  EXPECT_EQ(mods::page::Count(), 0u);
}

// The capacity includes the terminator: 30 characters into 16 bytes leave 15 and a zero. A
// capacity of 0 or one that is negative as a signed number writes nothing, while an unknown mod
// still gets an empty string.
TEST_F(ModPage, LabelsFollowTheTextRule) {
  AddPagedMod("a name of thirty characters...", mods::Action::kNone, "");
  ASSERT_EQ(std::strlen("a name of thirty characters..."), 30u);
  struct Case {
    const char* label;
    uint32_t mod;
    uint32_t capacity;
    std::string written;  // what the buffer holds after (0xAA fill beyond)
    // Number of bytes written, terminator included. The byte at this offset must still hold the
    // fill.
    size_t touched;
  } cases[] = {
      {"capacity 1", 3, 1, "", 1},
      {"capacity 0", 3, 0, "\xAA", 0},
      {"capacity -1", 3, uint32_t(-1), "\xAA", 0},
      {"30 into 16", 3, 16, "a name of thirt", 16},
      {"whole", 3, 64, "a name of thirty characters...", 31},
      {"negative mod", uint32_t(-1), 8, "", 1},
      {"no such mod", 9, 8, "", 1},
  };
  for (const Case& c : cases) {
    std::memset(At(kBuffer), 0xAA, 64);
    orve_system_mod_label(c.mod, kBuffer, c.capacity);
    // With nothing written there is no terminator, and Text would take the fill for characters.
    if (c.touched > 0) {
      EXPECT_EQ(Text(kBuffer), c.written) << c.label;
    }
    EXPECT_EQ(At(kBuffer)[c.touched], 0xAA) << c.label;
  }
  std::memset(At(kBuffer), 0xAA, 64);
  orve_system_mod_page_label(3, kBuffer, 64);
  EXPECT_EQ(Text(kBuffer), "paged page");
  orve_system_mod_page_row_label(3, 1, kBuffer, 64);
  EXPECT_EQ(Text(kBuffer), "row 1");
  // The mod's own row_label would answer "row 4294967295" for this number, so the empty text shows
  // that the row is refused before its answer is used.
  orve_system_mod_page_row_label(3, uint32_t(-1), kBuffer, 64);
  EXPECT_EQ(Text(kBuffer), "");
  EXPECT_EQ(orve_system_mod_page_rows(3), 2u);
  EXPECT_EQ(orve_system_mod_page_rows(0), 26u);  // level select's rows
  EXPECT_EQ(orve_system_mod_page_rows(2), 0u);   // infinite lives has no page
  EXPECT_EQ(orve_system_mod_page_rows(uint32_t(-1)), 0u);

  // A buffer that ends past guest memory is not written at all.
  const uint32_t near_end = MainMemory::kSize - 8;
  std::memset(At(near_end), 0xAA, 8);
  // The refusal count keeps running, so it is compared with its value before the call. Eight bytes
  // are left at near_end and the capacity of 9 reaches one past them.
  const uint64_t refused = ModImportRefusals();
  orve_system_mod_label(3, near_end, 9);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(At(near_end)[i], 0xAA) << i;
  EXPECT_EQ(ModImportRefusals(), refused + 1);
}

TEST_F(ModPage, AChosenRowAsksItsModAndLogs) {
  // Before any choice the target is an empty name and start point 6.
  std::memset(At(kBuffer), 0xAA, 136);
  // The arguments are the name buffer, its capacity and the address of the four-byte start point,
  // placed here right behind the name. The 0xAA fill makes sure that both the empty name and the 6
  // were really written.
  orve_system_mod_warp_target(kBuffer, 128, kBuffer + 128);
  EXPECT_EQ(Text(kBuffer), "");
  uint32_t start = 0;
  std::memcpy(&start, At(kBuffer + 128), 4);
  EXPECT_EQ(start, 6u);

  AddPagedMod("paged", mods::Action::kTitle, "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(orve_system_mod_page_row_chosen(3, 0), 0u);  // off: nothing asked
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Capturing begins again only after this call, because switching a mod on logs a line of its
  // own.
  mods::SetEnabled(uint32_t(mods::IndexOf("paged")), true, false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(orve_system_mod_page_row_chosen(3, 1), 2u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[quillrun] mods: paged row 1 chosen -> action 2 ''\n");
  EXPECT_EQ(orve_system_mod_page_row_chosen(3, uint32_t(-1)), 0u);
  EXPECT_EQ(orve_system_mod_page_row_chosen(0, 0), 0u);  // no row_chosen

  // With the built-ins gone the paged mod takes index 0. The log names it by its id "paged", not
  // by its name "warp".
  mods::ResetForTest();
  AddPagedMod("warp", mods::Action::kWarp, "L3_caves");
  mods::SetEnabled(0, true, false);
  testing::internal::CaptureStderr();
  // The page has two rows, yet row 4 still reaches row_chosen. Only the negative row above was
  // turned away.
  EXPECT_EQ(orve_system_mod_page_row_chosen(0, 4), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] mods: paged row 4 chosen -> action 1 warp to 'L3_caves'\n");
  orve_system_mod_warp_target(kBuffer, 128, kBuffer + 128);
  EXPECT_EQ(Text(kBuffer), "L3_caves");
  std::memcpy(&start, At(kBuffer + 128), 4);
  EXPECT_EQ(start, 9u);
  // A start-point word past guest memory is not written.
  orve_system_mod_warp_target(kBuffer, 128, MainMemory::kSize - 3);
}

}  // namespace
}  // namespace qr
