#pragma once
// Helpers for fuzz targets whose parser reads a file by path.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace qr::fuzz
