// The decal and particle program over images laid out by hand as the renderer front lays them
// out: the first pass's dispatch, the decal continuation's slots, skips, texture entries and
// saturation, and the particle continuation's visibility tests, table entries, screen limits and
// its three forms.
#include "engine/games/slus_20000_zorbi_velkorn/vu1/zero_kick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace title {
namespace {

using namespace vu1lib;

uint32_t Bits(float f) { return FloatBits(f); }

// Owns the data memory and the entry registers of one test. Input hands out raw pointers to both,
// so the Image must outlive every run made from it.
class Image {
 public:
  // VF0 is the constant register (0, 0, 0, 1) on a vector unit. regs_ starts all zero, so only its
  // w lane has to be set.
  Image() : mem_(kVu1DataBytes, 0) { regs_.VF[0].u[3] = Bits(1.0f); }
  uint8_t* data() { return mem_.data(); }
  std::vector<uint8_t>& bytes() { return mem_; }
  void Word(uint32_t q, int lane, uint32_t v) { StoreWord(mem_.data(), q, lane, v); }
  void Floats(uint32_t q, float x, float y, float z, float w) {
    Word(q, 0, Bits(x));
    Word(q, 1, Bits(y));
    Word(q, 2, Bits(z));
    Word(q, 3, Bits(w));
  }
  uint32_t At(uint32_t q, int lane) { return LoadWord(mem_.data(), q, lane); }
  // Dispatch at D = 32: the routine number and the four buffers (used from D + 4 down).
  void Dispatch(uint32_t routine, const uint32_t (&buffers)[4]) {
    // Quadword 3 holds D itself, so the routine number sits at 32 and the buffers at 33 to 36.
    // Since they are used from the top down, the last array element is the first packet kicked:
    // 696 for the decals, 624 for the particles.
    Word(3, 0, 32);
    Word(32, 0, routine);
    for (int i = 0; i < 4; ++i) Word(33 + uint32_t(i), 0, buffers[i]);
  }
  // The screen rows: x + 2048, y + 2048, z, w = `w`.
  void Rows(float w) {
    // A point becomes x * q79 + y * q80 + z * q81 + q82. The first three rows have w = 0, so each
    // transformed point gets exactly the `w` passed in, and one argument sets the perspective
    // divide for the whole image.
    Floats(79, 1, 0, 0, 0);
    Floats(80, 0, 1, 0, 0);
    Floats(81, 0, 0, 1, 0);
    Floats(82, 2048, 2048, 0, w);
  }
  // The block to draw starts at quadword 256 in both double-buffer registers. Data writes are
  // requested only for the first pass, because the runners must apply them to the image before
  // continuing. `regs` is kept as a pointer and has to stay alive during the run.
  Vu1HleInput Input(uint32_t pc, const VUregs* regs) {
    Vu1HleInput in;
    in.dataMemory = mem_.data();
    in.startPc = pc;
    in.itop = in.top = 256;
    in.initialRegs = regs;
    in.emitDataWrites = pc == 0;
    return in;
  }
  const VUregs& regs() const { return regs_; }

 private:
  std::vector<uint8_t> mem_;
  VUregs regs_{};
};

// ---- first pass -----------------------------------------------------------------------------

TEST(ZeroKickFirstPass, DispatchByTheRoutineNumber) {
  // `tpc` is compared only when `ok` is true. The same routine number 740 stops at a different
  // address for each class, and a start other than 0 is refused even with a valid dispatch.
  struct Case {
    const char* label;
    uint32_t routine, start;
    int cls;
    bool ok;
    uint32_t tpc;
  } cases[] = {
      {"class A main routine", 740, 0, 0, true, ZeroKick::kStopA},
      {"class B main routine", 740, 0, 1, true, ZeroKick::kStopB},
      {"class C main routine", 740, 0, 2, true, ZeroKick::kStopC},
      {"idle routine 18", 18, 0, 0, true, ZeroKick::kIdleStop},
      {"unknown routine", 741, 0, 2, false, 0},
      {"not from the entry", 740, 0x1750, 0, false, 0},
  };
  for (const Case& c : cases) {
    Image image;
    image.Dispatch(c.routine, {384, 488, 592, 696});
    Vu1HleInput in = image.Input(c.start, &image.regs());
    Vu1HleOutput out;
    EXPECT_EQ(ZeroKick::RunStub(in, out, c.cls), c.ok) << c.label;
    if (!c.ok) continue;
    EXPECT_TRUE(out.resumable) << c.label;
    EXPECT_EQ(out.regs.tpc, c.tpc) << c.label;
    // VI14 carries D, the value Dispatch stored in quadword 3.
    EXPECT_EQ(out.regs.VI[14], 32) << c.label;
    ASSERT_EQ(out.dataWrites.size(), 1u) << c.label;
    // 0x90 is byte 144, so quadword 9 is where the first pass's single run of changes begins.
    EXPECT_EQ(out.dataWrites[0].address, 0x90u) << c.label;
    EXPECT_TRUE(out.kicks.empty()) << c.label;
  }
  Image image;
  Vu1HleInput in = image.Input(0, nullptr);
  Vu1HleOutput out;
  EXPECT_FALSE(ZeroKick::RunA(in, out));
}

// ---- decals ---------------------------------------------------------------------------------

constexpr uint32_t kDecalBuffers[4] = {384, 488, 592, 696};

// A decal image: 32 decals at 2k, 0 on a 2048-centred screen, half-extents 4096 (1.0), tag
// NLOOP 8 NREG 12 at quadword 83, texture entries e0 = (k, k+0.25, k+0.5, k+0.75).
Image DecalImage() {
  Image image;
  image.Dispatch(740, kDecalBuffers);
  image.Rows(1.0f);
  // NLOOP 8 with the end-of-packet bit. The next word gives NREG 12, packed mode and a triangle
  // strip; the last two list ST, RGBAQ and XYZ2 four times, so each vertex takes three slots and
  // each decal twelve.
  image.Word(83, 0, 0x8008);
  image.Word(83, 1, 0xC0024000u);
  image.Word(83, 2, 0x12512512u);
  image.Word(83, 3, 0x00005125u);
  // Each entry takes two quadwords, from 84 to 211. The eight fractions within an entry all differ
  // and are exact in binary, so a swapped lane or a wrong entry shows up as a bit difference.
  for (uint32_t k = 0; k < 64; ++k) {
    const float f = float(k);
    image.Floats(84 + 2 * k, f, f + 0.25f, f + 0.5f, f + 0.75f);
    image.Floats(85 + 2 * k, f + 0.125f, f + 0.375f, f + 0.625f, f + 0.875f);
  }
  // The block is four arrays of 32 quadwords: centres at 256, first half-extents at 288, second
  // half-extents at 320 and colours at 352. Half-extents are integers with 4096 as 1.0, so here o1
  // = (1, 0) and o2 = (0, 1).
  for (uint32_t j = 0; j < 32; ++j) {
    image.Floats(256 + j, float(2 * j), 0, 1, 0);
    // Must follow Floats, which writes all four lanes and would overwrite the index. It is stored
    // as an integer, not as a float.
    image.Word(256 + j, 3, j % 4);  // texture entry
    // Lane 3 of this quadword is the skip word. It stays zero from the image's initial fill, so
    // every decal draws by default.
    image.Word(288 + j, 0, 4096);
    image.Word(288 + j, 1, 0);
    image.Word(288 + j, 2, 0);
    image.Word(320 + j, 1, 4096);
    image.Word(352 + j, 0, 0x80);
    // The decal's number is part of its colour, so a copied colour shows which decal it came from.
    image.Word(352 + j, 3, 0x40 + j);
  }
  return image;
}

struct DecalRun {
  bool ok = false;
  Vu1HleOutput first, cont;
};

// Runs both passes in the order they depend on: the first pass at 0, its data writes applied to
// the image, then the continuation from kStopA with the registers the first pass left. If the
// first pass refuses, `ok` stays false and `cont` stays empty.
DecalRun RunDecals(Image& image, bool exact = false) {
  DecalRun run;
  Vu1HleInput in = image.Input(0, &image.regs());
  if (!ZeroKick::RunA(in, run.first)) return run;
  ApplyDataWrites(run.first, image.data());
  Vu1HleInput cont = image.Input(ZeroKick::kStopA, &run.first.regs);
  // The kick-only form also takes the image as a writable buffer and builds its packets there; the
  // exact form gets only the input.
  run.ok = exact ? ZeroKick::RunACont(cont, run.cont) : ZeroKick::RunAContKicks(cont, image.data(), run.cont);
  return run;
}

// Word `lane` of slot `slot` of decal j (0..7) in the first kicked packet.
uint32_t DecalSlot(const Vu1HleOutput& out, uint32_t j, uint32_t slot, int lane) {
  // Skips the 16-byte tag, then 12 quadwords per decal: decal 1, slot 5, lane 0 is at 16 + 17 * 16
  // = 288. kicks[0] is read without a check, so callers assert success first.
  uint32_t v;
  std::memcpy(&v, out.kicks[0].data() + 16 + (12 * j + slot) * 16 + 4 * lane, 4);
  return v;
}

TEST(ZeroKickDecals, FourPacketsOfEightDecalsAsStrips) {
  Image image = DecalImage();
  DecalRun run = RunDecals(image);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.first.regs.tpc, ZeroKick::kStopA);
  EXPECT_EQ(run.cont.regs.tpc, ZeroKick::kEndA);
  EXPECT_FALSE(run.cont.resumable);
  ASSERT_EQ(run.cont.kicks.size(), 4u);
  for (const auto& kick : run.cont.kicks) EXPECT_EQ(kick.size(), 16u + 96 * 16);
  // Decal 1: centre (2, 0, 1); a = c + o1 = (3, 0), d = c + o2 = (2, 1), b = (1, 0), c = (2, -1).
  struct Corner {
    // Strip order is d, a, b, c, with 2048 added by the rows: a = (3, 0) becomes (2051, 2048).
    // 0x8000 in the last word is the no-draw bit. The first two vertices only fill the strip, and
    // the last two each complete a triangle.
    uint32_t slot;
    int32_t x, y;
    uint32_t adc;
  } corners[] = {{2, 2050, 2049, 0x8000}, {5, 2051, 2048, 0x8000}, {8, 2049, 2048, 0}, {11, 2050, 2047, 0}};
  for (const Corner& c : corners) {
    EXPECT_EQ(int32_t(DecalSlot(run.cont, 1, c.slot, 0)), c.x) << c.slot;
    EXPECT_EQ(int32_t(DecalSlot(run.cont, 1, c.slot, 1)), c.y) << c.slot;
    EXPECT_EQ(DecalSlot(run.cont, 1, c.slot, 2), 1u) << c.slot;
    EXPECT_EQ(DecalSlot(run.cont, 1, c.slot, 3), c.adc) << c.slot;
  }
  // Texture entry 1, q = 1: corner a takes (e0.x, e0.y) with w = e0.w, corner d (e0.z, e0.w).
  EXPECT_EQ(DecalSlot(run.cont, 1, 3, 0), Bits(1.0f));
  EXPECT_EQ(DecalSlot(run.cont, 1, 3, 3), Bits(1.75f));
  EXPECT_EQ(DecalSlot(run.cont, 1, 0, 0), Bits(1.5f));
  // Corner d carries e0.y = 1.25 in its w lane, whereas corner a carries e0.w = 1.75.
  EXPECT_EQ(DecalSlot(run.cont, 1, 0, 3), Bits(1.25f));
  EXPECT_EQ(DecalSlot(run.cont, 1, 1, 3), 0x41u);  // colour copied
  // The last packet holds decals 24..31.
  uint32_t x;
  std::memcpy(&x, run.cont.kicks[3].data() + 16 + 5 * 16, 4);
  // Decal 24 comes first in this packet, centred at x = 2 * 24 = 48. Slot 5 is its corner a, one
  // unit to the right.
  EXPECT_EQ(int32_t(x), 2048 + 48 + 1);
}

TEST(ZeroKickDecals, ASkipWordWritesFourOriginVerticesAndLeavesTheRest) {
  Image image = DecalImage();
  image.Word(288 + 2, 3, 0x10000 | 1);  // decal 2: low 16 bits of its skip word set
  // Marks the whole body of the first packet, 8 * 12 quadwords after the tag at 696. The packet is
  // built in this memory, so a slot the program leaves alone still shows the marker when kicked.
  for (uint32_t q = 697; q < 697 + 96; ++q) image.Word(q, 0, 0xDEADBEEF);
  DecalRun run = RunDecals(image);
  ASSERT_TRUE(run.ok);
  for (uint32_t slot : {2u, 5u, 8u, 11u}) {
    EXPECT_EQ(DecalSlot(run.cont, 2, slot, 0), 0u);
    // All four vertices carry the no-draw bit. The strip keeps its length, so the fixed NLOOP
    // stays right though nothing is drawn.
    EXPECT_EQ(DecalSlot(run.cont, 2, slot, 3), 0x8000u);
  }
  for (uint32_t slot : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u}) {
    EXPECT_EQ(DecalSlot(run.cont, 2, slot, 0), 0xDEADBEEFu) << slot;
  }
  EXPECT_NE(DecalSlot(run.cont, 3, 0, 0), 0xDEADBEEFu);  // the next decal draws
}

TEST(ZeroKickDecals, TextureEntriesWrapAtSixtyFour) {
  Image image = DecalImage();
  image.Word(256 + 1, 3, 64);  // decal 1 names entry 64
  image.Word(256 + 2, 3, 0);
  DecalRun run = RunDecals(image);
  ASSERT_TRUE(run.ok);
  // Decal 2 now names entry 0, so equal texture slots mean entry 64 was read as entry 0. Without
  // the wrap the read would land on quadword 212, which is zero here, and lanes such as 0.25 would
  // differ.
  for (uint32_t slot : {0u, 3u, 6u, 9u}) {
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(DecalSlot(run.cont, 1, slot, lane), DecalSlot(run.cont, 2, slot, lane));
    }
  }
  EXPECT_EQ(DecalSlot(run.cont, 1, 3, 0), Bits(0.0f));
}

TEST(ZeroKickDecals, ACornerAtWZeroSaturates) {
  Image image = DecalImage();
  image.Rows(0.0f);  // every P.w is 0: q is the largest float
  DecalRun run = RunDecals(image);
  ASSERT_TRUE(run.ok);
  // Both coordinates are positive before the divide, so multiplying by the largest float exceeds
  // the integer range and the conversion stops at its upper limit.
  EXPECT_EQ(DecalSlot(run.cont, 1, 5, 0), 0x7FFFFFFFu);
  EXPECT_EQ(DecalSlot(run.cont, 1, 5, 1), 0x7FFFFFFFu);
}

TEST(ZeroKickDecals, TheIdleRoutineDrawsNothing) {
  Image image = DecalImage();
  image.Word(32, 0, 18);
  Vu1HleInput in = image.Input(0, &image.regs());
  Vu1HleOutput first;
  ASSERT_TRUE(ZeroKick::RunA(in, first));
  EXPECT_EQ(first.regs.tpc, ZeroKick::kIdleStop);
  Vu1HleInput cont = image.Input(first.regs.tpc, &first.regs);
  Vu1HleOutput out;
  // The idle stop is a successful first pass but not a point the decal continuation accepts, so a
  // caller must look at tpc before continuing.
  EXPECT_FALSE(ZeroKick::RunAContKicks(cont, image.data(), out));
}

TEST(ZeroKickDecals, ExactAndKickOnlyFormsKickTheSameBytes) {
  Image a = DecalImage(), b = DecalImage();
  DecalRun kicks = RunDecals(a), exact = RunDecals(b, true);
  ASSERT_TRUE(kicks.ok);
  ASSERT_TRUE(exact.ok);
  EXPECT_EQ(kicks.cont.kicks, exact.cont.kicks);
  EXPECT_TRUE(exact.cont.resumable);
  EXPECT_EQ(exact.cont.regs.tpc, ZeroKick::kEndA);
  // The kick-only form wrote into the caller's image; the exact form left it alone.
  EXPECT_NE(a.At(697, 0), 0u);
  EXPECT_EQ(b.At(697, 0), 0u);
}

TEST(ZeroKickDecals, ContinuationsDeclineForeignImagesAndEntries) {
  Image image = DecalImage();
  Vu1HleInput in = image.Input(0, &image.regs());
  Vu1HleOutput first;
  ASSERT_TRUE(ZeroKick::RunA(in, first));
  std::vector<uint8_t> other(kVu1DataBytes, 0);
  Vu1HleOutput out;
  // Each call breaks one condition: the buffer differs from the input's dataMemory, the registers
  // are null, or the start address belongs to another class.
  EXPECT_FALSE(ZeroKick::RunAContKicks(image.Input(ZeroKick::kStopA, &first.regs), other.data(), out));
  EXPECT_FALSE(ZeroKick::RunAContKicks(image.Input(ZeroKick::kStopA, nullptr), image.data(), out));
  EXPECT_FALSE(ZeroKick::RunAContKicks(image.Input(ZeroKick::kStopC, &first.regs), image.data(), out));
}

// ---- particles ------------------------------------------------------------------------------

constexpr uint32_t kParticleBuffers[4] = {384, 464, 544, 624};

// A particle image: now 1, rows centred on 2048 with w = `w`; every table entry k has
// E0 = (4, 4, 1, 1) with colour bits and E1 = (2, 2); particles at (8j, 0, 0) born at 0 with
// age rate 1 and no velocity.
Image ParticleImage(float w = 1.0f) {
  // Unlike the decals, whose tag is at 83, particles have the tag at 256, at the head of the block
  // itself, and the particle data follows from 257.
  Image image;
  image.Dispatch(740, kParticleBuffers);
  image.Rows(w);
  // x is the near limit that a point's w is tested against, and w is the current time.
  image.Floats(83, 0.5f, 0.0f, 0.0f, 1.0f);
  image.Word(85, 0, 0x10);
  image.Word(85, 1, 0x20);
  image.Word(85, 2, 0x30);
  image.Word(85, 3, 0x40);
  image.Word(86, 0, 0x50);
  image.Word(86, 1, 0x60);
  image.Word(86, 2, 0x70);
  image.Word(86, 3, 0x80);
  // The table has 64 entries, up to quadword 215. The 65th pair, at 216 and 217, is what entry 63
  // blends toward, so it needs sensible values too.
  for (uint32_t k = 0; k < 65; ++k) {
    image.Floats(88 + 2 * k, 4, 4, 1, 1);
    image.Floats(89 + 2 * k, 2, 2, 0, 0);
  }
  image.Word(256, 0, 0x8008);  // tag: NLOOP 8, NREG 9, PACKED
  image.Word(256, 1, 0x90024000u);
  image.Word(256, 2, 0x53535351u);
  image.Word(256, 3, 0x3u);
  for (uint32_t j = 0; j < 32; ++j) {
    // Position with the birth time in w, then velocity with the age rate in w. Age is (now -
    // birth) * rate, here (1 - 0) * 1 = 1, which selects entry 1 with no blending.
    image.Floats(257 + 2 * j, float(8 * j), 0, 0, 0);
    image.Floats(258 + 2 * j, 0, 0, 0, 1);
  }
  return image;
}

enum class ParticleForm { kExact, kKicks, kUnclamped };

struct ParticleRun {
  bool ok = false, unclamped = false;
  Vu1HleOutput first, cont;
};

// Same two-pass order as RunDecals, but it also gives up if the first pass stops anywhere other
// than kStopC. `unclamped` is meaningful only for kUnclamped, where the callee reports whether it
// took that path.
ParticleRun RunParticles(Image& image, ParticleForm form = ParticleForm::kKicks) {
  ParticleRun run;
  Vu1HleInput in = image.Input(0, &image.regs());
  if (!ZeroKick::RunC(in, run.first) || run.first.regs.tpc != ZeroKick::kStopC) return run;
  ApplyDataWrites(run.first, image.data());
  Vu1HleInput cont = image.Input(ZeroKick::kStopC, &run.first.regs);
  switch (form) {
    case ParticleForm::kExact: run.ok = ZeroKick::RunCCont(cont, run.cont); break;
    case ParticleForm::kKicks: run.ok = ZeroKick::RunCContKicks(cont, image.data(), run.cont); break;
    case ParticleForm::kUnclamped:
      run.ok = ZeroKick::RunCContKicksUnclamped(cont, image.data(), run.cont, &run.unclamped);
      break;
  }
  return run;
}

// Word `lane` of slot `slot` of particle j (0..7) in the first packet.
uint32_t ParticleSlot(const Vu1HleOutput& out, uint32_t j, uint32_t slot, int lane) {
  uint32_t v;
  std::memcpy(&v, out.kicks[0].data() + 16 + (9 * j + slot) * 16 + 4 * lane, 4);
  return v;
}
// Slot 0 receives q85.x = 0x10 only for a visible particle; a hidden one keeps the buffer's old
// contents. This works as long as the buffer did not already hold 0x10 there.
bool Drawn(const Vu1HleOutput& out, uint32_t j) { return ParticleSlot(out, j, 0, 0) == 0x10; }

TEST(ZeroKickParticles, DrawnParticlesAreScreenQuads) {
  Image image = ParticleImage();
  ParticleRun run = RunParticles(image);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.cont.kicks.size(), 4u);
  for (const auto& kick : run.cont.kicks) EXPECT_EQ(kick.size(), 16u + 72 * 16);
  EXPECT_EQ(run.cont.regs.tpc, ZeroKick::kEndC);
  EXPECT_FALSE(run.cont.resumable);
  // Particle 1 at (8, 0): age 1 reads entry 1 whole: A = centre + (4, 4), D = centre + (2, 2),
  // C = A + (1, 1), B = D - (1, 1).
  ASSERT_TRUE(Drawn(run.cont, 1));
  // Strip order is A, B, C, D. With the centre at (2056, 2048), A = (2060, 2052), D = (2058,
  // 2050), C = (2061, 2053) and B = (2057, 2049).
  struct Corner {
    uint32_t slot;
    uint32_t x, y, adc;
  } corners[] = {{2, 2060, 2052, 0x8000}, {4, 2057, 2049, 0x8000}, {6, 2061, 2053, 0}, {8, 2058, 2050, 0}};
  for (const Corner& c : corners) {
    EXPECT_EQ(ParticleSlot(run.cont, 1, c.slot, 0), c.x) << c.slot;
    EXPECT_EQ(ParticleSlot(run.cont, 1, c.slot, 1), c.y) << c.slot;
    EXPECT_EQ(ParticleSlot(run.cont, 1, c.slot, 3), c.adc) << c.slot;
  }
  EXPECT_EQ(ParticleSlot(run.cont, 1, 1, 0), Bits(4.0f));  // the entry's first quadword as stored
  EXPECT_EQ(ParticleSlot(run.cont, 1, 5, 0), 0x30u);       // UV C = (q85.z, q85.w, q85.w, 0)
  EXPECT_EQ(ParticleSlot(run.cont, 1, 5, 2), 0x40u);
  EXPECT_EQ(ParticleSlot(run.cont, 1, 5, 3), 0u);
}

TEST(ZeroKickParticles, VisibilityByBirthAgeAndNearLimit) {
  struct Case {
    // The birth test goes by the sign bit of now - birth: -0 - 0 gives -0 and hides the particle,
    // while +0 - 0 gives +0 and draws it. The other two limits are inclusive: an age of 62.9 and a
    // w equal to the limit still draw.
    const char* label;
    float now, birth, rate, w;
    bool drawn;
  } cases[] = {
      {"ordinary", 1.0f, 0.0f, 1.0f, 1.0f, true},
      {"born later", 1.0f, 2.0f, 1.0f, 1.0f, false},
      {"born at -0 time", -0.0f, 0.0f, 1.0f, 1.0f, false},
      {"born now at +0", 0.0f, 0.0f, 1.0f, 1.0f, true},
      {"age exactly 62.9", 1.0f, 0.0f, 62.9f, 1.0f, true},
      {"age above 62.9", 1.0f, 0.0f, std::nextafter(62.9f, 100.0f), 1.0f, false},
      {"w below the near limit", 1.0f, 0.0f, 1.0f, 0.25f, false},
      {"w at the near limit", 1.0f, 0.0f, 1.0f, 0.5f, true},
  };
  for (const Case& c : cases) {
    Image image = ParticleImage(c.w);
    image.Word(83, 3, Bits(c.now));
    image.Word(257 + 2, 3, Bits(c.birth));  // particle 1
    image.Word(258 + 2, 3, Bits(c.rate));
    // Marks the 8 * 9 body quadwords after the tag at 624, so that slots a hidden particle leaves
    // unwritten can be recognised.
    for (uint32_t q = 625; q < 625 + 72; ++q) image.Word(q, 0, 0xDEADBEEF);
    ParticleRun run = RunParticles(image);
    ASSERT_TRUE(run.ok) << c.label;
    EXPECT_EQ(Drawn(run.cont, 1), c.drawn) << c.label;
    if (!c.drawn) {
      EXPECT_EQ(ParticleSlot(run.cont, 1, 0, 0), 0xDEADBEEFu) << c.label;  // UV slots kept
      EXPECT_EQ(ParticleSlot(run.cont, 1, 2, 3), 0x8000u) << c.label;
      EXPECT_EQ(ParticleSlot(run.cont, 1, 1, 0), Bits(4.0f)) << c.label;  // colour rewritten
    }
  }
}

TEST(ZeroKickParticles, EntrySixtyThreeBlendsTowardTheWordsAfterTheTable) {
  Image image = ParticleImage();
  // Only now - birth must be non-negative; the age itself may be below zero. Truncating -1.5
  // toward zero gives -1, which wraps to entry 63 and leaves f = -0.5. Rounding down would pick
  // entry 62 instead.
  image.Word(258 + 2, 3, Bits(-1.5f));  // particle 1: age -1.5 reads entry 63 with f = -0.5
  image.Floats(88 + 126, 4, 4, 1, 1);
  image.Floats(216, 2, 0, 1, 1);
  ParticleRun run = RunParticles(image);
  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(Drawn(run.cont, 1));
  // size.x = 2 x -0.5 + 4 x 1.5 = 5; size.y = 0 x -0.5 + 4 x 1.5 = 6.
  EXPECT_EQ(ParticleSlot(run.cont, 1, 2, 0), 2048u + 8 + 5);
  EXPECT_EQ(ParticleSlot(run.cont, 1, 2, 1), 2048u + 6);
}

TEST(ZeroKickParticles, CornersClampToTheScreen) {
  Image image = ParticleImage();
  // -5000 + 2048 is below 0 and 70000 + 2048 is above 65535, even after the few units of particle
  // size. Such particles still count as drawn: their corners are clamped to 0..65535, not hidden.
  image.Floats(257 + 2, -5000.0f, -5000.0f, 0, 0);
  image.Floats(257 + 4, 70000.0f, 70000.0f, 0, 0);
  ParticleRun run = RunParticles(image);
  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(Drawn(run.cont, 1));
  ASSERT_TRUE(Drawn(run.cont, 2));
  for (uint32_t slot : {2u, 4u, 6u, 8u}) {
    EXPECT_EQ(ParticleSlot(run.cont, 1, slot, 0), 0u);
    EXPECT_EQ(ParticleSlot(run.cont, 1, slot, 1), 0u);
    EXPECT_EQ(ParticleSlot(run.cont, 2, slot, 0), 65535u);
    EXPECT_EQ(ParticleSlot(run.cont, 2, slot, 1), 65535u);
  }
}

TEST(ZeroKickParticles, AllThreeFormsKickTheSameBytesOnOrdinaryBlocks) {
  Image exact = ParticleImage(), kicks = ParticleImage(), plain = ParticleImage();
  for (Image* image : {&exact, &kicks, &plain}) {
    for (uint32_t j = 0; j < 32; ++j) {
      image->Floats(257 + 2 * j, float(j) * 3.3f - 40.0f, float(j) * 1.7f, float(j) * 0.1f, 0.01f * float(j));
      // Rates run from 0.3 to 6.9 and all births precede now = 1.37, so every age is positive and
      // below 9.5 and all 32 particles are visible. Most values are inexact in binary, so a
      // different order of arithmetic could show in the bytes.
      image->Floats(258 + 2 * j, 0.25f, -0.5f, 0.125f, 1.1f * float(j % 7) + 0.3f);
    }
    image->Floats(83, 0.5f, -9.81f, 0.0f, 1.37f);
  }
  ParticleRun a = RunParticles(exact, ParticleForm::kExact);
  ParticleRun b = RunParticles(kicks, ParticleForm::kKicks);
  ParticleRun c = RunParticles(plain, ParticleForm::kUnclamped);
  ASSERT_TRUE(a.ok);
  ASSERT_TRUE(b.ok);
  ASSERT_TRUE(c.ok);
  // Without this check, a fallback to the clamped path would also give equal bytes and the
  // comparison would prove nothing about the unclamped one.
  EXPECT_TRUE(c.unclamped);
  EXPECT_TRUE(a.cont.resumable);
  EXPECT_EQ(a.cont.kicks, b.cont.kicks);
  EXPECT_EQ(b.cont.kicks, c.cont.kicks);
}

TEST(ZeroKickParticles, UnclampedFormChecksConstantsAndCleansParticles) {
  Image bad = ParticleImage(), ref = ParticleImage();
  bad.Word(79, 0, 0x7F800000);  // an infinite matrix word
  ref.Word(79, 0, 0x7F800000);
  ParticleRun a = RunParticles(bad, ParticleForm::kUnclamped);
  ParticleRun b = RunParticles(ref, ParticleForm::kKicks);
  ASSERT_TRUE(a.ok);
  // An infinite constant makes the call decline the unclamped path, not fail: it still succeeds
  // and kicks what the clamped form does.
  EXPECT_FALSE(a.unclamped);
  EXPECT_EQ(a.cont.kicks, b.cont.kicks);

  Image image = ParticleImage();
  image.Word(257, 0, 0x00000001);   // a denormal coordinate
  image.Word(259, 1, 0x80000003);   // a negative one
  image.Word(260, 2, 0xFF800000);   // an infinite velocity
  ParticleRun c = RunParticles(image, ParticleForm::kUnclamped);
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(c.unclamped);
  // Bad particle words are repaired in the caller's image and do not force the fallback. Denormals
  // become zero with their sign kept, and infinities become the largest finite float of the same
  // sign, so 0xFF800000 turns into 0xFF7FFFFF.
  EXPECT_EQ(image.At(257, 0), 0u);
  EXPECT_EQ(image.At(259, 1), 0x80000000u);
  EXPECT_EQ(image.At(260, 2), 0xFF7FFFFFu);
}

TEST(FlushToZeroScope, SetsAndRestoresTheMode) {
  // 1e-39 is below the smallest normal float, about 1.18e-38. volatile makes the multiplication
  // happen at run time, under the mode then in force, instead of being folded by the compiler.
  volatile float tiny = 1e-39f, one = 1.0f;  // a denormal
  {
    FlushToZeroScope scope;
    volatile float r = tiny * one;
    EXPECT_EQ(FloatBits(r), 0u);
  }
  volatile float r = tiny * one;
  // Runs after the scope's destructor. Comparing bits avoids a float comparison, which could
  // itself treat a denormal as zero.
  EXPECT_NE(FloatBits(r), 0u);
}

}  // namespace
}  // namespace title
