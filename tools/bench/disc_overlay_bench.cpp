// The disc overlay over large layers (argument: the count): opening a layer of one-file folders
// (a mod that adds a folder per file is the worst case of composing), and listing the root of a
// layer that adds that many files to it. Each layer is written once per size under TMPDIR (a
// tmpfs such as /dev/shm keeps the set-up short); only Open and List are timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/app/host/disc_overlay.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace {

struct Layer {
  qr::fixtures::TempDir dir;
  std::string image;
};

// `count` one-file folders (`wide`), or `count` files in the root.
const Layer& LayerOf(int count, bool wide) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Layer>> made;
  std::unique_ptr<Layer>& layer = made[{count, wide}];
  if (layer) return *layer;
  layer = std::make_unique<Layer>();
  qr::fixtures::IsoWriter iso;
  iso.AddFile("README.TXT", "hello");
  layer->image = layer->dir / "disc.iso";
  iso.Write(layer->image);
  std::filesystem::create_directories(layer->dir / "mods/wide/disc");
  for (int i = 0; i < count; ++i) {
    const std::string name = std::to_string(i);
    if (wide) {
      std::filesystem::create_directories(layer->dir / ("mods/wide/disc/D" + name));
      std::ofstream(layer->dir / ("mods/wide/disc/D" + name + "/F.BIN")) << i;
    } else {
      std::ofstream(layer->dir / ("mods/wide/disc/F" + name + ".BIN")) << i;
    }
  }
  return *layer;
}

std::unique_ptr<orvo::app::DiscOverlay> Open(const Layer& layer) {
  auto overlay = std::make_unique<orvo::app::DiscOverlay>(
      std::vector<orvo::app::DiscOverlay::Layer>{{"wide", layer.dir / "mods/wide", {}, {}}});
  std::string error;
  if (!overlay->Open(layer.image, &error)) return nullptr;
  return overlay;
}

void BM_OpenALayerOfFolders(benchmark::State& state) {
  const Layer& layer = LayerOf(int(state.range(0)), true);
  for (auto _ : state) {
    auto overlay = Open(layer);
    if (!overlay || overlay->dirs().size() != size_t(state.range(0)))
      state.SkipWithError("not composed");
    benchmark::DoNotOptimize(overlay.get());
  }
}
BENCHMARK(BM_OpenALayerOfFolders)
    ->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ListTheRoot(benchmark::State& state) {
  auto overlay = Open(LayerOf(int(state.range(0)), false));
  if (!overlay) {
    state.SkipWithError("not composed");
    return;
  }
  std::vector<orvo::app::IsoFs::Entry> entries;
  for (auto _ : state) {
    overlay->List(overlay->root, &entries);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_ListTheRoot)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
