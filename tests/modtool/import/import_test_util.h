// Small helpers shared by the import pipeline's tests: writing files into a test folder and
// running the outside tools that make independent inputs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "modtool/import/resolve.h"

namespace qr::modimport::testing {

// Answers the free space the unpack and patch checks see, for the life of the object.
class FreeSeam {
 public:
  explicit FreeSeam(uint64_t bytes) {
    bytes_ = bytes;
    previous_ = detail::g_free_bytes;
    detail::g_free_bytes = [](const std::string&) { return bytes_; };
  }
  ~FreeSeam() { detail::g_free_bytes = previous_; }
  FreeSeam(const FreeSeam&) = delete;
  FreeSeam& operator=(const FreeSeam&) = delete;

 private:
  static inline uint64_t bytes_ = 0;
  detail::FreeBytesFn previous_;
};

inline void Put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A head of `count` bytes with an ISO 9660 primary volume descriptor at 32,768.
inline std::string IsoHead(size_t count = 40000) {
  std::string h(count, '\0');
  h[32768] = 1;
  h.replace(32769, 5, "CD001");
  return h;
}

}  // namespace qr::modimport::testing
