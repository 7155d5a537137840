// The mod tool's import of a modified disc image against the xdelta3 program's encode of the same
// pair, and its VCDIFF apply against xdelta3's decode, side by side in one run on the same files.
// The disc is of the game's shape: an archive pair of many entries and a few large stream files;
// the modified image changes some entries and stream bytes in place, grows one entry and adds a
// file. QR_BENCH_IMAGE_MB sets the disc's size (default 1024). Needs xdelta3 on the PATH.
//
// Fresh: every import starts from an empty mods folder (no cache). Warm: the import cache holds the
// disc's SHA-1 and file hashes, as for a player's second mod. DiscSha1 is the import's read of the
// disc for its SHA-1 alone (no cache), against `sha1sum` over the same image.
//
// Targets: ImportFresh within 2x Xdelta3Encode, ImportWarm no slower than Xdelta3Encode,
// ApplyVcdiff no slower than Xdelta3Decode, DiscSha1 at least 0.9x the speed of Sha1sum.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "modtool/formats/patch_header.h"
#include "modtool/import/disc_record.h"
#include "modtool/import/import.h"
#include "tests/fixtures/mod_disc.h"

namespace {

namespace fs = std::filesystem;

struct Files {
  std::string dir, disc, modified, patch, out, mods;
  bool ready = false;
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

const Files& Setup() {
  static Files files = [] {
    Files f;
    std::string tmpl = (fs::temp_directory_path() / "qr-import-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return f;
    f.dir = tmpl;
    f.disc = f.dir + "/disc.iso";
    f.modified = f.dir + "/modified.iso";
    f.patch = f.dir + "/patch.xdelta";
    f.out = f.dir + "/out.iso";
    f.mods = f.dir + "/mods";
    const char* mb = std::getenv("QR_BENCH_IMAGE_MB");
    const uint64_t total = uint64_t(mb != nullptr ? std::atoll(mb) : 1024) << 20;
    // Three fifths of the disc in archive entries of 256 KiB, the rest in four stream files.
    qr::fixtures::ModDisc disc;
    const uint64_t entry = 256u << 10;
    const uint64_t entries = total * 3 / 5 / entry;
    disc.archive.clear();
    for (uint64_t i = 0; i < entries; ++i)
      disc.archive.push_back({"LEVELS\\E" + std::to_string(i) + ".DAT",
                              qr::fixtures::Noise(entry, uint32_t(100 + i))});
    const uint64_t stream = (total - entries * entry) / 4;
    for (int i = 0; i < 4; ++i)
      disc.files["STREAMS/S" + std::to_string(i) + ".DAT"] =
          qr::fixtures::Noise(stream, uint32_t(10 + i));
    qr::fixtures::ModDisc modified = disc;
    for (uint64_t i = 0; i < entries; i += 97) modified.archive[i].bytes[1000] ^= 0x5A;
    modified.archive[entries / 2].bytes += qr::fixtures::Noise(8192, 7);
    for (uint64_t at = 0; at < stream; at += 16u << 20) modified.files["STREAMS/S1.DAT"][at] ^= 1;
    modified.files["SOUND/NEW.WAV"] = qr::fixtures::Noise(1u << 20, 8);
    if (!disc.Write(f.disc) || !modified.Write(f.modified)) return f;
    f.ready = Run("xdelta3 -e -S none -f -s " + Quote(f.disc) + " " + Quote(f.modified) + " " +
                  Quote(f.patch));
    return f;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      if (!files.dir.empty()) fs::remove_all(files.dir, ec);
    });
    return true;
  }();
  (void)cleanup;
  return files;
}

bool Import(benchmark::State& state, const Files& f, const std::string& mod) {
  qr::modimport::Progress progress;
  std::string error;
  if (!qr::modimport::Import(mod, f.disc, f.mods, progress, nullptr, &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

void SetBytes(benchmark::State& state, const Files& f) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.modified)));
}

void BM_ImportFresh(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) return state.SkipWithError("the files could not be made (is xdelta3 installed?)");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(f.mods);
    state.ResumeTiming();
    if (!Import(state, f, f.modified)) return;
  }
  SetBytes(state, f);
}

void BM_ImportWarm(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) return state.SkipWithError("the files could not be made (is xdelta3 installed?)");
  fs::remove_all(f.mods);
  if (!Import(state, f, f.modified)) return;
  for (auto _ : state)
    if (!Import(state, f, f.modified)) return;
  SetBytes(state, f);
}

void BM_Xdelta3Encode(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) return state.SkipWithError("the files could not be made (is xdelta3 installed?)");
  const std::string command = "xdelta3 -e -S none -f -s " + Quote(f.disc) + " " +
                              Quote(f.modified) + " " + Quote(f.dir + "/again.xdelta");
  for (auto _ : state)
    if (!Run(command)) return state.SkipWithError("xdelta3 -e failed");
  SetBytes(state, f);
}

void BM_ApplyVcdiff(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) return state.SkipWithError("the files could not be made (is xdelta3 installed?)");
  for (auto _ : state) {
    std::string error;
    if (!qr::modimport::ApplyPatch(qr::modimport::PatchFormat::kXdelta, f.patch, f.disc, f.out, {},
                                   nullptr, &error))
      return state.SkipWithError(error.c_str());
  }
  SetBytes(state, f);
}

void BM_Xdelta3Decode(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) return state.SkipWithError("the files could not be made (is xdelta3 installed?)");
  const std::string command =
      "xdelta3 -d -f -s " + Quote(f.disc) + " " + Quote(f.patch) + " " + Quote(f.out);
  for (auto _ : state)
    if (!Run(command)) return state.SkipWithError("xdelta3 -d failed");
  SetBytes(state, f);
}

void BM_DiscSha1(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) return state.SkipWithError("the files could not be made (is xdelta3 installed?)");
  for (auto _ : state) {
    qr::modimport::detail::DiscRecord record;
    std::string error;
    if (!record.Measure(f.disc, std::string(), nullptr, &error))
      return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(record.sha1);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.disc)));
}

void BM_Sha1sum(benchmark::State& state) {
  const Files& f = Setup();
  if (!f.ready) return state.SkipWithError("the files could not be made (is xdelta3 installed?)");
  for (auto _ : state)
    if (!Run("sha1sum " + Quote(f.disc))) return state.SkipWithError("sha1sum failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.disc)));
}

BENCHMARK(BM_ImportFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Xdelta3Encode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ApplyVcdiff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Xdelta3Decode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DiscSha1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sha1sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
