/*
 * Writes, reads and probes files as raw bytes, so line endings compare exactly; writing replaces
 * old content, and a file that cannot be opened reads as empty text.
 */
#pragma once
// Small file helpers for the start-up tests.

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qr::startup_test {

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace qr::startup_test
