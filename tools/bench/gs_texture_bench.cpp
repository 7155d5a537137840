// Texels per second of the GS texture model: the page-table decoder (DecodeScalar) against the
// per-pixel reference (DecodeGeneric) on 256 x 256 PSMT8 (with its CLUT) and PSMCT32 textures,
// which should be at least 3 times as fast, and one upload through the transfer engine followed
// by a texture decode, as the renderer front replays a texture resource.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/gs/block_decode.h"
#include "engine/gs/texture_decoder.h"
#include "engine/gs/transfer_engine.h"

namespace {

using namespace orvo::gs;

struct Noise {
  std::unique_ptr<VramImage> image = std::make_unique<VramImage>();
  uint32_t palette[256];
  Noise() {
    std::mt19937 rng(7);
    for (uint32_t i = 0; i < VramImage::kBytes; i += 4) {
      orvo::bytes::Store32(image->memory() + i, rng());
    }
    for (uint32_t& c : palette) c = rng();
  }
};

template <bool kScalar>
void BM_Decode(benchmark::State& state) {
  static Noise noise;
  const Psm psm = Psm(state.range(0));
  const BlockDecode::Texture texture{psm, 64, 4, 256, 256};
  const BlockDecode::Rect rect{0, 0, 256, 256};
  const TexaExpand::Texa texa{0x80, 0x80, 0};
  std::vector<uint32_t> out(256 * 256);
  const uint32_t* palette = psm == kPsmT8 ? noise.palette : nullptr;
  for (auto _ : state) {
    if (kScalar) {
      BlockDecode::DecodeScalar(*noise.image, texture, rect, texa, palette, out.data());
    } else {
      BlockDecode::DecodeGeneric(*noise.image, texture, rect, texa, palette, out.data());
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 256);
  state.SetLabel(PsmLayout::Describe(psm).name);
}
BENCHMARK_TEMPLATE(BM_Decode, true)->Arg(kPsmT8)->Arg(kPsmCt32)->Name("DecodeScalar");
BENCHMARK_TEMPLATE(BM_Decode, false)->Arg(kPsmT8)->Arg(kPsmCt32)->Name("DecodeGeneric");

// One 256 x 256 texture: the four transfer registers, its image data, then TextureDecoder.
void BM_UploadAndDecode(benchmark::State& state) {
  const Psm psm = Psm(state.range(0));
  auto image = std::make_unique<VramImage>();
  const uint32_t bytes_per_pixel = psm == kPsmT8 ? 1 : 4;
  std::vector<uint8_t> data(256 * 256 * bytes_per_pixel);
  std::mt19937 rng(9);
  for (uint8_t& b : data) b = uint8_t(rng());
  TexReadView view;
  view.tbp = 64 * 256;
  view.tbw = 256;
  view.psm = psm;
  view.tw = 8;
  view.th = 8;
  view.cbp = 4000 * 256;
  std::vector<uint32_t> out;
  for (auto _ : state) {
    image->Reset();
    TransferEngine engine(*image);
    (void)engine.WriteRegister(0x50, (64ull << 32) | (4ull << 48) | (uint64_t(psm) << 56));
    (void)engine.WriteRegister(0x51, 0);
    (void)engine.WriteRegister(0x52, 256 | (256ull << 32));
    (void)engine.WriteRegister(0x53, 0);
    engine.WriteImage(data.data(), data.size());
    TextureDecoder::Decode(*image, view, nullptr, nullptr, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 256);
  state.SetLabel(PsmLayout::Describe(psm).name);
}
BENCHMARK(BM_UploadAndDecode)->Arg(kPsmT8)->Arg(kPsmCt32);

}  // namespace
