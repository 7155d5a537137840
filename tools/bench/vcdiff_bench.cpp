// VCDIFF apply time against the xdelta3 program's decode of the same patch (whole process, same
// files). Needs xdelta3 on the PATH; without it the benchmarks report an error and skip.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "modtool/formats/patch_header.h"

namespace {

// ready stays false if the directory cannot be made or the encode fails, and both benchmarks check
// it before using the paths.
struct Files {
  std::string dir, source, target, patch, out;
  bool ready = false;
};

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A 64 MiB source and a target of scattered edits, moved blocks and new bytes, as a mod patch
// of a disc image looks; the patch is made once by xdelta3.
const Files& Setup() {
  // Runs on the first call only, so both benchmarks share one set of files and making them stays
  // outside the timed loops.
  static Files files = [] {
    Files f;
    std::string tmpl = (std::filesystem::temp_directory_path() / "qr-vcdiff-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return f;
    f.dir = tmpl;
    f.source = f.dir + "/source.bin";
    f.target = f.dir + "/target.bin";
    f.patch = f.dir + "/patch.xdelta";
    f.out = f.dir + "/out.bin";
    // The fixed seed gives the same source and target bytes on each run, which keeps timings
    // comparable.
    std::mt19937_64 rng(5);
    std::vector<uint8_t> s(64u << 20);
    for (size_t i = 0; i < s.size(); i += 8) {
      const uint64_t v = rng();
      for (int k = 0; k < 8; ++k) s[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    std::vector<uint8_t> t = s;
    // One byte changes every 65521, giving 1025 small edits over the 64 MiB.
    for (size_t i = 0; i < t.size(); i += 65521) t[i] ^= 0xA5;
    // Eight blocks of 1 MiB, 8 MiB apart, are taken from 2 MiB further on in the source: target 1
    // to 2 MiB gets source 3 to 4 MiB. They overwrite the single-byte edits they cover.
    for (size_t at = 1u << 20; at + (1u << 20) < t.size(); at += 8u << 20)
      std::copy(s.begin() + at + (2u << 20), s.begin() + at + (3u << 20), t.begin() + at);
    for (size_t i = 0; i < (4u << 20); ++i) t.push_back(static_cast<uint8_t>(rng()));
    Write(f.source, s);
    Write(f.target, t);
    const std::string cmd = "xdelta3 -e -S none -f -s '" + f.source + "' '" + f.target + "' '" +
                            f.patch + "' >/dev/null 2>&1";
    f.ready = std::system(cmd.c_str()) == 0;
    return f;
  }();
  // Registered after files is built, so at exit the handler runs before the destructor of files
  // and can still read dir.
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      if (!files.dir.empty()) std::filesystem::remove_all(files.dir, ec);
    });
    return true;
  }();
  (void)cleanup;
  return files;
}

void BM_ApplyVcdiff(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) {
    state.SkipWithError("xdelta3 is not installed");
    return;
  }
  for (auto _ : state) {
    std::string error;
    if (!qr::modimport::ApplyPatch(qr::modimport::PatchFormat::kXdelta, f.patch, f.source, f.out,
                                   {}, nullptr, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  // Throughput counts the bytes of the target produced, not of the patch read, in both benchmarks,
  // so their rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(f.target)));
}

void BM_Xdelta3Decode(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) {
    state.SkipWithError("xdelta3 is not installed");
    return;
  }
  // The -f lets the decoder overwrite the output left by the previous iteration or by the other
  // benchmark.
  const std::string cmd =
      "xdelta3 -d -f -s '" + f.source + "' '" + f.patch + "' '" + f.out + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("xdelta3 -d failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(f.target)));
}

// Wall time is needed for the pair because xdelta3 works in a child process, whose processor time
// is not charged to this one.
BENCHMARK(BM_ApplyVcdiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xdelta3Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
