// The textures' life cycle over the recording draw device and the process's build pool (real
// workers when QR_GFX_BUILD_THREADS gives them before the pool's first use): eager loads, loads
// that decode at once, first-draw textures, dumps, failure sweeps, reloads, releases and refused
// loads. Guest textures are synthetic chains written into a bound guest memory.
#include "hle/gfx/textures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "tests/fixtures/bound_memory.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/texture_chain.h"

namespace {

using qr::fixtures::EnvScope;
using qr::fixtures::TextureChain;
namespace gfx = qr::gfx;
namespace fake = qr::fake_draw;

// The texture's record and its chain sit 1 MB apart in guest memory, so tests can place further
// records at small steps above kTexture, and further chains above kData, without one overwriting
// the other.
constexpr uint32_t kTexture = 0x100000, kData = 0x200000;

// The product is taken before the mask, so the colour is the low 24 bits of i * 0x0A0B0C and alpha
// stays 0x80. Texel(1) is 0x800A0B0C.
uint32_t Texel(size_t i) { return 0x80000000u | uint32_t(i * 0x0A0B0Cu & 0xFFFFFF); }
// Setting the alpha bits stands in for doubling only because the texels used here have alpha 128:
// 0x80FF0000 becomes 0xFFFF0000. A texel with a lower alpha would need the real conversion.
uint32_t Gpu(uint32_t texel) { return texel | 0xFF000000u; }  // alpha 128 is opaque

// The 3 is the log2 of the side, giving 8x8 texels, uploaded at block 0. The generator is a plain
// function pointer, so a lambda passed here may not capture anything.
TextureChain Texture8(uint32_t (*texel)(size_t) = Texel) {
  return qr::fixtures::Ct32Texture(3, 0, texel);
}

// Runs the same generator as Texture8, so passing one function to both gives an upload and the
// texels the device should receive for it.
std::vector<uint32_t> Decoded8(uint32_t (*texel)(size_t) = Texel) {
  std::vector<uint32_t> v(64);
  for (size_t i = 0; i < v.size(); ++i) v[i] = Gpu(texel(i));
  return v;
}

// The result points into `r`, so a snapshot whose texels are inspected has to be kept in a local
// first. Passing a temporary snapshot is fine only for a comparison with nullptr in the same
// expression.
const fake::Texture* Made(const fake::Record& r, uint32_t handle) {
  for (const auto& [h, t] : r.textures)
    if (h == handle) return &t;
  return nullptr;
}

// Each test calls Start itself, after setting its own environment switches, because the pool and
// the texture state are rebuilt there. Tests that loop over modes also call TearDown at the end of
// each round, so that the next Start begins without a device; the framework's own call then finds
// device_ already null.
class Textures : public testing::Test {
 protected:
  // Switches for the case (before anything reads them), then the device and a clean state.
  void Start(std::optional<const char*> eager = std::nullopt) {
    // Without an argument the variable stays as the environment has it. In a loop over modes,
    // emplace ends the previous round's scope before it opens the new one.
    if (eager) eager_.emplace("QR_GFX_EAGER_TEXTURES", *eager);
    gfx::State().AllowRestartForTesting();  // no render thread makes textures behind the test
    gfx::testing::EndPool();  // made again with the default workers, whatever an earlier test set
    gfx::testing::ResetFrameFront();
    gfx::testing::ResetTextures();
    const orve_draw_config config{512, 448, 0, 0, 1, "test", 0, 24, 0};
    device_ = orve_draw_create(&config);
    gfx::testing::SetDevice(device_);
  }
  void TearDown() override {
    // Queued jobs are handed over before the state they belong to is reset, and the device goes
    // last, after the front, the textures and the pool that work with it.
    gfx::Builds().Flush();
    gfx::testing::ResetFrameFront();
    gfx::testing::ResetTextures();
    gfx::testing::EndPool();
    orve_draw_destroy(device_);
    // Cleared because TearDown can run twice in one test; the second run must not destroy the same
    // device again.
    device_ = nullptr;
  }

  // Writes the texture's header into its record and its chain at kData + `at`; the load's
  // arguments.
  uint32_t Load(const TextureChain& c, uint32_t texture = kTexture, uint32_t at = 0) {
    // The header lies 12 bytes into the record, and LoadTexture gets both addresses: the record's
    // as the texture's identity, the header's to read from. Loading another chain at the same
    // `texture` is therefore a reload.
    std::memcpy(mem_.begin() + texture + 12, c.header.data(), c.header.size());
    std::memcpy(mem_.begin() + kData + at, c.data.data(), c.data.size());
    return gfx::LoadTexture(texture, texture + 12, kData + at, int32_t(c.data.size()));
  }

  // Hands the queued decodes to the workers and waits until `n` have finished.
  static void WaitForDecodes(uint64_t n) {
    // A batch that is not full yet would otherwise stay queued while the test waits. The count
    // covers every decode so far, not those since the last wait, so a test that loads twice waits
    // for 1 and then for 2. Waiting for 0 returns at once, which the modes without early decodes
    // use.
    gfx::Builds().Flush();
    WaitFor([n] { return gfx::ReadEagerTextureCounts(false).decoded_ahead >= n; });
  }
  static void WaitFor(const std::function<bool()>& done) {
    // Polls every millisecond for at most 30 seconds, so a decode that never finishes fails the
    // test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition is evaluated once more here, so `done` must stand repeated calls, even when it
    // does work itself. A failed assertion leaves only this helper; the calling test goes on to
    // its next line.
    ASSERT_TRUE(done()) << "never happened";
  }

  // Submits one textured triangle with `handle`, as a draw of the frame does.
  void Draw(uint32_t handle) {
    // Only the texture handle matters: the state is otherwise zero and so are all three vertices.
    // With a resolver installed, this submission is what asks for a texture that is reserved but
    // not made.
    orve_draw_state state{};
    state.texture = int32_t(handle);
    const orve_draw_vertex v[3] = {};
    orve_draw_submit(device_, &state, v, 3);
  }

  // Set when the fixture is constructed, before Start ends the pool, so the pool made afterwards
  // finds two workers. A test may open a narrower scope over it for another count.
  EnvScope threads_{"QR_GFX_BUILD_THREADS", "2"};
  std::optional<EnvScope> eager_;
  qr::fixtures::BoundMemory mem_;
  orve_draw* device_ = nullptr;
};

TEST_F(Textures, EagerLoadReservesAHandleAndMakesTheTextureBetweenPictures) {
  Start();
  ASSERT_TRUE(gfx::EagerTexturesOn());
  // The epoch is compared with its earlier value instead of a fixed number, since the test relies
  // only on it growing with a load.
  const uint64_t epoch = gfx::g_texture_epoch;
  const uint32_t handle = Load(Texture8());
  ASSERT_NE(handle, 0u);
  EXPECT_GT(gfx::g_texture_epoch, epoch);
  EXPECT_EQ(gfx::TextureHandles().at(kTexture), handle);
  ASSERT_NE(gfx::FrontMaterials(), nullptr);
  EXPECT_EQ(gfx::FrontMaterials()->TextureHandleAt(kTexture), handle);
  ASSERT_EQ(gfx::TextureSources().count(kTexture), 1u);
  // The source keeps the whole chain, not just the decoded texels; a freshly built Texture8 has
  // the same length.
  EXPECT_EQ(gfx::TextureSources().at(kTexture).data->size(), Texture8().data.size());
  EXPECT_EQ(fake::Count(device_, "texture_reserve"), 1u);
  EXPECT_EQ(Made(fake::Snapshot(device_), handle), nullptr) << "made before a picture";

  WaitForDecodes(1);
  // An empty callback means no interruption, and false says that nothing ready was left unmade.
  // The texture appears on the device only through this call, although its handle has been visible
  // since the load.
  EXPECT_FALSE(gfx::MakeReadyTextures({}));
  const fake::Record r = fake::Snapshot(device_);
  const fake::Texture* t = Made(r, handle);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 8);
  EXPECT_EQ(t->texels, Decoded8());
  const gfx::EagerTextureCounts n = gfx::ReadEagerTextureCounts(true);
  EXPECT_EQ(n.made_between, 1u);
  EXPECT_EQ(n.pending, 0u);
}

// A texture decoded ahead keeps its source's bytes for a state's save, whenever its decode runs:
// without build threads the decode runs inside the load itself (and drops the pending record's
// bytes), and with threads a full batch of loads sets the workers going before the load returns.
TEST_F(Textures, ATextureDecodedAheadKeepsItsSourcesBytes) {
  for (const char* threads : {"0", "2"}) {
    SCOPED_TRACE(std::string("QR_GFX_BUILD_THREADS=") + threads);
    // Opened before Start, which ends the old pool, so the next pool sees this count. It outlives
    // the TearDown at the end of the round, which ends that pool again.
    EnvScope pool("QR_GFX_BUILD_THREADS", threads);
    Start();
    ASSERT_TRUE(gfx::EagerTexturesOn());
    constexpr uint32_t kLoads = 40;  // more than two batches of background jobs
    // Forty records 0x100 apart reach 0x102800, well below kData. All of them load the same chain,
    // rewritten with identical bytes each time, yet each address must keep a source of its own.
    for (uint32_t i = 0; i < kLoads; ++i) ASSERT_NE(Load(Texture8(), kTexture + 0x100 * i), 0u);
    WaitForDecodes(kLoads);
    ASSERT_EQ(gfx::TextureSources().size(), kLoads);
    for (const auto& [address, source] : gfx::TextureSources()) {
      ASSERT_NE(source.data, nullptr) << std::hex << address;
      EXPECT_EQ(source.data->size(), Texture8().data.size());
    }
    TearDown();
  }
}

TEST_F(Textures, MakingStopsWhenInterruptedAndSaysWhatIsLeft) {
  Start();
  const uint32_t a = Load(Texture8(), kTexture);
  const uint32_t b = Load(Texture8(), kTexture + 0x100, 0x1000);
  WaitForDecodes(2);
  // The interrupt answers true from the start, yet one texture is still made, so repeated calls
  // always get further. With two ready, the first call makes one and returns true; the second
  // makes the last and returns false, because nothing is left despite the interrupt.
  EXPECT_TRUE(gfx::MakeReadyTextures([] { return true; }));
  EXPECT_EQ(fake::Snapshot(device_).textures.size(), 1u);
  EXPECT_FALSE(gfx::MakeReadyTextures([] { return true; }));
  const fake::Record r = fake::Snapshot(device_);
  EXPECT_NE(Made(r, a), nullptr);
  EXPECT_NE(Made(r, b), nullptr);
}

TEST_F(Textures, MipLevelsFollowLevelZero) {
  Start();
  TextureChain c;
  // Three levels at blocks 0, 32 and 64, so the uploads do not overlap. Each is filled with one
  // colour of its own, which shows whether a mip was read from the wrong base.
  c.Size(3, 3).Levels(3).Psm(0, 0).Tcc(1).Level(0, 0, 1).Level(1, 32, 1).Level(2, 64, 1);
  std::vector<qr::fixtures::Quadword> gif;
  for (uint32_t j = 0; j < 3; ++j) {
    const uint32_t side = 8u >> j;
    const std::vector<uint32_t> texels(size_t(side) * side, 0x80000000u | 0x10u * (j + 1));
    const auto up = TextureChain::Upload(32 * j, 1, 0, side, side, TextureChain::Bytes(texels));
    gif.insert(gif.end(), up.begin(), up.end());
  }
  c.DirectTag(TextureChain::kEnd, gif);
  const uint32_t handle = Load(c);
  WaitForDecodes(1);
  gfx::MakeReadyTextures({});
  const fake::Record r = fake::Snapshot(device_);
  const fake::Texture* t = Made(r, handle);
  ASSERT_NE(t, nullptr);
  // Level 0 is not among the mips: mips[0] is level 1, 4x4 with 0x10 * 2 in its low byte, and
  // mips[1] is level 2, 2x2 with 0x10 * 3.
  ASSERT_EQ(t->mips.size(), 2u);
  EXPECT_EQ(t->mips[0], std::vector<uint32_t>(16, 0xFF000020u));
  EXPECT_EQ(t->mips[1], std::vector<uint32_t>(4, 0xFF000030u));
}

TEST_F(Textures, ReloadingAnAddressDestroysItsFirstHandle) {
  // Mode 1 decodes on the workers and mode 0 inside the load. The outcome must be the same, so
  // only the number of decodes waited for differs.
  for (const char* mode : {"1", "0"}) {
    SCOPED_TRACE(std::string("QR_GFX_EAGER_TEXTURES=") + mode);
    Start(mode);
    const uint32_t first = Load(Texture8());
    WaitForDecodes(gfx::EagerTexturesOn() ? 1 : 0);
    gfx::MakeReadyTextures({});
    ASSERT_NE(Made(fake::Snapshot(device_), first), nullptr);
    // The second texture is a single colour, so the texels checked below cannot be those of the
    // first.
    const uint32_t second = Load(Texture8([](size_t) { return 0x80FF0000u; }));
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(gfx::TextureHandles().at(kTexture), second);
    EXPECT_EQ(gfx::FrontMaterials()->TextureHandleAt(kTexture), second);
    WaitForDecodes(gfx::EagerTexturesOn() ? 2 : 0);
    gfx::MakeReadyTextures({});
    const fake::Record r = fake::Snapshot(device_);
    EXPECT_EQ(Made(r, first), nullptr);
    // The whole list is compared: the first handle is destroyed exactly once, and the second not
    // at all.
    EXPECT_EQ(r.destroyed_textures, std::vector<uint32_t>{first});
    ASSERT_NE(Made(r, second), nullptr);
    EXPECT_EQ(Made(r, second)->texels, std::vector<uint32_t>(64, 0xFFFF0000u));
    TearDown();
  }
}

TEST_F(Textures, AReloadBeforeTheFirstIsMadeDropsItsDecode) {
  Start();
  const uint32_t first = Load(Texture8());
  const uint32_t second = Load(Texture8());
  gfx::Builds().Flush();
  // Waits for `pending` to reach zero and not for a decode count, so it makes no difference
  // whether a worker had already decoded the first texture when the reload dropped it. Ready
  // textures are made inside the condition, since the second one stays pending until then.
  WaitFor([] {
    gfx::MakeReadyTextures({});
    return gfx::ReadEagerTextureCounts(false).pending == 0;
  });
  const fake::Record r = fake::Snapshot(device_);
  EXPECT_EQ(Made(r, first), nullptr);
  EXPECT_NE(Made(r, second), nullptr);
  EXPECT_EQ(gfx::ReadEagerTextureCounts(false).dropped, 1u);
}

TEST_F(Textures, FirstDrawOnlyDecodesAtTheDraw) {
  // In mode 2 a load still reserves a handle, but no decode is queued. The Flush below would send
  // one to the workers if there were any, and decoded_ahead has to stay 0.
  Start("2");
  ASSERT_TRUE(gfx::EagerTexturesOn());
  gfx::InstallTextureResolver(device_);
  const uint32_t handle = Load(Texture8());
  ASSERT_NE(handle, 0u);
  gfx::Builds().Flush();
  EXPECT_FALSE(gfx::MakeReadyTextures({}));
  EXPECT_EQ(gfx::ReadEagerTextureCounts(false).decoded_ahead, 0u);
  EXPECT_EQ(Made(fake::Snapshot(device_), handle), nullptr);

  Draw(handle);
  const fake::Record r = fake::Snapshot(device_);
  ASSERT_NE(Made(r, handle), nullptr);
  EXPECT_EQ(Made(r, handle)->texels, Decoded8());
  const gfx::EagerTextureCounts n = gfx::ReadEagerTextureCounts(false);
  EXPECT_EQ(n.decoded_at_draw, 1u);
  EXPECT_EQ(n.made_at_draw, 1u);
  Draw(handle);  // made once
  // The device's create calls are counted because a second creation with the same texels would not
  // show in the snapshot.
  EXPECT_EQ(fake::Count(device_, "texture_create_reserved_gpu_alpha"), 1u);
}

// Here the decode is finished but MakeReadyTextures has not run, so the draw makes the texture
// from the worker's result. It counts as made at the draw, and the later pass must not create it
// again.
TEST_F(Textures, TheFirstDrawTakesATextureAWorkerDecoded) {
  Start();
  gfx::InstallTextureResolver(device_);
  const uint32_t handle = Load(Texture8());
  WaitForDecodes(1);
  Draw(handle);
  ASSERT_NE(Made(fake::Snapshot(device_), handle), nullptr);
  EXPECT_EQ(gfx::ReadEagerTextureCounts(false).made_at_draw, 1u);
  EXPECT_FALSE(gfx::MakeReadyTextures({}));  // its ready entry finds nothing left to make
  EXPECT_EQ(fake::Count(device_, "texture_create_reserved_gpu_alpha"), 1u);
}

TEST_F(Textures, DumpsDecodeAtLoadAndWriteLevelZero) {
  qr::fixtures::TempDir dir;
  // Both switches are set before Start, so they are in place before the load reads them. Dumping
  // turns eager loading off, which is why the texture exists on the device as soon as Load returns
  // and no handle is reserved.
  EnvScope dump("QR_GFX_DUMP_TEXTURES", "1");
  EnvScope folder("QR_GFX_DUMP_DIR", dir.path());
  Start();
  EXPECT_FALSE(gfx::EagerTexturesOn());
  const uint32_t handle = Load(Texture8());
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(fake::Count(device_, "texture_reserve"), 0u);
  EXPECT_NE(Made(fake::Snapshot(device_), handle), nullptr) << "made at its load";
  // The file is named after the record's address in eight hex digits, not after the device handle.
  std::ifstream in(dir / "texture_00100000.ppm", std::ios::binary);
  ASSERT_TRUE(in) << "no texture_00100000.ppm";
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string head = "P6\n8 8\n255\n";
  // The header is 11 bytes and each of the 64 texels takes three, 203 in all; PPM has no alpha, so
  // that byte is dropped.
  ASSERT_EQ(bytes.size(), head.size() + 64 * 3);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  for (size_t i = 0; i < 64; ++i) {
    // Red is the texel's low byte and comes first: Texel(1), 0x800A0B0C, is written as 0C 0B 0A.
    const uint32_t want = Texel(i);
    EXPECT_EQ(uint8_t(bytes[head.size() + 3 * i]), uint8_t(want)) << "texel " << i;
    EXPECT_EQ(uint8_t(bytes[head.size() + 3 * i + 1]), uint8_t(want >> 8));
    EXPECT_EQ(uint8_t(bytes[head.size() + 3 * i + 2]), uint8_t(want >> 16));
  }
}

// A chain whose first tag is a REF tag.
TextureChain Broken() {
  TextureChain c = Texture8();
  // Byte 3 holds bits 24 to 31 of the little-endian tag, and the tag's ID is bits 28 to 30. The
  // mask clears just those three bits and 0x30 sets ID 3, REF; quadword count and data stay as
  // they were.
  c.data[3] = (c.data[3] & 0x8F) | 0x30;
  return c;
}

TEST_F(Textures, AFailedEagerDecodeIsReportedByTheNextSweepAndForgotten) {
  Start();
  // Compared as a difference, so failures counted by earlier tests do not matter.
  const uint64_t failed = gfx::State().counters.textures_failed;
  const uint32_t handle = Load(Broken());
  ASSERT_NE(handle, 0u) << "the eager load cannot know yet";
  // A decode that fails still counts as finished, so this wait ends as it does for a good texture.
  WaitForDecodes(1);
  gfx::InstallTextureResolver(device_);
  Draw(handle);  // the resolver answers false: no texture
  EXPECT_EQ(Made(fake::Snapshot(device_), handle), nullptr);
  gfx::MakeReadyTextures({});
  EXPECT_EQ(gfx::TextureHandles().count(kTexture), 1u) << "forgotten before the sweep";

  const uint64_t epoch = gfx::g_texture_epoch;
  // Captured around the sweep alone: the line has to come from there, not from the worker or from
  // the draw above. The text is searched for, so other output would not fail the test.
  testing::internal::CaptureStderr();
  gfx::SweepTextureFailures();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[qr.gfx] texture 0x100000: decode failed: DMA tag with an absolute address "
                     "(NEXT/REF/REFS/CALL/REFE) inside a texture chain (psm 0 upload 0 8x8 "
                     "levels 1)\n"),
            std::string::npos)
      << out;
  // The sweep undoes everything the load had registered: handle, source and front material. The
  // epoch grows as it does for a load, so the removal can be noticed.
  EXPECT_EQ(gfx::TextureHandles().count(kTexture), 0u);
  EXPECT_EQ(gfx::TextureSources().count(kTexture), 0u);
  EXPECT_EQ(gfx::FrontMaterials()->TextureHandleAt(kTexture), 0u);
  EXPECT_GT(gfx::g_texture_epoch, epoch);
  EXPECT_EQ(gfx::State().counters.textures_failed, failed + 1);
  EXPECT_EQ(gfx::ReadEagerTextureCounts(false).failures_swept, 1u);

  testing::internal::CaptureStderr();
  gfx::SweepTextureFailures();  // reported once
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Textures, DecodesAtLoadFailWithHandleZeroAndKeepTheOldTexture) {
  // In this mode the load itself knows the result, so a bad chain gives handle 0 and its line at
  // once, with no sweep.
  Start("0");
  const uint32_t good = Load(Texture8());
  ASSERT_NE(good, 0u);
  struct Case {
    const char* label;
    TextureChain chain;
    const char* line;
  } cases[] = {
      {"REF tag", Broken(),
       "[qr.gfx] texture 0x100000: decode failed: DMA tag with an absolute address "
       "(NEXT/REF/REFS/CALL/REFE) inside a texture chain (psm 0 upload 0 8x8 levels 1)\n"},
      {"log2 width 11", TextureChain(Texture8()).Size(11, 3),
       "[qr.gfx] texture 0x100000: decode failed: texture size power out of range (psm 0 upload "
       "0 2048x8 levels 1)\n"},
      // A log2 field of 40 is printed modulo 32 (1 << 8).
      {"log2 height 40", TextureChain(Texture8()).Size(3, 40),
       "[qr.gfx] texture 0x100000: decode failed: texture size power out of range (psm 0 upload "
       "0 8x256 levels 1)\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    testing::internal::CaptureStderr();
    // Load overwrites the good texture's header and chain in guest memory before it fails, yet the
    // address must go on naming the good handle.
    EXPECT_EQ(Load(k.chain), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.line);
    EXPECT_EQ(gfx::TextureHandles().at(kTexture), good);
  }
}

// The size is already out of range in the header, so an eager load can refuse it without waiting
// for a worker: it returns 0 instead of reserving a handle that a sweep would have to take back.
TEST_F(Textures, EagerLoadsOfTooLargeTexturesDecodeAtOnceAndFail) {
  Start();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(TextureChain(Texture8()).Size(11, 3)), 0u);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("texture size power out of range"), std::string::npos) << out;
  EXPECT_EQ(fake::Count(device_, "texture_reserve"), 0u);
  EXPECT_TRUE(gfx::TextureHandles().empty());
}

TEST_F(Textures, RefusedLoadsReturnZeroAndChangeNothing) {
  Start();
  const TextureChain c = Texture8();
  // The guest bytes are written by hand because Load would also call LoadTexture and register the
  // texture. With a valid header and chain in place, each case is refused for its one bad argument
  // alone.
  std::memcpy(mem_.begin() + kTexture + 12, c.header.data(), c.header.size());
  std::memcpy(mem_.begin() + kData, c.data.data(), c.data.size());
  const uint32_t size = uint32_t(qr::GuestMemorySize());
  const int32_t n = int32_t(c.data.size());
  struct Case {
    const char* label;
    uint32_t header, data;
    int32_t n;
  } cases[] = {
      {"no bytes", kTexture + 12, kData, 0},
      {"negative length", kTexture + 12, kData, -5},
      {"header past the end", size - 95, kData, n},
      {"header at 0xFFFFFFF0", 0xFFFFFFF0u, kData, n},
      {"data past the end", kTexture + 12, size - uint32_t(n) + 1, n},
      {"data length past the end", kTexture + 12, kData, int32_t(size)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(gfx::LoadTexture(kTexture, k.header, k.data, k.n), 0u);
  }
  // The arguments are now all valid, so the missing device is the only reason left to refuse. The
  // fixture keeps its own pointer, which the last count and TearDown still use.
  gfx::testing::SetDevice(nullptr);
  gfx::testing::FailDevice();
  EXPECT_EQ(gfx::LoadTexture(kTexture, kTexture + 12, kData, n), 0u) << "no device";
  EXPECT_TRUE(gfx::TextureHandles().empty());
  EXPECT_TRUE(gfx::TextureSources().empty());
  EXPECT_EQ(fake::Count(device_, "texture_reserve"), 0u);
}

TEST_F(Textures, ReleaseDestroysTheTextureAndForgetsTheAddress) {
  for (const char* mode : {"1", "0"}) {
    SCOPED_TRACE(std::string("QR_GFX_EAGER_TEXTURES=") + mode);
    Start(mode);
    const uint32_t handle = Load(Texture8());
    WaitForDecodes(gfx::EagerTexturesOn() ? 1 : 0);
    gfx::MakeReadyTextures({});
    ASSERT_EQ(gfx::FrontMaterials()->TextureHandleAt(kTexture), handle);
    // Read after the texture is made, so the growth checked below belongs to the release and not
    // to the load.
    const uint64_t epoch = gfx::g_texture_epoch;
    gfx::ReleaseTexture(kTexture);
    EXPECT_EQ(fake::Snapshot(device_).destroyed_textures, std::vector<uint32_t>{handle});
    EXPECT_TRUE(gfx::TextureHandles().empty());
    EXPECT_TRUE(gfx::TextureSources().empty());
    EXPECT_EQ(gfx::FrontMaterials()->TextureHandleAt(kTexture), 0u);
    EXPECT_GT(gfx::g_texture_epoch, epoch);
    gfx::ReleaseTexture(kTexture);  // twice: nothing more
    // Checked on the device's calls: releasing an address that is no longer known must not destroy
    // the handle a second time.
    EXPECT_EQ(fake::Count(device_, "texture_destroy"), 1u);
    TearDown();
  }
}

TEST_F(Textures, AReleaseBeforeTheTextureIsMadeDropsItsDecode) {
  // Mode 2 leaves the decode undone until a draw, so the release certainly comes first. The draw
  // then uses the stale handle, and the resolver must find nothing to decode for it.
  Start("2");
  const uint32_t handle = Load(Texture8());
  gfx::ReleaseTexture(kTexture);
  gfx::InstallTextureResolver(device_);
  Draw(handle);
  EXPECT_EQ(Made(fake::Snapshot(device_), handle), nullptr);
  const gfx::EagerTextureCounts n = gfx::ReadEagerTextureCounts(false);
  EXPECT_EQ(n.dropped, 1u);
  EXPECT_EQ(n.pending, 0u);
}

}  // namespace
