// The post-link check on modules linked here with the real tools: a module whose linker-placed data
// or stack breaks the guest layout fails the step with a one-line reason.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/game/pipeline/pipeline_tools.h"

namespace {

using qr::pipeline_test::Result;
using qr::pipeline_test::Shell;
namespace fs = std::filesystem;

class PostLink : public qr::pipeline_test::ToolTest {
 protected:
  // Compiles `source` and links it with the pipeline's flags (or `ld_flags` instead).
  std::string Link(const std::string& source, const std::string& ld_flags = QR_WASM_LD_FLAGS) {
    std::ofstream(dir_ / "m.cpp") << source;
    Result c = Shell(std::string(QR_CLANG_WASM) + " --target=wasm32-unknown-unknown -O2 -ffreestanding -nostdlibinc -c " +
                   (dir_ / "m.cpp").string() + " -o " + (dir_ / "m.o").string());
    EXPECT_EQ(c.status, 0) << c.output;
    Result l = Shell(std::string(QR_WASM_LD) + " " + ld_flags + " " + (dir_ / "m.o").string() + " -o " +
                   (dir_ / "m.wasm").string());
    EXPECT_EQ(l.status, 0) << l.output;
    return (dir_ / "m.wasm").string();
  }

  Result PostLinkOf(const std::string& wasm, const std::string& map = QR_SOURCE_DIR "/game/guest_map.h") {
    return Shell(std::string(QR_PYTHON) + " " QR_SOURCE_DIR "/tools/module/postlink.py --guest-map " + map +
               " --in " + wasm + " --out " + (dir_ / "out.wasm").string());
  }

  void ExpectFailure(const std::string& wasm, const std::string& reason) {
    Result r = PostLinkOf(wasm);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(reason), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "out.wasm"));
  }
};

constexpr const char* kSmall = R"(
int table[4] = {1, 2, 3, 4};
int zeros[100];
extern "C" __attribute__((export_name("entry"))) void entry() { zeros[table[1]] = 5; }
)";

TEST_F(PostLink, LayoutThatFitsPasses) {
  Result r = PostLinkOf(Link(kSmall));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "out.wasm"));
  if (access(QR_WASM2C, X_OK) == 0) {
    // The rewritten module is still valid input for the translator.
    Result t = Shell(std::string(QR_WASM2C) + " " + (dir_ / "out.wasm").string() + " -o " + (dir_ / "out.c").string());
    EXPECT_EQ(t.status, 0) << t.output;
  }
}

TEST_F(PostLink, DataBeyondModuleStaticsFails) {
  ExpectFailure(Link("char big[0x100000] = {1};\n" + std::string(kSmall) +
                     "extern \"C\" __attribute__((export_name(\"b\"))) char* b() { return big; }"),
                "does not fit ModuleStatics");
}

TEST_F(PostLink, StackAfterTheDataFails) {
  std::string flags = QR_WASM_LD_FLAGS;
  flags.erase(flags.find("--stack-first"), 13);
  ExpectFailure(Link(kSmall, flags), "data-stack pointer must start at 0x40000");
}

TEST_F(PostLink, ModuleWithItsOwnMemoryFails) {
  ExpectFailure(Link(kSmall, "--no-entry --export-table --export=__data_end --export=__heap_base"),
                "does not import its memory");
}

TEST_F(PostLink, DataOverAGuestMapEntryFails) {
  // A map whose fixed object lies where the linker puts the module's data.
  std::ifstream in(QR_SOURCE_DIR "/game/guest_map.h");
  std::string map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string anchor = "  VAR(FrameCounter";
  map.insert(map.find(anchor), "  VAR(Intruder, u32, 0x00040004u) \\\n");
  std::ofstream(dir_ / "map.h") << map;
  Result r = PostLinkOf(Link(kSmall), (dir_ / "map.h").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("overlaps guest map entry Intruder"), std::string::npos) << r.output;
}

}  // namespace
