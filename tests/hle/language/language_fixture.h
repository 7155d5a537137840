#pragma once
// The language tests' common start: one bound guest memory, fresh services and language table,
// and a disc image made in a temporary folder with the language banks given (the archive pair
// ZORBI6/ZORBI.BH + ZORBI.BD and the executable's slot table in guest memory).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/language/table.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr::language {

inline constexpr char kEnglish[] = "New Game\nLoad Game\nSound Options\n";
inline constexpr char kFrench[] = "Nouvelle partie\nCharger\nLangue\n";
inline constexpr char kGerman[] = "Neues Spiel\nSpiel laden\nSprache\n";

// One bank: its slot name, its text (the archive name Language\Code\<slot>.txt), whether the
// disc holds its voice file, and its AgentLab text (Language\AgentLab\<slot>.txt; none when
// empty).
struct Slot {
  std::string name;
  std::string text;
  bool voice;
  std::string agentlab = "";
};

class LanguageTable : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = &disctest::BoundMemory();
    memory_->Clear();
    Services::ResetForTest();
    Reset();
    settings_ = Settings();
    SetSettings(settings_);
  }
  void TearDown() override {
    Services::ResetForTest();
    Reset();
    SetSettings(Settings());
  }
  // Writes the disc (with `more` archive entries after the banks, and the index passed through
  // `damage` when given), the executable's slot table of these names into guest memory, and
  // publishes the settings with the image path.
  void Disc(const std::vector<Slot>& slots, const std::vector<fixtures::ArchiveItem>& more = {},
            const std::function<void(std::string* index)>& damage = nullptr) {
    std::vector<fixtures::ArchiveItem> items;
    fixtures::IsoWriter iso;
    for (const Slot& s : slots) {
      if (!s.text.empty()) items.push_back({"Language\\Code\\" + s.name + ".txt", s.text});
      if (!s.agentlab.empty())
        items.push_back({"Language\\AgentLab\\" + s.name + ".txt", s.agentlab});
      if (s.voice) iso.AddFile("ZORBI6/" + s.name + ".MB", "voice");
    }
    items.insert(items.end(), more.begin(), more.end());
    std::string index, data;
    fixtures::BuildArchive(items, &index, &data);
    if (damage) damage(&index);
    iso.AddFile("ZORBI6/ZORBI.BH", index);
    iso.AddFile("ZORBI6/ZORBI.BD", data);
    ASSERT_TRUE(iso.Write(dir_ / "disc.iso"));
    uint8_t* m = memory_->begin();
    uint32_t name_at = 0x500000;
    for (size_t i = 0; i < slots.size(); ++i) {
      const uint32_t word = name_at;
      std::memcpy(m + guest::kGlobalLanguagesArray + 4 * i, &word, 4);
      std::memcpy(m + name_at, slots[i].name.c_str(), slots[i].name.size() + 1);
      name_at += 32;
    }
    settings_.iso_path = dir_ / "disc.iso";
    Publish();
  }
  void Publish() {
    SetSettings(settings_);
    Reset();
  }
  std::string Ini() {
    std::string text;
    return orvo::file::ReadWhole(dir_ / "orvo.ini", 1 << 20, &text) ? text : "";
  }

  MainMemory* memory_ = nullptr;
  fixtures::TempDir dir_;
  Settings settings_;
};

}  // namespace qr::language
