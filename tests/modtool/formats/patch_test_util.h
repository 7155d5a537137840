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
#include <set>
#include <string>
#include <vector>

#include "modtool/formats/patch_header.h"
#include "tests/fixtures/temp_dir.h"

namespace patchtest {

using Bytes = std::vector<uint8_t>;

using qr::fixtures::TempDir;

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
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

// The system's python3 when it is there (version-manager shims on PATH cost a second a start),
// else whatever python3 the PATH finds; empty when there is none.
inline const std::string& Python3() {
  static const std::string path = [] {
    if (std::filesystem::exists("/usr/bin/python3")) return std::string("/usr/bin/python3");
    return HaveTool("python3") ? std::string("python3") : std::string();
  }();
  return path;
}

// Runs a shell command; true when it exits with status 0.
inline bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

inline void PutLe(Bytes& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Patches made by a python3 writer from JSON jobs (name → JSON object text), each made on first
// need: one run of the writer per call for the jobs not made yet (starting python is slow). The
// writer takes the path of a file holding the JSON list of jobs.
class PythonJobs {
 public:
  PythonJobs(const std::string& dir, const char* script) : dir_(dir) {
    WriteFile(dir_ + "/writer.py", Bytes(script, script + std::string(script).size()));
  }
  bool Make(const std::vector<std::pair<std::string, std::string>>& jobs) {
    std::string list;
    std::vector<std::string> names;
    for (const auto& [name, json] : jobs) {
      if (made_.count(name)) continue;
      list += (list.empty() ? "[" : ", ") + json;
      names.push_back(name);
    }
    if (names.empty()) return true;
    list += "]";
    WriteFile(dir_ + "/jobs.json", Bytes(list.begin(), list.end()));
    if (!Shell("'" + Python3() + "' '" + dir_ + "/writer.py' '" + dir_ + "/jobs.json'"))
      return false;
    made_.insert(names.begin(), names.end());
    return true;
  }

 private:
  std::string dir_;
  std::set<std::string> made_;
};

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
