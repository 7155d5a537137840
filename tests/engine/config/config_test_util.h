// A temporary folder per test and whole-file helpers for the settings tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvo::config_test {

// Gives a test its own directory under /tmp and deletes it with all its content at the end of the
// object's life, while the helpers below move whole files as raw bytes, so CRLF text reaches the
// disk unchanged.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qr_settings_XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    // mkdtemp fills in the template in place and returns that same local buffer, so the name must
    // be copied here; after a failure path_ stays empty and the destructor removes nothing.
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace orvo::config_test
