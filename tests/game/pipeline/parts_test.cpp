// Post-processing's split of the translated module into parts, on modules built here with the real
// tools: the functions of one source share a part, so an edit of one function (which clang may have
// inlined into the other functions of its source) changes one part and leaves the others untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/game/pipeline/pipeline_tools.h"

namespace {

using qr::pipeline_test::ReadFile;
using qr::pipeline_test::Result;
using qr::pipeline_test::Shell;
namespace fs = std::filesystem;

constexpr int kParts = 8;

class Parts : public qr::pipeline_test::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(access(QR_WASM2C, X_OK), 0) << "wasm2c is required (tools/setup.sh installs it)";
  }

  // Writes the sources and runs compile, link (with its map), translation and post-processing as
  // the build does. Returns post-processing's result.
  Result Build(const std::map<std::string, std::string>& sources) {
    std::string objs;
    for (const auto& [name, text] : sources) {
      std::ofstream(dir_ / (name + ".cpp")) << text;
      const fs::path obj = dir_ / "obj" / (name + ".cpp.o");
      fs::create_directories(obj.parent_path());
      Result c = Shell(std::string(QR_CLANG_WASM) + " " QR_WASM_CXX_FLAGS " -c " + (dir_ / (name + ".cpp")).string() +
                       " -o " + obj.string());
      EXPECT_EQ(c.status, 0) << c.output;
      objs += " " + obj.string();
    }
    const std::string m = (dir_ / "m").string();
    Result l = Shell(std::string(QR_WASM_LD) + " " QR_WASM_LD_FLAGS + objs + " -o " + m + ".wasm --Map=" + m + ".map");
    EXPECT_EQ(l.status, 0) << l.output;
    Result t = Shell(std::string(QR_WASM2C) + " " + m + ".wasm -n game -o " + m + "_raw.c");
    EXPECT_EQ(t.status, 0) << t.output;
    return PostProcess(m + ".map");
  }

  Result PostProcess(const std::string& map) {
    const std::string m = (dir_ / "m").string();
    return Shell(std::string(QR_PYTHON) + " " QR_SOURCE_DIR "/tools/module/postc.py --c " + m + "_raw.c --h " + m +
                 "_raw.h --out " + m + ".c --name m --parts " + std::to_string(kParts) + " --map " + map +
                 " --map-root " + dir_.string());
  }

  fs::path PartPath(int n) const { return dir_ / ("m_part" + std::to_string(n) + ".c"); }

  // The parts whose text defines a function whose translated name starts with `prefix`.
  std::set<int> PartsDefining(const std::string& prefix) const {
    std::set<int> found;
    for (int n = 0; n < kParts; ++n) {
      if (ReadFile(PartPath(n)).find(" w2c_" + prefix) != std::string::npos) found.insert(n);
    }
    return found;
  }
};

// Three exported functions share a helper that clang inlines into each of them.
std::string RandomSource(unsigned increment) {
  return "static unsigned seed = 1;\n"
         "unsigned Next() { seed = seed * 1103515245u + " + std::to_string(increment) + "u; return seed >> 1; }\n"
         "extern \"C\" __attribute__((export_name(\"rnd_one\"))) unsigned rnd_one(unsigned n) { return Next() % (n + 1); }\n"
         "extern \"C\" __attribute__((export_name(\"rnd_two\"))) unsigned rnd_two() { return Next() + Next(); }\n"
         "extern \"C\" __attribute__((export_name(\"rnd_three\"))) unsigned rnd_three() { return Next() ^ 5u; }\n";
}

std::string Functions(const std::string& prefix, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + "_" + std::to_string(i);
    s += "extern \"C\" __attribute__((export_name(\"" + name + "\"))) unsigned " + name + "(unsigned n) { return n * " +
         std::to_string(i + 3) + "u + 1u; }\n";
  }
  return s;
}

std::map<std::string, std::string> Module(unsigned increment) {
  return {{"random", RandomSource(increment)},
          {"shapes", Functions("shp", 6)},
          {"sounds", Functions("snd", 6)},
          {"camera", Functions("cam", 6)}};
}

TEST_F(Parts, TheFunctionsOfOneSourceShareOnePart) {
  Result r = Build(Module(12345));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* prefix : {"rnd_", "shp_", "snd_", "cam_"}) {
    EXPECT_EQ(PartsDefining(prefix).size(), 1u) << prefix;
  }
}

TEST_F(Parts, AnEditInOneFunctionChangesOnlyItsSourcesPart) {
  ASSERT_EQ(Build(Module(12345)).status, 0);
  std::vector<std::string> before;
  std::vector<fs::file_time_type> stamps;
  for (int n = 0; n < kParts; ++n) {
    before.push_back(ReadFile(PartPath(n)));
    stamps.push_back(fs::last_write_time(PartPath(n)));
  }
  const std::set<int> random = PartsDefining("rnd_");
  ASSERT_EQ(random.size(), 1u);

  Result r = Build(Module(12346));  // one constant of the inlined helper
  ASSERT_EQ(r.status, 0) << r.output;
  for (int n = 0; n < kParts; ++n) {
    if (random.count(n)) {
      EXPECT_NE(ReadFile(PartPath(n)), before[n]) << "part " << n;
    } else {
      EXPECT_EQ(ReadFile(PartPath(n)), before[n]) << "part " << n;
      EXPECT_EQ(fs::last_write_time(PartPath(n)), stamps[n]) << "part " << n << " was rewritten";
    }
  }
}

TEST_F(Parts, ALargeSourceIsSpreadOverSeveralParts) {
  // Far more functions than one part's share (generated code such as the table of slot thunks).
  Result r = Build({{"thunks", Functions("thk", 400)}, {"shapes", Functions("shp", 6)}});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GT(PartsDefining("thk_").size(), 1u);
  EXPECT_EQ(PartsDefining("shp_").size(), 1u);
}

TEST_F(Parts, KeptBodiesGiveWhatAFreshRunGives) {
  // A rebuild after an edit takes the unchanged functions' translated bodies from the ones kept by
  // the run before (m_bodies.json); its files must be those a run without them writes. A kept file
  // that cannot be read is passed over.
  ASSERT_EQ(Build(Module(12345)).status, 0);
  const fs::path kept = dir_ / "m_bodies.json";
  ASSERT_TRUE(fs::exists(kept));
  ASSERT_EQ(Build(Module(12346)).status, 0);
  auto outputs = [&] {
    std::vector<std::string> files{ReadFile(dir_ / "m.c"), ReadFile(dir_ / "m_shared.h")};
    for (int n = 0; n < kParts; ++n) files.push_back(ReadFile(PartPath(n)));
    return files;
  };
  const std::vector<std::string> warm = outputs();
  for (const char* damage : {"", "{\"script\": 1, \"bodies\": []}", "not json at all"}) {
    if (*damage == 0) {
      fs::remove(kept);
    } else {
      std::ofstream(kept, std::ios::trunc) << damage;
    }
    Result r = PostProcess((dir_ / "m.map").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(outputs(), warm) << "kept bodies: " << (*damage ? damage : "none");
  }
}

TEST_F(Parts, AMapOutOfStepWithTheModuleFails) {
  ASSERT_EQ(Build(Module(12345)).status, 0);
  // The map of another link: one function fewer.
  std::string map = ReadFile(dir_ / "m.map");
  const size_t entry = map.find(":(shp_0)");
  ASSERT_NE(entry, std::string::npos);
  const size_t start = map.rfind('\n', entry) + 1;
  map.erase(start, map.find('\n', entry) + 1 - start);
  std::ofstream(dir_ / "other.map") << map;
  Result r = PostProcess((dir_ / "other.map").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("out of step"), std::string::npos) << r.output;
}

TEST_F(Parts, SomethingElseThanALinkMapFails) {
  ASSERT_EQ(Build(Module(12345)).status, 0);
  std::ofstream(dir_ / "not.map") << "random text\nwithout columns\n";
  Result r = PostProcess((dir_ / "not.map").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("not a link map"), std::string::npos) << r.output;
}

}  // namespace
