#pragma once
// The mods tests' common start: an empty registry with the three built-ins, no folder mods,
// packs, order or census figures, an empty mods folder in a temporary folder, and a settings file
// path published for the mod keys. Everything is forgotten again after each test.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/base/whole_file.h"
#include "hle/app/settings.h"
#include "hle/mods/folders.h"
#include "hle/mods/order.h"
#include "hle/mods/registry.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::mods {

class ModsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    ResetFoldersForTest();
    ResetOrderForTest();
    RegisterBuiltins();
    mods_ = dir_ / "mods";
    ini_ = dir_ / "orvo.ini";
    ASSERT_EQ(::mkdir(mods_.c_str(), 0755), 0);
    Settings settings;
    settings.settings_path = ini_;
    SetSettings(settings);
  }
  void TearDown() override {
    ResetForTest();
    ResetFoldersForTest();
    ResetOrderForTest();
    SetSettings(Settings());
  }
  // The settings file's text, "" when there is none.
  std::string Ini() const {
    std::string text;
    return orvo::file::ReadWhole(ini_, 1 << 20, &text) ? text : "";
  }

  fixtures::TempDir dir_;
  std::string mods_, ini_;
};

}  // namespace qr::mods
