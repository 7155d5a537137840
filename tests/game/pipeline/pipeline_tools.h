// What the pipeline tests share: commands run through the shell with their output captured, and a
// fresh temporary folder per test in which modules are built with the real tools.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qr::pipeline_test {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string output;
};

inline Result Shell(const std::string& command) {
  Result r{-1, {}};
  std::FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) r.output += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fails the test when clang-14 or wasm-ld-14 is missing (the build needs them too); dir_ is removed
// afterwards.
class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(access(QR_CLANG_WASM, X_OK) == 0 && access(QR_WASM_LD, X_OK) == 0)
        << "clang-14 and wasm-ld-14 are required (tools/setup.sh installs them)";
    char tmpl[] = "/tmp/qr-pipeline-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
};

}  // namespace qr::pipeline_test
