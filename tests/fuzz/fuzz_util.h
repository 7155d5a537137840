#pragma once
// Helpers for fuzz targets whose parser reads a file by path.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qr::fuzz {

// A file holding the input, in a folder of its own, removed with the object.
class InputFile {
 public:
  InputFile(const uint8_t* data, size_t size) {
    char tmpl[] = "/tmp/qr_fuzz_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    path_ = dir_ + "/input";
    if (FILE* f = std::fopen(path_.c_str(), "wb")) {
      if (size != 0) std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  ~InputFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

inline std::vector<std::string> ToolSeeds(const std::string& command,
                                          const std::vector<std::string>& outputs) {
  std::vector<std::string> seeds;
  char tmpl[] = "/tmp/qr_fuzz_seed_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return seeds;
  const std::string dir = tmpl;
  std::string text, data;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of the mod's readme\n";
  for (int i = 0; i < 3000; ++i) data += char((i * 7919) >> 3 ^ i);
  const auto put = [&](const std::string& name, const std::string& bytes) {
    if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  };
  put("text", text);
  put("data", data);
  if (std::system(("cd '" + dir + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0) {
    for (const std::string& name : outputs) {
      std::string bytes;
      if (FILE* f = std::fopen((dir + "/" + name).c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
      }
      if (!bytes.empty()) seeds.push_back(bytes);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return seeds;
}

// Seeds made by a real tool: `command` runs in a fresh folder holding `text` (a text file) and
// `data` (binary bytes); the bytes of each file named in `outputs` are returned (empty when the
// tool is missing or failed).
std::vector<std::string> ToolSeeds(const std::string& command,
                                   const std::vector<std::string>& outputs);

}  // namespace qr::fuzz
