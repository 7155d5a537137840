// Host side of the import tests: the module's import list against the host's entries, and the
// forwarder that must not reach its import.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "hle/imports/import_table.h"
#include "hle/module/module_abi.h"
#include "hle/module/run.h"
#include "tests/game/kit/module_test.h"

extern "C" uint32_t Z_envZ_qrtest_depth(struct Z_env_instance_t*) { return qr_run_call_depth(); }

namespace {

std::string Signature(const qr::imports::ImportEntry& e) {
  std::string params(e.params);
  std::string compact;
  for (char c : params) {
    if (c != ' ') compact += c;
  }
  return std::string(e.result) + "(" + compact + ")";
}

TEST(ImportList, TheModuleImportsExactlyTheListedImportsWithTheirTypes) {
  std::map<std::string, std::string> module;
  for (uint32_t i = 0; i < qr_game_module.import_count; ++i) {
    module[qr_game_module.imports[i].name] = qr_game_module.imports[i].signature;
  }
  std::set<std::string> listed;
  for (const auto& e : qr::imports::kImportEntries) {
    const std::string name(e.name);
    EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
    auto it = module.find(name);
    if (!e.module_imports) {
      EXPECT_EQ(it, module.end()) << name << " is host only but the module imports it";
      continue;
    }
    if (name.rfind("orve_vu0_", 0) == 0 || name.rfind("orve_math_", 0) == 0) {
      // Declared beside the math code; reached only when that header is present.
      if (it == module.end()) continue;
    }
    ASSERT_NE(it, module.end()) << name << " is not imported by the module";
    EXPECT_EQ(it->second, Signature(e)) << name;
  }
  for (const auto& [name, sig] : module) {
    if (name.rfind("qrtest_", 0) == 0 || name == "CallEabiTrampoline" || name == "CallEabiTrampolineF") {
      continue;
    }
    EXPECT_TRUE(listed.count(name)) << name << " (" << sig << ") has no host entry";
  }
}

TEST(ImportList, FamiliesAndCrossingRules) {
  // Host entries per family, and how many of them the module imports.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"graphics", {67, 65}}, {"system", {35, 35}}, {"audio", {32, 32}}, {"vu0", {21, 21}},
      {"math", {15, 14}},     {"gfx2", {13, 13}},   {"stream", {13, 13}}, {"pads", {13, 12}},
      {"saves", {11, 11}},    {"movie", {9, 9}},    {"files", {6, 5}},    {"io", {6, 0}},
      {"text", {5, 5}},       {"disc", {3, 0}},     {"time", {2, 2}},     {"sound", {1, 0}}};
  std::map<std::string, std::pair<int, int>> got;
  std::set<std::string> silent;
  for (const auto& e : qr::imports::kImportEntries) {
    auto& c = got[std::string(e.family)];
    c.first += 1;
    c.second += e.module_imports ? 1 : 0;
    if (!e.counts) silent.insert(std::string(e.name));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(qr::imports::kImportEntries.size(), 252u);
  const std::set<std::string> twelve = {
      "orve_graphics_load_chunk_planes", "orve_graphics_load_portal_planes",
      "orve_graphics_load_culling_view", "orve_graphics_cull_load_link",
      "orve_graphics_cull_load_model",   "orve_graphics_cull_test_box",
      "orve_graphics_cull_test_box_at",  "orve_graphics_cull_result",
      "orve_graphics_cull_matrices",     "orve_graphics_clip_box",
      "orve_graphics_clip_box_at",       "orve_graphics_draw_placed_model"};
  EXPECT_EQ(silent, twelve);
}

// These tests are of the import interface itself: what crosses and how, whatever the host function
// does. Every import answers from the fakes (a built one would act: the exit import ends the run).
QR_MODULE_SETUP("Imports") { run.fakes.FakeAll(); }
QR_MODULE_SETUP("Forwarders") { run.fakes.FakeAll(); }

QR_MODULE_CHECK("Forwarders.AForwarderAtDepthFiveHundredTrapsBeforeTheImport") {
  EXPECT_EQ(run.fakes.Count("orve_audio_reset"), 0u);
}

}  // namespace
