// Saving a state of the game's size as the runner saves it, against writing its bytes: the capture
// of every section (the 32 MiB memory lent where it lies, the small sections serialized), the
// file image made once into a kept buffer, its code (HMAC-SHA-256 under the install's key)
// computed while the image is written and put in place, the file synced and renamed. Beside it, in
// the same loop and in turn, the same file's bytes written and synced the same way: the floor the
// save is measured against (goal: within 1.5x). Both on the wall clock, since both wait for the
// disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"
#include "hle/savestate/state_key.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/bench/side_by_side.h"

namespace {

namespace ss = orvo::savestate;

// The runner's sections in kind and size: the memory lends its bytes, the others are serialized at
// every capture, as their owners do.
struct GameSections {
  std::vector<uint8_t> memory = std::vector<uint8_t>(32u << 20);
  ss::SectionRegistry registry;

  GameSections() {
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i * 2654435761u >> 24);
    ss::SectionSpec ram;
    ram.tag = ss::MakeTag("RAM0");
    ram.required = true;
    ram.serialize = [this](std::vector<uint8_t>& p) { p.assign(memory.begin(), memory.end()); };
    ram.lend = [this] { return ss::ByteView{memory.data(), memory.size()}; };
    registry.Register(ram);
    const auto add = [&](const char(&tag)[5], size_t bytes) {
      ss::SectionSpec s;
      s.tag = ss::MakeTag(tag);
      s.serialize = [bytes](std::vector<uint8_t>& p) {
        for (size_t i = 0; i < bytes; ++i) p.push_back(uint8_t(i * 7));
      };
      registry.Register(s);
    };
    add("TIMR", 256);
    add("SNDC", 200000);
    add("QRMC", 32);  // the code's section, its 32 bytes put in place once the image is made
  }
};

void BM_SaveAgainstWritingItsBytes(benchmark::State& state) {
  qr::fixtures::TempDir dir;
  GameSections sections;
  qr::savestate_runner::StateKey key{};
  std::vector<uint8_t> image;  // kept from save to save, as the runner keeps it
  const std::vector<uint8_t> plain = ss::SerializeStateFile(ss::FileMeta{}, sections.registry.Capture());
  const std::string saved = dir / "state.qrs", written = dir / "plain.bin";
  qr::bench::TimeInTurn(
      state, "save",
      [&] {
        const std::vector<ss::Blob> blobs = sections.registry.CaptureLending();
        ss::FileMeta meta;
        meta.version = ss::FileVersionFor(blobs);
        if (!ss::SerializeStateFile(meta, blobs, &image) ||
            !qr::savestate_runner::WriteCodedState(saved, key, &image, nullptr))
          state.SkipWithError("not saved");
      },
      "write",
      [&] {
        if (!ss::WriteStateBytes(written, plain)) state.SkipWithError("not written");
      },
      qr::bench::Clock::kWall);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}
BENCHMARK(BM_SaveAgainstWritingItsBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
