// Batched wasm32 compiles (tools/module/wasm_cc.py) with the real compiler: one compiler process
// for several sources must give the objects the driver gives one by one, a depfile naming the real
// sources and headers, diagnostics and __FILE__ with the sources' own paths, and leave objects whose
// bytes did not change untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/pipeline/pipeline_tools.h"

namespace {

using qr::pipeline_test::ReadFile;
using qr::pipeline_test::Result;
using qr::pipeline_test::Shell;
namespace fs = std::filesystem;

class WasmCc : public qr::pipeline_test::ToolTest {
 protected:
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / "src" / name).parent_path());
    std::ofstream(dir_ / "src" / name) << text;
  }
  fs::path Src(const std::string& name) const { return dir_ / "src" / name; }
  fs::path Obj(const std::string& name) const { return dir_ / "obj" / (name + ".o"); }

  Result Batch(const std::vector<std::string>& names, const std::string& extra_flags = "") {
    std::string pairs;
    for (const auto& n : names) pairs += " " + Src(n).string() + " " + Obj(n).string();
    return Shell(std::string(QR_PYTHON) + " " QR_SOURCE_DIR "/tools/module/wasm_cc.py --depfile " +
                 (dir_ / "batch.d").string() + " --cache " + (dir_ / "cc1.json").string() + " --compiler " +
                 QR_CLANG_WASM " " QR_WASM_CXX_FLAGS " " + extra_flags + " -I" + (dir_ / "src").string() + " --" + pairs);
  }

  void WriteModule() {
    Write("shared.h", "inline int Twice(int v) { return v * 2; }\n");
    Write("a.cpp", "#include \"shared.h\"\nint A(int v) { return Twice(v) + 1; }\n");
    Write("b.cpp", "#include \"shared.h\"\nint B(int v) { return Twice(v) - 1; }\n");
    Write("c.cpp", "const char* WhereC() { return __FILE__; }\n");
  }
};

TEST_F(WasmCc, ObjectsAreTheDriversAndTheDepfileNamesTheSourcesUnderTheFirstObject) {
  WriteModule();
  std::ofstream(dir_ / "cc1.json") << "{\"key\": [\"another compiler\"], \"cc1\": [\"/bin/false\"]}";
  Result r = Batch({"a.cpp", "b.cpp", "c.cpp"});
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* n : {"a.cpp", "b.cpp", "c.cpp"}) {
    const fs::path single = dir_ / (std::string(n) + ".single.o");
    Result s = Shell(std::string(QR_CLANG_WASM) + " " QR_WASM_CXX_FLAGS " -I" + (dir_ / "src").string() + " -c " +
                     Src(n).string() + " -o " + single.string());
    ASSERT_EQ(s.status, 0) << s.output;
    EXPECT_EQ(ReadFile(Obj(n)), ReadFile(single)) << n;
  }
  // One target, the batch's first object: a depfile that also named the others would stop ninja
  // once a source joins or leaves the folder and the batches change.
  const std::string deps = ReadFile(dir_ / "batch.d");
  EXPECT_EQ(deps.rfind(Obj("a.cpp").string() + ":", 0), 0u) << deps;
  EXPECT_EQ(deps.find(Obj("b.cpp").string()), std::string::npos) << deps;
  EXPECT_EQ(deps.find(Obj("c.cpp").string()), std::string::npos) << deps;
  for (const char* n : {"a.cpp", "b.cpp", "c.cpp"}) {
    EXPECT_NE(deps.find(Src(n).string()), std::string::npos) << deps;
  }
  EXPECT_NE(deps.find(Src("shared.h").string()), std::string::npos) << deps;
  EXPECT_EQ(deps.find(".wasm_cc-"), std::string::npos) << deps;
  for (const auto& e : fs::directory_iterator(dir_ / "obj")) {
    EXPECT_EQ(e.path().filename().string().rfind(".wasm_cc-", 0), std::string::npos) << "scratch folder left";
  }
  // __FILE__ is the source's own path, not the compiler's view of it.
  EXPECT_NE(ReadFile(Obj("c.cpp")).find(Src("c.cpp").string()), std::string::npos);
}

// A prefix map among the flags (the module build maps the tree's top to nothing) applies to the
// sources' own paths as the driver applies it, so __FILE__ is the path in the tree, and the longest
// matching prefix wins.
TEST_F(WasmCc, FileMacroPrefixMapsApplyToTheSourcesOwnPaths) {
  WriteModule();
  Write("deep/d.cpp", "const char* WhereD() { return __FILE__; }\n");
  const std::string maps = "-fmacro-prefix-map=" + (dir_ / "src").string() + "/=tree/ -fmacro-prefix-map=" +
                           (dir_ / "src" / "deep").string() + "/=inner/";
  Result r = Batch({"c.cpp", "deep/d.cpp"}, maps);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* n : {"c.cpp", "deep/d.cpp"}) {
    const fs::path single = dir_ / (fs::path(n).filename().string() + ".single.o");
    Result s = Shell(std::string(QR_CLANG_WASM) + " " QR_WASM_CXX_FLAGS " " + maps + " -I" + (dir_ / "src").string() +
                     " -c " + Src(n).string() + " -o " + single.string());
    ASSERT_EQ(s.status, 0) << s.output;
    EXPECT_EQ(ReadFile(Obj(n)), ReadFile(single)) << n;
  }
  const std::string c = ReadFile(Obj("c.cpp"));
  const std::string d = ReadFile(Obj("deep/d.cpp"));
  EXPECT_NE(c.find(std::string("tree/c.cpp") + '\0'), std::string::npos);
  EXPECT_EQ(c.find(Src("c.cpp").string()), std::string::npos);
  EXPECT_NE(d.find(std::string("inner/d.cpp") + '\0'), std::string::npos);
  EXPECT_EQ(d.find("tree/deep"), std::string::npos);
}

TEST_F(WasmCc, AnErrorNamesTheSourceAndFailsTheBatch) {
  WriteModule();
  Write("b.cpp", "int B(int v) {\n  return v +;\n}\n");
  Result r = Batch({"a.cpp", "b.cpp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(Src("b.cpp").string() + ":2:"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(".wasm_cc-"), std::string::npos) << r.output;
}

TEST_F(WasmCc, AnUnchangedObjectKeepsItsStamp) {
  WriteModule();
  ASSERT_EQ(Batch({"a.cpp", "b.cpp"}).status, 0);
  const auto a_stamp = fs::last_write_time(Obj("a.cpp"));
  const std::string b_before = ReadFile(Obj("b.cpp"));
  Write("b.cpp", "#include \"shared.h\"\nint B(int v) { return Twice(v) - 7; }\n");
  ASSERT_EQ(Batch({"a.cpp", "b.cpp"}).status, 0);
  EXPECT_EQ(fs::last_write_time(Obj("a.cpp")), a_stamp);
  EXPECT_NE(ReadFile(Obj("b.cpp")), b_before);
}

}  // namespace
