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
#include "tests/fixtures/required_tools.h"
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

// The system's python3 when it is there (version-manager shims on PATH cost a second a start),
// else whatever python3 the PATH finds; empty when there is none.
inline const std::string& Python3() {
  static const std::string path = [] {
    if (std::filesystem::exists("/usr/bin/python3")) return std::string("/usr/bin/python3");
    return qr::fixtures::OnPath("python3") ? std::string("python3") : std::string();
  }();
  return path;
}

// Runs a shell command; true when it exits with status 0.
inline bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

inline void PutLe(Bytes& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One patch a writer makes: it gets {"image": <image>, "patch": <folder>/<name>, <members>} and
// writes the patch there and, where it computes one, the image the patch must give at
// <patch>.target.
struct NamedJob {
  const char* name;
  const char* members;
};

// Patches that a python3 writer makes from a table of jobs, over one image, in a folder of their
// own; each is made on first need, with one writer run per Need call for the jobs not made yet
// (starting python is the slow part). The writer takes the path of a file holding the JSON list.
class JobTable {
 public:
  JobTable(const char* script, const NamedJob* jobs, size_t count, const Bytes& image)
      : jobs_(jobs, jobs + count) {
    WriteFile(dir_ / "writer.py", Bytes(script, script + std::string(script).size()));
    WriteFile(Image(), image);
  }
  std::string Image() const { return dir_ / "image.bin"; }
  std::string Patch(const std::string& name) const { return dir_ / name; }
  Bytes Expected(const std::string& name) const { return ReadFile(Patch(name) + ".target"); }

  bool Need(const std::vector<std::string>& names) {
    std::string list;
    std::vector<std::string> wanted;
    for (const std::string& name : names) {
      if (made_.count(name)) continue;
      const NamedJob* job = nullptr;
      for (const NamedJob& j : jobs_) job = name == j.name ? &j : job;
      if (!job) return false;
      list += std::string(list.empty() ? "[" : ", ") + "{\"image\": \"" + Image() +
              "\", \"patch\": \"" + Patch(name) + "\", " + job->members + "}";
      wanted.push_back(name);
    }
    if (wanted.empty()) return true;
    list += "]";
    WriteFile(dir_ / "jobs.json", Bytes(list.begin(), list.end()));
    if (!Shell("'" + Python3() + "' '" + dir_ / "writer.py" + "' '" + dir_ / "jobs.json" + "'"))
      return false;
    made_.insert(wanted.begin(), wanted.end());
    return true;
  }

 private:
  TempDir dir_;
  std::vector<NamedJob> jobs_;
  std::set<std::string> made_;
};

// Each named patch fails with its text; apply(name) answers the error ("" on success).
template <class ApplyByName>
void ExpectErrors(JobTable& table,
                  std::initializer_list<std::pair<const char*, const char*>> cases,
                  ApplyByName apply) {
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.first);
  ASSERT_TRUE(table.Need(names));
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(apply(name), error);
  }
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
