// The decal and particle program's continuations on blocks laid out as the renderer front lays
// them out. BM_ParticleClampedOverPlain runs the clamped kick form and the plain (unclamped) form
// of one 32-particle block in turn in one benchmark, so that load slows both alike, and reports
// their time per block and the ratio; BM_DecalBlocks gives decal blocks a second (both passes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/vu1/zero_kick.h"

namespace {

using title::Vu1HleInput;
using title::Vu1HleOutput;
using title::ZeroKick;
using namespace title::vu1lib;

void Floats(uint8_t* mem, uint32_t q, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(mem + QwOffset(q), v, 16);
}

// Sets up what both images share. Quadwords 79 to 82 are laid out as matrix rows that scale x and
// y by 16 and then shift them: (10, 40) would become (28832, 29824). The caller chooses the four
// buffer addresses, which must clear its own data.
void Dispatch(uint8_t* mem, const uint32_t (&buffers)[4]) {
  StoreWord(mem, 3, 0, 32);
  StoreWord(mem, 32, 0, 740);
  for (uint32_t i = 0; i < 4; ++i) StoreWord(mem, 33 + i, 0, buffers[i]);
  Floats(mem, 79, 16, 0, 0, 0);
  Floats(mem, 80, 0, 16, 0, 0);
  Floats(mem, 81, 0, 0, 1, 0);
  Floats(mem, 82, 16 * 1792.0f, 16 * 1824.0f, 0, 1);
}

std::vector<uint8_t> ParticleImage() {
  std::vector<uint8_t> image(title::kVu1DataBytes, 0);
  uint8_t* m = image.data();
  Dispatch(m, {384, 464, 544, 624});
  Floats(m, 83, 0.5f, -2.0f, 0.0f, 3.0f);
  // The 65 pairs fill quadwords 88 to 217, short of the block that starts at 256.
  for (uint32_t k = 0; k < 65; ++k) {
    Floats(m, 88 + 2 * k, 64, 64, 16, 16);
    Floats(m, 89 + 2 * k, 32, 32, 0, 0);
  }
  StoreWord(m, 256, 0, 0x8008);
  StoreWord(m, 256, 1, 0x90024000u);
  StoreWord(m, 256, 2, 0x53535351u);
  StoreWord(m, 256, 3, 0x3u);
  // Each particle takes two quadwords, so 32 of them fill 257 to 320, below the first buffer at
  // 384. The remainders vary the last component of each quadword from particle to particle.
  for (uint32_t j = 0; j < 32; ++j) {
    Floats(m, 257 + 2 * j, 10.0f + 7.5f * float(j), 40.0f + 3.25f * float(j), 0.5f, 0.1f * float(j % 5));
    Floats(m, 258 + 2 * j, 1.5f, -0.75f, 0.25f, 2.0f + float(j % 9));
  }
  return image;
}

std::vector<uint8_t> DecalImage() {
  std::vector<uint8_t> image(title::kVu1DataBytes, 0);
  uint8_t* m = image.data();
  Dispatch(m, {384, 488, 592, 696});
  StoreWord(m, 83, 0, 0x8008);
  StoreWord(m, 83, 1, 0xC0024000u);
  StoreWord(m, 83, 2, 0x12512512u);
  StoreWord(m, 83, 3, 0x00005125u);
  // Four arrays of 32 quadwords, one entry a decal in each, start at 256, 288, 320 and 352. The
  // last ends at 383, right before the first buffer, so more decals would need the layout moved.
  for (uint32_t j = 0; j < 32; ++j) {
    Floats(m, 256 + j, 16.0f + 12.0f * float(j), 100.0f, 1.0f, 0.0f);
    StoreWord(m, 288 + j, 0, 16384);
    StoreWord(m, 320 + j, 1, 16384);
    StoreWord(m, 352 + j, 0, 0x40);
  }
  return image;
}

struct Prepared {
  std::vector<uint8_t> image;
  Vu1HleOutput first;
  Vu1HleInput cont;
};

// The first pass of class cls on the image, its writes applied, and the continuation's input.
Prepared Prepare(std::vector<uint8_t> image, bool particles, title::VUregs* regs) {
  Prepared p;
  p.image = std::move(image);
  // VF0 reads as (0, 0, 0, 1) on a VU. The callers pass zeroed registers, so only w has to be set.
  regs->VF[0].u[3] = title::FloatBits(1.0f);
  Vu1HleInput in;
  in.dataMemory = p.image.data();
  // Both point at quadword 256, where the two image builders put their block.
  in.itop = in.top = 256;
  in.initialRegs = regs;
  in.emitDataWrites = true;
  if (!(particles ? ZeroKick::RunC(in, p.first) : ZeroKick::RunA(in, p.first))) std::abort();
  // The first pass only records its writes in its output. They must reach the image before a
  // continuation runs, as that reads the memory the first pass would have left.
  ApplyDataWrites(p.first, p.image.data());
  p.cont = in;
  p.cont.initialRegs = &p.first.regs;
  // The continuation resumes at the program counter where the first pass stopped, with the
  // registers it left.
  p.cont.startPc = p.first.regs.tpc;
  p.cont.emitDataWrites = false;
  return p;
}

void BM_ParticleClampedOverPlain(benchmark::State& st) {
  title::VUregs regs{};
  // Prepared once outside the loop, so the first pass is not part of either time.
  Prepared p = Prepare(ParticleImage(), true, &regs);
  double clamped_ns = 0, plain_ns = 0;
  int64_t blocks = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : st) {
    Vu1HleOutput a, b;
    // Reset each iteration, so an unclamped call that does not set it is reported as an error
    // instead of being timed as the plain form.
    bool taken = false;
    const auto t0 = Clock::now();
    const bool ok_a = ZeroKick::RunCContKicks(p.cont, p.image.data(), a);
    // One reading ends the clamped time and starts the plain one, so nothing between the two calls
    // goes uncounted.
    const auto t1 = Clock::now();
    const bool ok_b = ZeroKick::RunCContKicksUnclamped(p.cont, p.image.data(), b, &taken);
    const auto t2 = Clock::now();
    if (!ok_a || !ok_b || !taken) st.SkipWithError("the block did not run both ways");
    benchmark::DoNotOptimize(a.kicks.data());
    benchmark::DoNotOptimize(b.kicks.data());
    clamped_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    ++blocks;
  }
  st.counters["clamped_us_per_block"] = clamped_ns / 1000.0 / double(blocks);
  st.counters["plain_us_per_block"] = plain_ns / 1000.0 / double(blocks);
  // Above 1 means the clamped form is slower; 1.5 would be half as much time again for the same
  // block.
  st.counters["clamped_over_plain"] = plain_ns > 0 ? clamped_ns / plain_ns : 0.0;
  st.SetItemsProcessed(blocks);
}
BENCHMARK(BM_ParticleClampedOverPlain);

// Times RunCCont on the same particle block as the pair above, again with the first pass left out.
void BM_ParticleExact(benchmark::State& st) {
  title::VUregs regs{};
  Prepared p = Prepare(ParticleImage(), true, &regs);
  for (auto _ : st) {
    Vu1HleOutput out;
    if (!ZeroKick::RunCCont(p.cont, out)) st.SkipWithError("declined");
    benchmark::DoNotOptimize(out.kicks.data());
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ParticleExact);

void BM_DecalBlocks(benchmark::State& st) {
  const std::vector<uint8_t> image = DecalImage();
  for (auto _ : st) {
    title::VUregs regs{};
    // Prepared inside the loop, from zeroed registers and a fresh copy of the image, so each
    // iteration starts from the same state. The copy is therefore part of the measured time along
    // with the two passes.
    Prepared p = Prepare(image, false, &regs);
    Vu1HleOutput out;
    if (!ZeroKick::RunAContKicks(p.cont, p.image.data(), out)) st.SkipWithError("declined");
    benchmark::DoNotOptimize(out.kicks.data());
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_DecalBlocks);

}  // namespace
