/*
 * Draws chains of guest particle blocks and writes the blocks, tags and render tables that such
 * chains consist of. DrawChainAt reads the guest table, matrix and material, gathers the settings
 * into one BlockParams and then takes one of two routes: DrawNow records draws at once, while
 * DrawDeferred copies the guest bytes and posts BuildChain as a job. Both routes put a block
 * through RunBlock, Lower and FilterBlock in that order, so a change to these steps affects
 * immediate and deferred drawing alike. Switches and tallies share one static Counters, from which
 * a later draw moves the jobs' results into the summary.
 */
#include "hle/gfx/particle_blocks.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/vu1/zero_kick.h"
#include "game/guest_map.h"
#include "hle/diag/prof.h"
#include "hle/display/display.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/materials.h"
#include "hle/gfx/packet_lowering.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/switches.h"
#include "hle/gfx/textures.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

using orvo::bytes::Load16;
using orvo::bytes::LoadF32;
using orvo::bytes::Load32;
using orvo::bytes::Store32;
using orvo::bytes::Store64;
using title::ZeroKick;

// Values of the three-bit id in bits 28 to 30 of a tag's first word. ChainOf goes on only from a
// block tagged kTagNext; another id makes that block the last one.
constexpr uint32_t kTagNext = 2, kTagReturn = 6;
constexpr uint32_t kMatrixBytes = 64;

// One instance serves the whole process. Fields touched by build jobs are atomics; the plain ones
// are used while a draw is being set up on the game thread.
struct Counters {
  std::atomic<bool> full{false};
  std::atomic<uint64_t> blocks{0}, unclamped{0}, clamped{0}, compared{0}, differing{0};
  std::atomic<uint64_t> triangle_differences{0}, compare_logged{0};
  std::atomic<uint64_t> job_triangles{0}, job_declined{0};  // from build jobs, moved at draws
  uint32_t declined_logged = 0;  // game thread
  bool distortion_said = false;
  // The switches, read on first use (the unclamped mode may be read on build threads: atomic).
  std::atomic<int> unclamped_mode{kUnread};
  int8_t diag_present = -1, no_draw = -1;
  int deferral = -1;  // tests: 0 at once, 1 deferred, -1 as the build pool decides
  // Far from the values RunContinuation tells apart (0, 2 and the rest), so that a mode of -1 in
  // the environment is not taken for "not read yet".
  static constexpr int kUnread = -1000;
};

Counters& C() {
  static Counters counters;
  return counters;
}

// QR_GFX_PARTICLE_UNCLAMPED: absent 1, else its integer value.
int UnclampedMode() {
  // Relaxed order is enough: threads that race here read the same environment variable and store
  // the same number, and no other data depends on the store.
  int mode = C().unclamped_mode.load(std::memory_order_relaxed);
  if (mode == Counters::kUnread) {
    mode = int(orvo::env::Integer("QR_GFX_PARTICLE_UNCLAMPED", 1));
    C().unclamped_mode.store(mode, std::memory_order_relaxed);
  }
  return mode;
}

uint32_t TagId(uint32_t word) { return (word >> 28) & 7; }
// Replaces only the id and the address; bit 31 and the low 28 bits stay. For example 0x60000042
// with id 2 becomes 0x20000042, so the size set by the block's initialisation survives linking.
void SetTag(uint8_t* block, uint32_t id, uint32_t next) {
  Store32(block, (Load32(block) & ~0x70000000u) | (id << 28));
  Store32(block + 4, next);
}

// The chain's blocks from `first`, each lying whole in guest memory.
std::vector<uint32_t> ChainOf(uint32_t first) {
  std::vector<uint32_t> chain;
  uint32_t address = first;
  // The cap also ends a chain whose links form a loop, which would otherwise never stop.
  while (chain.size() < kParticleChainMax) {
    const uint8_t* block = GuestRange(address, kParticleBlockBytes);
    if (block == nullptr) break;
    // Added before its tag is examined, since the block that ends the chain is drawn too. If the
    // first address is not valid the result is empty and the caller draws nothing.
    chain.push_back(address);
    const uint32_t tag = Load32(block), next = Load32(block + 4);
    if (TagId(tag) != kTagNext || next == 0) break;
    address = next;
  }
  return chain;
}

// The draw's parameters shared by the immediate path and the deferred job.
struct BlockParams {
  float time = 0, widescreen = 1, origin_x = 0, origin_y = 0;
  float texture_width = 1, texture_height = 1;
  bool textured = false, additive = false;
  int32_t cull = -1;
  int32_t screen_width = 0, screen_height = 0;
};

void CheckUnclamped(uint8_t* image, const title::Vu1HleInput& in, const title::Vu1HleOutput& plain);

// The image of one block; with the full flag every byte, else only what a block changes.
void FillImage(uint8_t* image, const uint8_t* block, const uint8_t* table, const uint8_t* matrix,
               const BlockParams& p) {
  if (C().full.load(std::memory_order_relaxed)) {
    std::memset(image, 0, title::kVu1DataBytes);
  } else {
    // The image is reused from block to block, so what the previous run left in these two ranges
    // must go. The copies below overwrite their own ranges and need no clearing; a range that the
    // program newly writes would have to be added here.
    std::memset(image + 144, 0, 16);
    std::memset(image + 6144, 0, 11264 - 6144);
  }
  // The pieces lie back to back: matrix at 1264, the constant at 1328, two table words at 1332,
  // the time at 1340, then table data from 1344 up to 3456.
  std::memcpy(image + 1264, matrix, kMatrixBytes);
  const float half = 0.5f;
  std::memcpy(image + 1328, &half, 4);
  std::memcpy(image + 1332, table + 20, 8);
  std::memcpy(image + 1340, &p.time, 4);
  std::memcpy(image + 1344, table + 32, 16);
  // Table bytes 48 to 63 hold a tag and not data, so the copy jumps from table offset 48 to 64
  // while the image offset runs on without a gap.
  std::memcpy(image + 1360, table + 64, 48);
  std::memcpy(image + 1408, table + 112, 2048);
  if (p.widescreen != 1.0f) {
    // Each of the 64 entries is 32 bytes. Words 0, 2 and 4 are scaled in the image only, so the
    // guest's table keeps its values and repeated draws do not scale twice.
    for (uint32_t e = 0; e < 64; ++e) {
      uint8_t* w = image + 1408 + 32 * e;
      for (uint32_t i : {0u, 2u}) {
        const uint32_t word = Load32(w + 4 * i);
        const float scaled = title::BitsFloat(word) * p.widescreen;
        // WriteTable packs an unrelated byte into the low eight bits of these floats. Scaling the
        // whole word would destroy it, so the result's low byte is replaced by the original one.
        Store32(w + 4 * i, (title::FloatBits(scaled) & ~0xFFu) | (word & 0xFF));
      }
      // Word 4 carries no packed byte and is scaled as a whole float.
      const float x = LoadF32(w + 16) * p.widescreen;
      std::memcpy(w + 16, &x, 4);
    }
  }
  // Skips the block's 16-byte tag and stops before its trailer at 1056. The first 16 bytes land at
  // 4096 and the 32 records of 32 bytes follow from 4112 to 5136.
  std::memcpy(image + 4096, block + 16, 1040);
  const uint32_t words[][2] = {{48, 32}, {512, 740}, {528, 384}, {544, 464}, {560, 544}, {576, 624}};
  for (const auto& w : words) Store32(image + w[0], w[1]);
}

// The continuation the builder's mode asks for, on the image after the first pass.
bool RunContinuation(uint8_t* image, const title::Vu1HleInput& in, title::Vu1HleOutput* out) {
  static const uint16_t section = prof::Register("particle: VU emitter (RunCCont)");
  prof::SectionScope scope(section);
  Counters& c = C();
  // The full flag and mode 0 return before the tally below, so the unclamped and clamped counts
  // need not add up to the count of blocks.
  if (c.full.load(std::memory_order_relaxed)) return ZeroKick::RunCCont(in, *out);
  const int mode = UnclampedMode();
  if (mode == 0) return ZeroKick::RunCContKicks(in, image, *out);
  std::vector<uint8_t> saved;
  // Kept because the run below works on the same image. Mode 2 puts these bytes back so that the
  // clamped form starts from the same records; the range covers all 32 of them and 32 bytes more.
  if (mode == 2) saved.assign(image + 4112, image + 5168);
  bool plain = false;
  const bool ok = ZeroKick::RunCContKicksUnclamped(in, image, *out, &plain);
  // `plain` tells which form the call used: even when the unclamped form is asked for, a block can
  // end up with the clamped one and is then counted there and not compared.
  ++(plain ? c.unclamped : c.clamped);
  if (mode == 2 && plain) {
    std::memcpy(image + 4112, saved.data(), saved.size());
    CheckUnclamped(image, in, *out);
  }
  return ok;
}

// Both passes of the particle program over one block; true with the kicks in `kicks`.
bool RunBlock(const uint8_t* block, const uint8_t* table, const uint8_t* matrix, const BlockParams& p,
              std::vector<std::vector<uint8_t>>* kicks) {
  static const uint16_t section = prof::Register("particle: block image");
  prof::SectionScope scope(section);
  // One image per thread, zeroed when first used and not reallocated afterwards. FillImage depends
  // on this lifetime, because its partial clear assumes that the rest was zero or written by an
  // earlier block.
  thread_local std::vector<uint8_t> image(title::kVu1DataBytes, 0);
  FillImage(image.data(), block, table, matrix, p);
  // Counted before the program runs, so a block that is then declined is included.
  ++C().blocks;
  title::VUregs regs{};
  // VF00 is the VU's constant register (0, 0, 0, 1). The zeroed register set lacks its w of 1,
  // which must be set by hand.
  regs.VF[0].u[3] = title::FloatBits(1.0f);
  title::Vu1HleInput in;
  in.dataMemory = image.data();
  // Counted in 16-byte quadwords: 256 * 16 = 4096, the offset at which FillImage places the block.
  in.itop = in.top = 256;
  in.initialRegs = &regs;
  in.emitDataWrites = true;
  title::Vu1HleOutput first;
  {
    static const uint16_t stub = prof::Register("particle: VU stub (RunC)");
    prof::SectionScope stub_scope(stub);
    // The continuation can start only from the expected stop address with resumable registers. Any
    // other outcome declines the block, and `kicks` is left as it was, so callers must not lower
    // it after a false result.
    if (!ZeroKick::RunC(in, first) || !first.resumable || first.regs.tpc != ZeroKick::kStopC) return false;
  }
  // The first pass reports its memory writes instead of leaving them in the image. They must be
  // applied before the continuation, which reads the same image.
  title::vu1lib::ApplyDataWrites(first, image.data());
  // Points into `first`, which therefore has to outlive the second run.
  in.initialRegs = &first.regs;
  in.startPc = ZeroKick::kStopC;
  in.emitDataWrites = false;
  title::Vu1HleOutput out;
  if (!RunContinuation(image.data(), in, &out)) return false;
  *kicks = std::move(out.kicks);
  return true;
}

// Appends the triangles of the kicks in their order without clearing `v`, so callers clear it
// between blocks.
void Lower(const std::vector<std::vector<uint8_t>>& kicks, const BlockParams& p, float ox, float oy,
           float tw, float th, bool textured, std::vector<orve_draw_vertex>* v) {
  for (const std::vector<uint8_t>& kick : kicks) {
    (void)LowerPackedPacket(kick.data(), kick.size(), ox, oy, tw, th, textured, v);
  }
}

// Runs the clamped form on the restored image and compares its kicks byte for byte with the
// unclamped ones. Only statistics and notices come of it; the draw goes on with the unclamped
// output.
void CheckUnclamped(uint8_t* image, const title::Vu1HleInput& in, const title::Vu1HleOutput& plain) {
  Counters& c = C();
  title::Vu1HleOutput clamped;
  const bool ran = ZeroKick::RunCContKicks(in, image, clamped);
  const uint64_t n = ++c.compared;
  if (!ran || clamped.kicks != plain.kicks) {
    ++c.differing;
    std::vector<orve_draw_vertex> a, b;
    // Both outputs are lowered with the same neutral origin and texture size, since only their
    // difference matters. This separates differences that reach the triangles from those in bytes
    // that do not.
    const BlockParams none;
    Lower(clamped.kicks, none, 0, 0, 1, 1, true, &a);
    Lower(plain.kicks, none, 0, 0, 1, 1, true, &b);
    if (a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) != 0) {
      ++c.triangle_differences;
    }
    if (c.compare_logged.fetch_add(1) < 4) {
      uint32_t kick = 0, byte = 0, x = 0, y = 0;
      // Finds the first differing 32-bit word. When the outputs differ only in length, the loop
      // runs out with x equal to y, and `kick` is then the number of kicks both have.
      for (; kick < clamped.kicks.size() && kick < plain.kicks.size(); ++kick) {
        const auto& ka = clamped.kicks[kick];
        const auto& kb = plain.kicks[kick];
        for (byte = 0; byte + 4 <= ka.size() && byte + 4 <= kb.size(); byte += 4) {
          x = Load32(ka.data() + byte), y = Load32(kb.data() + byte);
          if (x != y) break;
        }
        if (x != y) break;
      }
      orvo::notice::Printf(
          "[qr.gfx] particle emitter check: block %llu differs (clamped form %s, %u kicks; "
          "unclamped %u kicks; first difference in kick %u at byte %u: %08x clamped, %08x "
          "unclamped)\n",
          (unsigned long long)n, ran ? "ran" : "declined", unsigned(clamped.kicks.size()),
          unsigned(plain.kicks.size()), kick, byte, x, y);
    }
  }
  // `n` is this call's own value from the atomic increment, so a multiple of 1024 is reported by
  // exactly one thread.
  if (n % 1024 == 0) {
    orvo::notice::Printf(
        "[qr.gfx] particle emitter check: %llu blocks run both ways, %llu differing (%llu in the "
        "triangles they draw)\n",
        (unsigned long long)n, (unsigned long long)c.differing.load(),
        (unsigned long long)c.triangle_differences.load());
  }
}

// The alpha below or at which a particle triangle draws nothing, -1 for none.
int32_t CullThreshold(const orve_draw_state& s) {
  // A threshold makes sense only while the alpha test is on and a failing pixel writes nothing,
  // which is what alpha_fail 0 stands for.
  if (!CullOn() || s.alpha_test == 0 || s.alpha_fail != 0) return -1;
  if (s.texture == -16 || (s.texture != 0 && s.texture_alpha != 0 && s.texture_function != 0)) return -1;
  switch (s.alpha_method) {
    case 4:  // equal
    case 5:  // greater or equal
      // The highest alpha that fails from below: a reference of 1 gives 0. A reference of 0 gives
      // -1, which means no culling and is right, as no alpha lies below 0. For "equal", the alphas
      // above the reference fail too but are not covered by a single lower bound.
      return int32_t(s.alpha_ref) - 1;
    case 0:  // never
      return 255;
    case 6:  // greater
      return s.alpha_ref;
    // The remaining methods either pass low alphas or cannot be described by one lower bound, so
    // nothing is culled.
    default:
      return -1;
  }
}

float WidescreenFactor() {
  const float aspect = display::WidescreenAspect();
  const uint8_t* on = GuestRange(guest::kWidescreenOn, 1);
  // Horizontal scale relative to 16:9: an aspect of 2.3333 gives about 0.762, and 16:9 itself
  // gives about 1. The factor is 1 when the aspect is not positive or the guest's flag is zero or
  // out of range.
  return aspect > 0 && on != nullptr && *on != 0 ? 1.7777778f / aspect : 1.0f;
}

// The summary counters are not written by jobs. Exchanging with zero takes the jobs' tallies in
// one step, so an addition made meanwhile is kept for the next draw.
void MoveJobCounters() {
  SummaryCounters& s = State().counters;
  s.particle_triangles += C().job_triangles.exchange(0);
  s.particles_refused += C().job_declined.exchange(0);
}

struct Box {
  // Inverted limits let the first vertex set all four sides. An empty list keeps them, which shows
  // in the log as a box from 1e30 to -1e30.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  float rgba[4] = {};
};
Box BoxOf(const std::vector<orve_draw_vertex>& v) {
  Box b;
  for (const orve_draw_vertex& p : v) {
    b.x0 = std::fmin(b.x0, p.x), b.y0 = std::fmin(b.y0, p.y);
    b.x1 = std::fmax(b.x1, p.x), b.y1 = std::fmax(b.y1, p.y);
  }
  if (!v.empty()) {
    // The colour is that of the first vertex alone, not an average.
    for (int i = 0; i < 4; ++i) b.rgba[i] = float((v[0].colour >> (8 * i)) & 0xFF);
  }
  return b;
}

void LogBlock(uint32_t address, uint32_t row, const MaterialView& view, const orve_draw_state& s,
              const BlockParams& p, const uint8_t* block, const uint8_t* table, const uint8_t* matrix,
              const std::vector<orve_draw_vertex>& v, size_t kicks) {
  const Box b = BoxOf(v);
  const std::string picture = std::to_string(TheScene().presents + 1);
  const uint32_t shader = view.shader != nullptr && view.material != nullptr ? Load32(view.material + 16) : 0;
  orvo::notice::Printf(
      "[qr.gfx.diag] present %s particles block %#x bucket %u shader %#x tex %u (%gx%g) blend "
      "%d(%u %u %u %u) tris %zu box (%.0f %.0f)-(%.0f %.0f) rgba (%.0f %.0f %.0f %.0f) kicks %zu\n",
      picture.c_str(), address, row, shader, unsigned(s.texture), p.texture_width, p.texture_height,
      s.blend, s.blend_a, s.blend_b, s.blend_c, s.blend_d, v.size() / 3, b.x0, b.y0, b.x1, b.y1,
      b.rgba[0], b.rgba[1], b.rgba[2], b.rgba[3], kicks);
  static const bool more = orvo::env::IsSet("QR_GFX_DIAG_PARTICLES");
  if (!more) return;
  for (int r = 0; r < 4; ++r) {
    const uint8_t* m = matrix + 16 * r;
    orvo::notice::Printf("[qr.gfx.diag]   matrix row %d (%g %g %g %g)\n", r, LoadF32(m), LoadF32(m + 4),
                         LoadF32(m + 8), LoadF32(m + 12));
  }
  orvo::notice::Printf("[qr.gfx.diag]   time %g nearClip %g gravity %g\n", p.time, LoadF32(table + 16),
                       LoadF32(table + 20));
  for (uint32_t i = 0; i < 32; ++i) {
    // Records begin after two 16-byte headers; record 31 starts at 1024 and ends at 1056, where
    // the trailer begins.
    const uint8_t* rec = block + 32 + 32 * i;
    bool empty = true;
    for (int k = 0; k < 32; ++k) empty = empty && rec[k] == 0;
    if (empty) continue;
    uint32_t w[8];
    std::memcpy(w, rec, 32);
    orvo::notice::Printf(
        "[qr.gfx.diag]   record %u: (%g %g %g %g | %g %g %g %g) hex (%08x %08x %08x %08x | %08x "
        "%08x %08x %08x)\n",
        i, LoadF32(rec), LoadF32(rec + 4), LoadF32(rec + 8), LoadF32(rec + 12), LoadF32(rec + 16), LoadF32(rec + 20),
        LoadF32(rec + 24), LoadF32(rec + 28), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  }
  // Written as t + 2 < size so that an empty list or a partial last triangle is not read past its
  // end.
  for (size_t t = 0; t + 2 < v.size(); t += 3) {
    orvo::notice::Printf(
        "[qr.gfx.diag]   tri (%.1f %.1f %.3g) (%.1f %.1f %.3g) (%.1f %.1f %.3g) rgba (%u %u %u %u)\n",
        v[t].x, v[t].y, v[t].z, v[t + 1].x, v[t + 1].y, v[t + 1].z, v[t + 2].x, v[t + 2].y,
        v[t + 2].z, v[t].colour & 0xFF, (v[t].colour >> 8) & 0xFF, (v[t].colour >> 16) & 0xFF,
        v[t].colour >> 24);
  }
}

void Declined(uint32_t address) {
  ++State().counters.particles_refused;
  Counters& c = C();
  // Only the notice is limited to four; the summary counter above keeps counting.
  if (c.declined_logged < 4) {
    ++c.declined_logged;
    orvo::notice::Printf("[qr.gfx] particle block %#x: the program declined\n", address);
  }
}

// Records one draw per block that still has vertices after filtering. A declined block ends the
// chain, while draws of earlier blocks stay. The static buffers save allocations and tie this
// function to a single thread.
void DrawNow(const std::vector<uint32_t>& chain, uint8_t* table, const uint8_t* matrix, uint32_t row,
             const MaterialView& view, const orve_draw_state& state, const BlockParams& p) {
  static std::vector<std::vector<uint8_t>> kicks;
  static std::vector<orve_draw_vertex> vertices;
  SummaryCounters& s = State().counters;
  for (uint32_t address : chain) {
    const uint8_t* block = GuestRange(address, kParticleBlockBytes);
    if (block == nullptr) break;
    if (!RunBlock(block, table, matrix, p, &kicks)) {
      Declined(address);
      break;
    }
    vertices.clear();
    Lower(kicks, p, p.origin_x, p.origin_y, p.texture_width, p.texture_height, p.textured, &vertices);
    FilterBlock(&vertices, p.cull, p.additive, p.screen_width, p.screen_height);
    if (!vertices.empty()) {
      Buckets& rows = State().rows;
      Draw& d = rows.OpenDraw(row, state, false);
      d.particle = 1;
      d.vertices.insert(d.vertices.end(), vertices.begin(), vertices.end());
      rows.CloseDraw(row);
      s.particle_triangles += vertices.size() / 3;
    }
    ++s.particle_blocks;
    if (Diag::Logging()) LogBlock(address, row, view, state, p, block, table, matrix, vertices, kicks.size());
  }
}

// The job of a deferred chain: the build's input holds the table, the matrix and the blocks.
void BuildChain(DeferredBuild* build, const BlockParams& p) {
  static const uint16_t section = prof::Register("particle build");
  prof::SectionScope scope(section);
  thread_local std::vector<uint8_t> table;
  thread_local std::vector<std::vector<uint8_t>> kicks;
  thread_local std::vector<orve_draw_vertex> vertices;
  const std::vector<uint8_t>& input = build->input;
  table.assign(input.begin(), input.begin() + kParticleTableBytes);
  const uint8_t* matrix = input.data() + kParticleTableBytes;
  // Inverse of the size set in DrawDeferred: three blocks make 2176 + 64 + 3 * 1072 = 5456 bytes,
  // and (5456 - 2240) / 1072 is 3 again.
  const size_t blocks = (input.size() - kParticleTableBytes - kMatrixBytes) / kParticleBlockBytes;
  for (size_t i = 0; i < blocks; ++i) {
    const uint8_t* block = matrix + kMatrixBytes + i * kParticleBlockBytes;
    if (!RunBlock(block, table.data(), matrix, p, &kicks)) {
      ++C().job_declined;
      break;
    }
    static const uint16_t lower = prof::Register("particle: lower packets");
    prof::SectionScope lower_scope(lower);
    vertices.clear();
    Lower(kicks, p, p.origin_x, p.origin_y, p.texture_width, p.texture_height, p.textured, &vertices);
    FilterBlock(&vertices, p.cull, p.additive, p.screen_width, p.screen_height);
    // Rounds down to whole triangles, so 8 vertices become 6; otherwise a leftover vertex would
    // shift the triangles of the next block in the shared list.
    const size_t whole = vertices.size() / 3 * 3;
    if (whole < 3) continue;
    build->vertices.insert(build->vertices.end(), vertices.begin(), vertices.begin() + whole);
    // One length per block keeps the blocks apart within the joined vertex list; blocks without a
    // triangle get no entry.
    build->runs.push_back(uint32_t(whole));
    C().job_triangles += whole / 3;
  }
}

void DrawDeferred(const std::vector<uint32_t>& chain, const uint8_t* table, const uint8_t* matrix,
                  uint32_t row, const orve_draw_state& state, const BlockParams& p) {
  DeferredBuild& build = ReserveDeferred(row, state);
  build.particle = 1;
  // Everything the job needs is copied now, because the game may rewrite its blocks, table and
  // matrix before a worker gets to them.
  build.input.resize(kParticleTableBytes + kMatrixBytes + chain.size() * kParticleBlockBytes);
  std::memcpy(build.input.data(), table, kParticleTableBytes);
  std::memcpy(build.input.data() + kParticleTableBytes, matrix, kMatrixBytes);
  uint8_t* to = build.input.data() + kParticleTableBytes + kMatrixBytes;
  for (uint32_t address : chain) {
    // The range is not tested again: ChainOf checked the same addresses and sizes just before, on
    // the same thread.
    std::memcpy(to, GuestRange(address, kParticleBlockBytes), kParticleBlockBytes);
    to += kParticleBlockBytes;
  }
  // Counts the whole chain up front, whereas DrawNow stops counting at a declined block.
  State().counters.particle_blocks += chain.size();
  DeferredBuild* target = &build;
  // The settings are captured by value, but the build by pointer, so it must stay in place until
  // the job has ended.
  PostBuild(build, [target, p] { BuildChain(target, p); });
}

bool Deferred() {
  Counters& c = C();
  if (c.diag_present < 0) c.diag_present = orvo::env::IsSet("QR_GFX_DIAG_PRESENT") ? 1 : 0;
  // Diagnostics come before the test setting: LogBlock is called only from DrawNow, so a deferred
  // chain would leave no block lines.
  if (c.diag_present == 1) return false;
  return c.deferral >= 0 ? c.deferral == 1 : DeferringBuilds();
}

void DrawChainAt(uint32_t first, uint32_t table_address, uint32_t matrix_address, uint32_t material,
                 float time) {
  Counters& c = C();
  if (c.no_draw < 0) c.no_draw = EnvFlag("QR_GFX_NO_DRAW") ? 1 : 0;
  if (c.no_draw == 1) return;
  uint8_t* table = GuestRange(table_address, kParticleTableBytes);
  const uint8_t* matrix = GuestRange(matrix_address, kMatrixBytes);
  if (table == nullptr || matrix == nullptr || !EnsureDevice()) return;
  const float half = 0.5f;
  // Written into the guest's own table, before DrawDeferred copies it. This happens even if the
  // chain then turns out to be empty.
  std::memcpy(table + 16, &half, 4);
  std::memcpy(table + 28, &time, 4);
  MaterialView view;
  if (Materials* m = FrontMaterials()) view = m->ReadMaterial(material);
  const orve_draw_state state = StateOf(view);
  const uint32_t row = view.shader != nullptr ? view.row : kOverflowRow;
  BlockParams p;
  p.time = time;
  p.textured = state.texture != 0 && view.texture != nullptr;
  if (p.textured) {
    // The field is the base-2 logarithm of the width, so 6 gives 64. The mask keeps the shift
    // below 32, beyond which it would be undefined.
    p.texture_width = float(1u << (Load16(view.texture + 16) & 31));
    p.texture_height = float(1u << (Load16(view.texture + 18) & 31));
  }
  p.widescreen = WidescreenFactor();
  p.origin_x = GsOriginX();
  p.origin_y = GsOriginY();
  p.cull = CullThreshold(state);
  p.additive = AdditiveParticleState(state);
  p.screen_width = int32_t(ScreenW());
  p.screen_height = int32_t(ScreenH());
  // Done before the chain is examined, so finished jobs are tallied even by a draw that has no
  // valid block.
  MoveJobCounters();
  const std::vector<uint32_t> chain = ChainOf(first);
  if (chain.empty()) return;
  if (Deferred()) return DrawDeferred(chain, table, matrix, row, state, p);
  DrawNow(chain, table, matrix, row, view, state, p);
}

// Spreads the look's first words over table words 16 to 23 as (1, 2, 3, 2) and (1, 4, 3, 4), then
// fills 64 entries. Look entries take 28 bytes from offset 72, ending at 1864; table entries take
// 32 from offset 112, ending at 2160, with their last 8 bytes left untouched.
void WriteTable(uint8_t* t, const uint8_t* look) {
  const auto look_word = [look](uint32_t i) { return Load32(look + 4 * i); };
  const auto put = [t](uint32_t i, uint32_t v) { Store32(t + 4 * i, v); };
  put(5, look_word(0));
  put(16, look_word(1)), put(20, look_word(1));
  put(17, look_word(2)), put(19, look_word(2));
  put(18, look_word(3)), put(22, look_word(3));
  put(21, look_word(4)), put(23, look_word(4));
  for (uint32_t j = 0; j < 64; ++j) {
    const uint8_t* entry = look + 72 + 28 * j;
    std::memmove(t + 4 * (28 + 8 * j), entry, 24);  // a guest table may overlap its look
    // Overwrites the low byte of the entry's first four words, so it must follow the move above.
    // FillImage preserves these bytes when it scales.
    for (uint32_t k = 0; k < 4; ++k) t[4 * (28 + 8 * j + k)] = entry[24 + k];
  }
  // A non-zero byte 20 makes the look supply words 16 to 27 itself. This has to come after the
  // puts, whose words 16 to 23 it replaces.
  if (look[20] != 0) {
    std::memmove(t + 4 * 16, look + 4 * 6, 48);
  } else {
    std::memset(t + 4 * 24, 0, 16);
  }
}

}  // namespace

void SetParticleFull(bool on) { C().full = on; }

std::string ParticleCensusLine(double presents) {
  Counters& c = C();
  // The three counters are cleared even when the test below then returns an empty line. The
  // comparison counters are not touched.
  const uint64_t blocks = c.blocks.exchange(0), unclamped = c.unclamped.exchange(0);
  const uint64_t clamped = c.clamped.exchange(0);
  if (!(presents > 0)) return {};
  char line[256];
  std::snprintf(line, sizeof line,
                "[qr.gfx.lusk] particle builds per present: blocks %.1f by the emitter's form: "
                "unclamped %.1f, clamped %.1f (QR_GFX_PARTICLE_UNCLAMPED %d)\n",
                double(blocks) / presents, double(unclamped) / presents, double(clamped) / presents,
                UnclampedMode());
  return line;
}

namespace testing {
void ResetParticleBlocks() {
  Counters& c = C();
  c.full = false;
  for (std::atomic<uint64_t>* a : {&c.blocks, &c.unclamped, &c.clamped, &c.compared, &c.differing,
                                   &c.triangle_differences, &c.compare_logged, &c.job_triangles,
                                   &c.job_declined}) {
    *a = 0;
  }
  c.declined_logged = 0;
  c.distortion_said = false;
  // Back to unread, so the next use takes the environment's value again.
  c.unclamped_mode = Counters::kUnread;
  c.diag_present = c.no_draw = -1;
  c.deferral = -1;
}
void SetParticleDeferral(int mode) { C().deferral = mode; }
uint64_t ParticleBlocksUnclamped() { return C().unclamped.load(); }
uint64_t ParticleBlocksClamped() { return C().clamped.load(); }
uint64_t ParticleBlocksCompared() { return C().compared.load(); }
uint64_t ParticleBlocksDiffering() { return C().differing.load(); }
}  // namespace testing

}  // namespace qr::gfx

namespace qr {

using orvo::bytes::Store32;
using orvo::bytes::Store64;

void orve_graphics_init_particle_graphics() {}

void orve_graphics_init_particle_block(u32 block, u32 small) {
  const bool is_small = small != 0;
  uint8_t* b = GuestRange(block, is_small ? gfx::kSmallParticleBlockBytes : gfx::kParticleBlockBytes);
  if (b == nullptr) return;
  // The low half is the count of quadwords after the tag: 0x42 is 66, and 16 + 66 * 16 = 1072;
  // 0x1A is 26, giving 432. The id is 6, so a new block ends its chain until it is linked.
  Store32(b, is_small ? 0x6000001Au : 0x60000042u);
  Store32(b + 4, 0);
  Store32(b + 8, 0);
  // The second byte counts quadwords of payload: 0x41 is 65, or the 1040 bytes that FillImage
  // copies; 0x19 is 25, or 400 bytes. Added to the 16-byte tag this gives the trailer offsets 1056
  // and 416.
  Store32(b + 12, is_small ? 0x6C198000u : 0x6C418000u);
  Store64(b + 16, is_small ? 0xD002400000008006ull : 0x9002400000008008ull);
  Store64(b + 24, is_small ? 0x5252152152512ull : 0x535353513ull);
  uint8_t* trailer = b + (is_small ? 416 : 1056);
  std::memset(trailer, 0, 16);
  Store32(is_small ? b + 428 : b + 1056, 0x17000000u);
}

void orve_graphics_end_particle_block(u32 block) {
  // Only the 8 bytes being changed must be valid, so this serves both block sizes.
  if (uint8_t* b = GuestRange(block, 8)) gfx::SetTag(b, gfx::kTagReturn, 0);
}

void orve_graphics_chain_particle_blocks(u32 list, u32 count) {
  if (count < 1 || count > gfx::kParticleChainMax + 1) return;
  const uint8_t* l = GuestRange(list, uint64_t(count) * 4);
  if (l == nullptr) return;
  const auto at = [l](u32 i) { return orvo::bytes::Load32(l + 4 * i); };
  if (uint8_t* last = GuestRange(at(count - 1), 8)) gfx::SetTag(last, gfx::kTagReturn, 0);
  // Runs from the last but one down to the first; a count of 1 skips the loop. A block listed
  // twice keeps the link of its earliest place: A, B, A links A to B and B to A, a loop that only
  // ChainOf's cap ends.
  for (u32 i = count - 1; i-- > 0;) {
    if (uint8_t* b = GuestRange(at(i), 8)) gfx::SetTag(b, gfx::kTagNext, at(i + 1));
  }
}

void orve_graphics_init_particle_render_table(u32 table) {
  uint8_t* t = GuestRange(table, gfx::kParticleTableBytes);
  if (t == nullptr) return;
  // The low halves count quadwords again: 2 leads from offset 0 to the tag at 48, and 0x84 (132)
  // from there to the end at 2176. The unpack addresses 0x53 and 0x55 times 16 are 1328 and 1360,
  // the image offsets FillImage uses.
  Store64(t, 0x10000002ull);
  Store64(t + 8, 0x6C02005311000000ull);
  Store64(t + 48, 0x60000084ull);
  Store64(t + 56, 0x6C83005511000000ull);
  Store64(t + 2160, 0x10000000ull);
  Store64(t + 2168, 0);
}

void orve_graphics_write_particle_render_table(u32 table, u32 look) {
  uint8_t* t = GuestRange(table, gfx::kParticleTableBytes);
  const uint8_t* l = GuestRange(look, gfx::kParticleLookBytes);
  if (t != nullptr && l != nullptr) gfx::WriteTable(t, l);
}

void orve_graphics_draw_particle_block(u32 first, u32 table, u32 matrix, u32 material, f32 time) {
  gfx::DrawChainAt(first, table, matrix, material, time);
}

void orve_graphics_draw_distortion_block(u32, u32, u32, u32, f32, f32, f32) {
  if (gfx::C().distortion_said) return;
  gfx::C().distortion_said = true;
  orvo::notice::Printf(
      "[qr.gfx] %s\n",
      "DrawDistortionBlock: the distorting hexagons (the frame as their texture) are not drawn yet");
}

}  // namespace qr
