#pragma once
// Shared by the patch tests: whole-file helpers, random bytes and running outside tools.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "modtool/formats/patch_header.h"
#include "tests/fixtures/temp_dir.h"

namespace patchtest {

using Bytes = std::vector<uint8_t>;

using qr::fixtures::TempDir;

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

inline bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a shell command; true when it exits with status 0.
inline bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

inline void PutLe(Bytes& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// ApplyPatch with a fresh header; returns the error text ("" on success).
inline std::string Apply(qr::modimport::PatchFormat format, const std::string& patch,
                         const std::string& image, const std::string& output,
                         qr::modimport::PatchHeader* header = nullptr,
                         const qr::modimport::PatchProgress& progress = {}) {
  std::string error;
  qr::modimport::PatchHeader own;
  if (!qr::modimport::ApplyPatch(format, patch, image, output, progress, header ? header : &own,
                                 &error))
    return error.empty() ? "(failed without a reason)" : error;
  return "";
}

}  // namespace patchtest
