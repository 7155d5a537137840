/*
 * Ages the game's decals one at a time and turns its chains of decal blocks into triangles.
 * Loading a view and a type fills one float image held in S(); an ageing reads that image together
 * with a decal's place and frame and writes a look record back to guest memory. Drawing does not
 * use that image: it walks the four chains in the decal data, runs each block through a two-pass
 * VU1 program and appends the lowered packets to the rows of State(). Until a view is loaded,
 * ageing only passes the place through. Some env switches add logs and a timing replay.
 */
#include "hle/gfx/decals.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/decal_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/vu1/zero_kick.h"
#include "game/guest_map.h"
#include "hle/diag/prof.h"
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
using orvo::bytes::Store16;
using orvo::bytes::Store32;
using title::DecalMath;

constexpr uint32_t kNextBlock = 12;
// Byte offsets into the decal data record. Materials and chain heads are four words each, one per
// key, so the heads at 58116 end at 58132, where the drawn word starts.
constexpr uint32_t kMaterials = 56844, kConstants = 56864, kConstantCount = 57904;
constexpr uint32_t kHeads = 58116, kDrawnWord = 58132, kDrawWanted = 58136;
constexpr uint32_t kMatrixInRenderer = 192;
constexpr int kBenchRepetitions = 50;

struct BenchCase {
  DecalMath::Decal decal;
};

// One instance for the process, without a lock. The image by quadword: 0 to 3 hold the far planes,
// 4 to 7 the view plane, 8 to 11 the second matrix, and from 16 on the type's entries of 8
// quadwords each. Write it through WriteImage only, or `nonfinite` stops matching its contents.
struct DecalState {
  float image[DecalMath::kImageQuadwords * 4] = {};
  bool view_loaded = false;
  uint32_t mode = DecalMath::kPlainMode;
  int64_t nonfinite = 0;  // words of the image whose exponent bits are all ones
  uint64_t unclamped = 0;
  uint32_t declined_logged = 0, views_logged = 0, ageings_logged = 0;
  // The ageing bench: the ageings of one picture with a copy of the image, replayed once.
  bool bench_read = false, bench_done = false;
  int64_t bench_picture = -1;
  std::vector<BenchCase> bench_cases;
  std::vector<float> bench_image;
  uint32_t bench_mode = DecalMath::kPlainMode;
};

DecalState& S() {
  static DecalState state;
  return state;
}

// The shift drops the 23 mantissa bits and the mask drops the sign: 0x7F800000 gives 0xFF and
// counts, while 0x3F800000 (1.0) gives 0x7F and does not.
bool NonFinite(uint32_t word) { return ((word >> 23) & 0xFF) == 0xFF; }

// Writes `count` floats into the image from word `first`, keeping the non-finite count.
void WriteImage(uint32_t first, const void* words, uint32_t count) {
  // There is no bounds check here: first + count must stay within the image's kImageQuadwords * 4
  // floats.
  DecalState& s = S();
  const uint8_t* src = static_cast<const uint8_t*>(words);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t old_word, new_word;
    std::memcpy(&old_word, &s.image[first + i], 4);
    std::memcpy(&new_word, src + 4 * i, 4);
    // The count moves by the difference, so the image is never rescanned: a NaN replaced by 1.0
    // adds 0 - 1 = -1. The old word has to be read before the store below.
    s.nonfinite += int64_t(NonFinite(new_word)) - int64_t(NonFinite(old_word));
    std::memcpy(&s.image[first + i], &new_word, 4);
  }
}

bool DiagOn() {
  static const bool on = orvo::env::IsSet("QR_DECAL_DIAG");
  return on;
}

// Counts from 1: before the first present the number is 1, so a bench picture of 0 can never
// match.
uint64_t PictureNumber() { return TheScene().presents + 1; }

void LogView(const uint8_t* m, uint32_t address, const uint8_t* far, const uint8_t* view) {
  const float* img = S().image;
  orvo::notice::Printf(
      "[qr.gfx.diag] decal view: chunk rows (%.2f %.2f %.2f %.2f) (%.2f %.2f %.2f %.2f) (%.2f %.2f "
      "%.2f %.2f) (%.2f %.2f %.2f %.2f) from %#x\n",
      LoadF32(m), LoadF32(m + 4), LoadF32(m + 8), LoadF32(m + 12), LoadF32(m + 16), LoadF32(m + 20), LoadF32(m + 24),
      LoadF32(m + 28), LoadF32(m + 32), LoadF32(m + 36), LoadF32(m + 40), LoadF32(m + 44), LoadF32(m + 48), LoadF32(m + 52),
      LoadF32(m + 56), LoadF32(m + 60), address);
  for (int i = 0; i < 6; ++i) {
    const uint8_t* f = far + 16 * i;
    orvo::notice::Printf(
        "[qr.gfx.diag]   far plane %d (%.3f %.3f %.3f %.2f) view plane (%.3f %.3f %.3f %.2f)\n", i,
        LoadF32(f), LoadF32(f + 4), LoadF32(f + 8), LoadF32(f + 12), LoadF32(view), LoadF32(view + 4), LoadF32(view + 8),
        LoadF32(view + 12));
  }
  for (int q = 0; q < 4; ++q) {
    const float* a = img + 4 * q;
    const float* b = img + 4 * (q + 4);
    orvo::notice::Printf(
        "[qr.gfx.diag]   qw%d (%.3f %.3f %.3f %.3f) qw%d (%.3f %.3f %.3f %.3f)\n", q, a[0], a[1],
        a[2], a[3], q + 4, b[0], b[1], b[2], b[3]);
  }
}

// The bench picture (QR_GAMECPU2_BENCH_DECALS, else QR_GAMECPU2_BENCH); -1 without one.
int64_t BenchPicture() {
  for (const char* name : {"QR_GAMECPU2_BENCH_DECALS", "QR_GAMECPU2_BENCH"}) {
    if (!orvo::env::IsSet(name)) continue;
    const long v = std::atol(orvo::env::Text(name)->c_str());
    // Text that is no number, zero and negative values all become 0. That still ends the search,
    // so a bad value in the first variable hides the second one.
    return v < 1 ? 0 : v;
  }
  return -1;
}

double ReplayMicroseconds(const DecalState& s, bool fast) {
  const auto start = std::chrono::steady_clock::now();
  // The volatile sink uses each result, which keeps the compiler from dropping the timed calls.
  volatile int32_t sink = 0;
  for (int r = 0; r < kBenchRepetitions; ++r) {
    for (const BenchCase& c : s.bench_cases) {
      sink = sink + DecalMath::Age(s.bench_image.data(), s.bench_mode, c.decal, fast, nullptr).w1[0];
    }
  }
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const size_t n = s.bench_cases.size() * kBenchRepetitions;
  return n > 0 ? us / double(n) : 0.0;
}

// Collects the bench picture's ageings; at the first ageing after it, replays them.
void BenchStep(const DecalMath::Decal& decal, bool unclamped_allowed) {
  // AgeDecal calls this after every ageing done with a view. The switch is read at the first such
  // call and then held in the state.
  DecalState& s = S();
  if (!s.bench_read) {
    s.bench_read = true;
    s.bench_picture = BenchPicture();
  }
  if (s.bench_picture < 0 || s.bench_done) return;
  const uint64_t picture = PictureNumber();
  if (picture == uint64_t(s.bench_picture)) {
    // The first ageing of the picture freezes the image and mode. Later cases of that picture are
    // replayed against this copy, even if a new view or type was loaded between them.
    if (s.bench_cases.empty()) {
      s.bench_image.assign(s.image, s.image + DecalMath::kImageQuadwords * 4);
      s.bench_mode = s.mode;
    }
    s.bench_cases.push_back({decal});
    return;
  }
  // Once the picture has passed without a single ageing there is nothing to replay, and the bench
  // stays idle.
  if (picture < uint64_t(s.bench_picture) || s.bench_cases.empty()) return;
  s.bench_done = true;
  const double clamped = ReplayMicroseconds(s, false), plain = ReplayMicroseconds(s, true);
  bool taken = false;
  // One more run with the caller's real permission, only to learn whether the unclamped form would
  // be taken. The timing above asks for both forms regardless of it.
  DecalMath::Age(s.bench_image.data(), s.bench_mode, s.bench_cases[0].decal, unclamped_allowed, &taken);
  orvo::notice::Printf(
      "[qr.gfx.bench] present %ld: %u decal ageings, %d repetitions: the clamped form %.2f us an "
      "ageing, the unclamped form %.2f us (taken: %s) (%u)\n",
      long(s.bench_picture), unsigned(s.bench_cases.size()), kBenchRepetitions, clamped, plain,
      taken ? "yes" : "no -- the image or the FP mode does not allow it", s.bench_mode);
}

// Packs the four result vectors into the 36-byte look: 16 bytes of floats, 4 bytes of colour at
// 16, then four halfwords at 20 and four at 28. The integers are cut to their low bits, not
// saturated: 300 in w1 is stored as 44.
void WriteLook(uint8_t* look, const DecalMath::AgeResult& r) {
  std::memcpy(look, r.w0, 16);
  for (int i = 0; i < 4; ++i) look[16 + i] = uint8_t(r.w1[i]);
  for (int i = 0; i < 4; ++i) Store16(look + 20 + 2 * i, uint16_t(r.w2[i]));
  for (int i = 0; i < 4; ++i) Store16(look + 28 + 2 * i, uint16_t(r.w3[i]));
}

void LogAgeing(const DecalMath::Decal& d, int32_t variant, const uint8_t* look) {
  orvo::notice::Printf(
      "[qr.gfx.diag] present %llu decal aged: place (%.2f %.2f %.2f life %.3f) frame (%d %d %d | "
      "%d %d %d) variant %d prog %#x -> place (%.2f %.2f %.2f) colour (%u %u %u %u) sizes (%d %d "
      "%d w %d) more (%d %d %d)\n",
      (unsigned long long)PictureNumber(), d.place[0], d.place[1], d.place[2], d.place[3],
      d.axis1[0], d.axis1[1], d.axis1[2], d.axis2[0], d.axis2[1], d.axis2[2], variant, d.program,
      LoadF32(look), LoadF32(look + 4), LoadF32(look + 8), look[16], look[17], look[18], look[19],
      int16_t(Load16(look + 20)), int16_t(Load16(look + 22)), int16_t(Load16(look + 24)),
      int16_t(Load16(look + 26)), int16_t(Load16(look + 28)), int16_t(Load16(look + 30)),
      int16_t(Load16(look + 32)));
}

// The first 64 ageings are logged when diagnostics are on. After that, logging needs
// QR_DECAL_DIAG_FROM and a picture number that has reached it; the default of -1 keeps it quiet.
// Each call in the first phase uses up one of the 64, so call it once per ageing.
bool AgeingLogged() {
  DecalState& s = S();
  if (!DiagOn()) return false;
  static const int64_t from = orvo::env::Integer("QR_DECAL_DIAG_FROM", -1);
  if (s.ageings_logged < 64) {
    ++s.ageings_logged;
    return true;
  }
  return from >= 0 && PictureNumber() >= uint64_t(from);
}

// The per-thread VU1 image of one block: renderer matrix, constants, centres, widened extents
// and colours, dispatch and buffers.
void FillBlockImage(uint8_t* image, const uint8_t* block, const uint8_t* matrix, const uint8_t* data) {
  // The buffer is reused from block to block, so it is wiped first; the program's writes from the
  // last block would otherwise still be there.
  std::memset(image, 0, title::kVu1DataBytes);
  std::memcpy(image + 1264, matrix, 64);
  int32_t n = int32_t(Load32(data + kConstantCount));
  // Bounds a count that comes from guest memory. At 16 entries the copy below is 16 * 32 + 48 =
  // 560 bytes and ends at image byte 1888, well before the block's data at 4096. With a count of 0
  // the 48 bytes are still copied.
  n = n < 0 ? 0 : n > 16 ? 16 : n;
  std::memcpy(image + 1328, data + kConstants, size_t(n) * 32 + 48);
  std::memcpy(image + 4096, block + 576, 512);
  for (uint32_t i = 0; i < 256; ++i) {
    // Sign-extends each halfword to a full word: 0xFFFE becomes 0xFFFFFFFE. The 256 words fill
    // bytes 4608 to 5631, and the 128 widened bytes follow directly at 5632.
    Store32(image + 4608 + 4 * i, uint32_t(int32_t(int16_t(Load16(block + 1104 + 2 * i)))));
  }
  for (uint32_t i = 0; i < 128; ++i) {
    Store32(image + 5632 + 4 * i, uint32_t(int32_t(int8_t(block[1632 + i]))));
  }
  const uint32_t words[][2] = {{48, 32}, {512, 740}, {528, 384}, {544, 488}, {560, 592}, {576, 696}};
  for (const auto& w : words) Store32(image + w[0], w[1]);
}

// Both passes of the decal program over one block; true with the kicks in `out`.
bool RunBlock(const uint8_t* block, const uint8_t* matrix, const uint8_t* data, title::Vu1HleOutput* out) {
  static const uint16_t section = prof::Register("decal RunBlock (VU1 class-A program)");
  prof::SectionScope scope(section);
  thread_local std::vector<uint8_t> image(title::kVu1DataBytes);
  FillBlockImage(image.data(), block, matrix, data);
  title::VUregs regs{};
  // VF0 reads as (0, 0, 0, 1) on the VU. The zeroed register set lacks the 1, so it is put in by
  // hand.
  regs.VF[0].u[3] = title::FloatBits(1.0f);
  title::Vu1HleInput in;
  in.dataMemory = image.data();
  // Counted in quadwords: 256 * 16 = 4096, the byte offset at which FillBlockImage places the
  // block's arrays.
  in.itop = in.top = 256;
  in.initialRegs = &regs;
  in.emitDataWrites = true;
  title::Vu1HleOutput first;
  // The second pass can only go on from a first pass that stopped, resumable, at kStopA. Any other
  // ending declines the block and leaves `out` untouched.
  if (!title::ZeroKick::RunA(in, first) || !first.resumable || first.regs.tpc != title::ZeroKick::kStopA) {
    return false;
  }
  // The first pass reports its memory writes as a list. They must be in the image before the
  // second pass, which starts from that memory and from the registers in `first`; `first`
  // therefore has to outlive the second call.
  title::vu1lib::ApplyDataWrites(first, image.data());
  in.initialRegs = &first.regs;
  in.startPc = title::ZeroKick::kStopA;
  in.emitDataWrites = false;
  return title::ZeroKick::RunAContKicks(in, image.data(), *out);
}

struct KeyDraw {
  uint32_t row = 24;
  orve_draw_state state{};
  float width = 1, height = 1;
  bool textured = false;
  uint32_t shader = 0;  // the pass's shader record, for the diagnostic line
};

// Resolves a guest material to a row, a draw state and a texture size. An untextured material
// keeps the size of 1 by 1.
KeyDraw KeyDrawOf(uint32_t material) {
  KeyDraw k;
  MaterialView view;
  if (Materials* m = FrontMaterials()) view = m->ReadMaterial(material);
  k.state = StateOf(view);
  static const bool no_depth = orvo::env::IsSet("QR_DECAL_NO_DEPTH");
  if (no_depth) k.state.depth_test = 1;
  k.row = view.row;
  if (view.shader != nullptr && view.material != nullptr) k.shader = Load32(view.material + 16);
  k.textured = k.state.texture != 0 && view.texture != nullptr;
  if (k.textured) {
    // The record holds the size as a power of two: 7 gives 1 << 7 = 128 texels. The mask keeps the
    // shift below 32, where it is defined.
    k.width = float(1u << (Load16(view.texture + 16) & 31));
    k.height = float(1u << (Load16(view.texture + 18) & 31));
  }
  return k;
}

void LogBlock(uint32_t key, uint32_t address, const KeyDraw& k, const std::vector<orve_draw_vertex>& v,
              size_t kicks) {
  // The box starts inside out, so the first vertex sets all four sides; a block without vertices
  // logs these start values. Alpha is the largest found, while the other colour parts in the
  // second log come from the first vertex only.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f, alpha = 0;
  for (const orve_draw_vertex& p : v) {
    x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y), x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
    alpha = std::fmax(alpha, float(p.colour >> 24));
  }
  const orve_draw_state& s = k.state;
  if (DiagOn()) {
    orvo::notice::Printf(
        "[qr.gfx.diag] present %llu decals key %u block %#x: %zu quads box (%.0f %.0f)-(%.0f %.0f) "
        "alpha %.0f bucket %u tex %u blend %d(%u %u %u %u)\n",
        (unsigned long long)PictureNumber(), key, address, v.size() / 6, x0, y0, x1, y1, alpha,
        k.row, unsigned(s.texture), s.blend, s.blend_a, s.blend_b, s.blend_c, s.blend_d);
  }
  if (Diag::Logging()) {
    const std::string picture = std::to_string(PictureNumber());
    orvo::notice::Printf(
        "[qr.gfx.diag] present %s decals key %u block %#x (%d decals) bucket %u shader %#x tex %u "
        "(%gx%g) blend %d(%u %u %u %u) depth %u/%u tris %zu box (%.0f %.0f)-(%.0f %.0f) rgba "
        "(%.0f %.0f %.0f %.0f) kicks %zu\n",
        picture.c_str(), key, address, 32, k.row, k.shader, unsigned(s.texture), k.width, k.height,
        s.blend, s.blend_a, s.blend_b, s.blend_c, s.blend_d, unsigned(s.depth_test),
        unsigned(s.depth_write), v.size() / 3, x0, y0, x1, y1,
        v.empty() ? 0.0f : float(v[0].colour & 0xFF), v.empty() ? 0.0f : float((v[0].colour >> 8) & 0xFF),
        v.empty() ? 0.0f : float((v[0].colour >> 16) & 0xFF), alpha, kicks);
  }
}

// Draws one chain of key `key`; every block that runs becomes one Draw of the key's row.
void DrawChain(uint32_t key, uint32_t head, const KeyDraw& k, const uint8_t* matrix, const uint8_t* data) {
  SummaryCounters& c = State().counters;
  // Static to keep its capacity across blocks, which ties this function to one thread.
  static std::vector<orve_draw_vertex> vertices;
  uint32_t address = head;
  // The limit also ends a chain that loops back on itself. A block that the program declines is
  // counted and skipped, and the walk goes on from its link word.
  for (uint32_t n = 0; n < kDecalBlocksMax && address != 0; ++n) {
    const uint8_t* block = GuestRange(address, kDecalBlockBytes);
    if (block == nullptr) break;
    title::Vu1HleOutput out;
    if (!RunBlock(block, matrix, data, &out)) {
      ++c.decals_refused;
      if (S().declined_logged < 4) {
        ++S().declined_logged;
        orvo::notice::Printf("[qr.gfx] decal block %#x: the program declined\n", address);
      }
    } else {
      static const uint16_t section = prof::Register("decal lower + record");
      prof::SectionScope scope(section);
      vertices.clear();
      for (const std::vector<uint8_t>& kick : out.kicks) {
        (void)LowerPackedPacket(kick.data(), kick.size(), GsOriginX(), GsOriginY(), k.width,
                                k.height, k.textured, &vertices);
      }
      Buckets& rows = State().rows;
      Draw& d = rows.OpenDraw(k.row, k.state, false);
      // OpenDraw may return the row's last Draw when the states match, so the vertices are
      // appended and never assigned. CloseDraw then cuts an incomplete triangle or drops a Draw
      // left empty.
      d.vertices.insert(d.vertices.end(), vertices.begin(), vertices.end());
      rows.CloseDraw(k.row);
      c.decal_quads += vertices.size() / 6;
      ++c.decal_blocks;
      LogBlock(key, address, k, vertices, out.kicks.size());
    }
    address = Load32(block + kNextBlock);
  }
}

void LoadView(uint32_t address, uint32_t second) {
  const uint8_t* m = GuestRange(address, 64);
  const uint8_t* far = GuestRange(guest::kFarViewPlanes, 96);
  const uint8_t* view = GuestRange(guest::kViewPlanes, 96);
  // All three sources are checked before anything is written, so a bad address leaves the previous
  // view and mode in force.
  if (m == nullptr || far == nullptr || view == nullptr) return;
  const auto M = [m](int row, int col) { return LoadF32(m + 16 * row + 4 * col); };
  const float t[3] = {M(3, 0), M(3, 1), M(3, 2)};
  // One group of four planes, plane k in lane k: quadword j (0..2) the normal dotted with the
  // chunk's column j, quadword 3 the constant less the translation's share.
  const auto group = [&](const uint8_t* const planes[4], float out[16]) {
    for (int k = 0; k < 4; ++k) {
      const uint8_t* p = planes[k];
      const float px = LoadF32(p), py = LoadF32(p + 4), pz = LoadF32(p + 8);
      for (int j = 0; j < 3; ++j) out[4 * j + k] = px * M(0, j) + py * M(1, j) + pz * M(2, j);
      // Moves the plane into chunk space. Plane (1, 0, 0, 5) with an identity rotation and
      // translation (2, 0, 0) keeps its normal and gets the constant 5 - 1 * 2 = 3. The three dot
      // products of this lane must already be in `out`.
      out[12 + k] = LoadF32(p + 12) - (out[k] * t[0] + out[4 + k] * t[1] + out[8 + k] * t[2]);
    }
  };
  float a[16], b[16];
  // Takes the four planes after the first one of the far table. The view group repeats the first
  // view plane in all four lanes.
  const uint8_t* const far_planes[4] = {far + 16, far + 32, far + 48, far + 64};
  const uint8_t* const view_planes[4] = {view, view, view, view};
  group(far_planes, a);
  group(view_planes, b);
  WriteImage(0, a, 16);
  WriteImage(16, b, 16);
  DecalState& s = S();
  // The mode falls back to plain on each load, so an earlier second matrix is not used again. A
  // second address outside guest memory also leaves it plain.
  s.mode = DecalMath::kPlainMode;
  if (second != 0) {
    if (const uint8_t* m2 = GuestRange(second, 64)) {
      WriteImage(32, m2, 16);
      s.mode = DecalMath::kTransformedMode;
    }
  }
  s.view_loaded = true;
  if (DiagOn() && s.views_logged < 8) {
    ++s.views_logged;
    LogView(m, address, far, view);
  }
}

void LoadType(uint32_t address) {
  const uint8_t* type = GuestRange(address, kDecalTypeBytes);
  if (type == nullptr) return;
  const int32_t count = int32_t(Load32(type + 1936));
  if (count <= 0) return;
  // Fifteen entries of 32 floats are 1920 bytes, which from byte 16 end exactly at the count word
  // at 1936. A shorter type leaves the later entries of the one before it in the image.
  const uint32_t n = count > 15 ? 15 : uint32_t(count);
  WriteImage(16 * 4, type + 16, n * 32);
}

void AgeDecal(uint32_t place_address, uint32_t frame_address, int32_t variant, uint32_t look_address) {
  const uint8_t* place = GuestRange(place_address, 16);
  const uint8_t* frame = GuestRange(frame_address, 32);
  uint8_t* look = GuestRange(look_address, kDecalLookBytes);
  if (place == nullptr || frame == nullptr || look == nullptr) return;
  ++TheScene().decals_aged;
  SummaryCounters& c = State().counters;
  ++c.decals_aged;
  DecalState& s = S();
  if (!s.view_loaded) {
    // Without planes to age against, the place is passed through with 0x80 in all four colour
    // bytes. memmove allows the look to overlap the place.
    std::memmove(look, place, 16);
    Store32(look + 16, 0x80808080u);
    std::memset(look + 20, 0, 12);
    return;
  }
  DecalMath::Decal d{};
  std::memcpy(d.place, place, 16);
  std::memcpy(d.axis1, frame, 16);
  std::memcpy(d.axis2, frame + 16, 16);
  // The quadword where the variant's entry starts, matching LoadType's start at word 64 (quadword
  // 16): variant 2 gives 16 + 8 * 2 = 32. Negative variants use entry 0.
  d.program = 16 + 8 * uint32_t(variant < 0 ? 0 : variant);
  // The unclamped form uses plain host floats, so it is offered only while no image word would be
  // an infinity or a NaN there. `taken` tells whether Age accepted the offer.
  const bool fast = s.nonfinite == 0 && GameCpuFast();
  bool taken = false;
  const DecalMath::AgeResult r = DecalMath::Age(s.image, s.mode, d, fast, &taken);
  if (taken) {
    ++s.unclamped;
    ++TheScene().decals_unclamped;
  }
  WriteLook(look, r);
  if (r.w2[3] != 0) ++c.decals_culled;
  if (AgeingLogged()) LogAgeing(d, variant, look);
  BenchStep(d, fast);
}

void DrawDecals(uint32_t address) {
  uint8_t* data = GuestRange(address, kDecalDataBytes);
  if (data == nullptr) return;
  if (Load32(data + kDrawWanted) == 0) {
    Store32(data + kDrawnWord, 0);
    return;
  }
  const uint8_t* record = GuestRange(guest::kCurrentRenderView, 4);
  const uint32_t renderer = record != nullptr ? Load32(record) : 0;
  const uint8_t* matrix = renderer != 0 ? GuestRange(renderer + kMatrixInRenderer, 64) : nullptr;
  // Returning here leaves the chain heads as they are, unlike the loop below.
  if (matrix == nullptr) return;
  static const bool off = EnvFlag("QR_GFX_NO_DRAW") || EnvFlag("QR_GFX_NO_DECALS");
  const bool draw = !off && EnsureDevice();
  for (uint32_t key = 0; key < 4; ++key) {
    const uint32_t head = Load32(data + kHeads + 4 * key);
    // The head is cleared even when nothing will be drawn, so a chain is handed over once and does
    // not come back in a later call.
    Store32(data + kHeads + 4 * key, 0);
    const uint32_t material = Load32(data + kMaterials + 4 * key);
    if (!draw || head == 0 || material == 0) continue;
    DrawChain(key, head, KeyDrawOf(material), matrix, data);
  }
}

}  // namespace

uint64_t DecalsUnclamped() { return S().unclamped; }

namespace testing {
// Also rearms the log limits and the bench, whose switch is read again at the next ageing.
void ResetDecals() { S() = DecalState{}; }
const float* DecalImage() { return S().image; }
uint32_t DecalMode() { return S().mode; }
int64_t DecalNonFinite() { return S().nonfinite; }
}  // namespace testing

}  // namespace qr::gfx

namespace qr {

using orvo::bytes::Store32;
using orvo::bytes::Store64;

void orve_graphics_init_decal_block(u32 block) {
  uint8_t* b = GuestRange(block, gfx::kDecalBlockBytes);
  if (b == nullptr) return;
  // Writes the word just before each of the block's three arrays (572, 1100 and 1628 precede 576,
  // 1104 and 1632) and the block's last word. FillBlockImage reads the arrays and none of these
  // words.
  Store32(b + 572, 0x6C208000u);
  Store32(b + 1100, 0x6D408020u);
  Store32(b + 1628, 0x6E208060u);
  Store32(b + 1772, 0x17000000u);
}

void orve_graphics_init_decal_uv_packet(u32 packet) {
  uint8_t* p = GuestRange(packet, gfx::kDecalUvPacketBytes);
  if (p == nullptr) return;
  // Only the first 16 bytes are set; the other 1024 stay as the game left them, though the whole
  // packet must lie in guest memory.
  Store64(p, 0xC002400000008008ull);
  Store64(p + 8, 0x0000512512512512ull);
}

void orve_graphics_load_decal_view(u32 chunk_matrix, u32 second_matrix) {
  prof::SeamScope seam(prof::kSeamDecals);
  gfx::LoadView(chunk_matrix, second_matrix);
}

void orve_graphics_load_decal_type(u32 type) {
  prof::SeamScope seam(prof::kSeamDecals);
  gfx::LoadType(type);
}

void orve_graphics_age_decal(u32 place, u32 frame, u32 variant, u32 look) {
  prof::SeamScope seam(prof::kSeamDecals);
  // The cast turns 0xFFFFFFFF into -1, which AgeDecal treats as variant 0.
  gfx::AgeDecal(place, frame, int32_t(variant), look);
}

void orve_graphics_draw_decals(u32 data) { gfx::DrawDecals(data); }

}  // namespace qr
