// Mesh packets: the strict reader (Decode) and the flattening into clamped arrays (Prepare).
#include <cmath>
#include <utility>

#include "engine/base/bytes.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title::MeshGeometry {
namespace {

constexpr uint32_t kStripStart = 0x6C018000;   // UNPACK V4-32, 1 qword, to 0 (the GIF tag)
constexpr uint32_t kGifTagHigh = 0x30024000;   // PRE 1, PRIM 4, PACKED, NREG 3
constexpr uint32_t kGifRegs = 0x00000512;      // ST, RGBAQ, XYZ2
constexpr uint32_t kCycle1 = 0x01000101;       // STCYCL 1, 1
constexpr uint32_t kUnpackV2 = 0x64018001;     // UNPACK V2-32, 1 qword, to 1
constexpr uint32_t kCycle4 = 0x01000104;       // STCYCL 4, 1
constexpr uint32_t kPositions = 0x68008003;    // + n << 16: UNPACK V3-32 to 3
constexpr uint32_t kAttributes = 0x6C008004;   // + n << 16: UNPACK V4-32 to 4
constexpr uint32_t kNormals = 0x68008005;      // + n << 16: UNPACK V3-32 to 5
constexpr uint32_t kColours = 0x6E00C006;      // + n << 16: UNPACK V4-8 unsigned to 6
constexpr uint32_t kMscal = 0x14000000;
constexpr uint32_t kMark = 0x070000FA;

bool Finite(float f) { return std::isfinite(f); }

// Word reads bounded by the packet's declared size.
class Reader {
 public:
  Reader(const uint8_t* data, size_t end) : data_(data), end_(end) {}
  size_t pos() const { return pos_; }
  void seek(size_t p) { pos_ = p; }
  bool Word(uint32_t* out) {
    if (end_ - pos_ < 4) return false;
    *out = orvo::bytes::Load32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  bool Expect(uint32_t value) {
    uint32_t w;
    return Word(&w) && w == value;
  }
  bool Float(float* out) {
    uint32_t w;
    if (!Word(&w)) return false;
    *out = BitsFloat(w);
    return true;
  }
  bool Skip(size_t bytes) {
    if (end_ - pos_ < bytes) return false;
    pos_ += bytes;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t end_;
  size_t pos_ = 16;
};

bool AllZero(const uint8_t* data, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

bool ReadVertices(Reader& r, uint32_t n, Strip& strip) {
  strip.assign(n, Vertex{});
  for (Vertex& v : strip) {
    for (float& p : v.position) {
      if (!r.Float(&p) || !Finite(p)) return false;
    }
  }
  if (!r.Expect(kAttributes + (n << 16))) return false;
  for (Vertex& v : strip) {
    uint32_t w[4];
    for (uint32_t& x : w) {
      if (!r.Word(&x)) return false;
    }
    for (int k = 0; k < 3; ++k) {
      v.texture[k] = BitsFloat(w[k]);
      if (!Finite(v.texture[k])) return false;
    }
    for (int k = 0; k < 4; ++k) v.colour[k] = uint8_t(w[k]);
    v.adc = (w[3] >> 15) & 1;
  }
  return true;
}

// One strip block after its first word; false on any mismatch or shortage.
bool ReadStrip(Reader& r, uint32_t budget, Layout layout, Strip& strip) {
  uint32_t low;
  if (!r.Word(&low) || low < 0x8000 + kMinStrip || low > 0x8000 + kMaxStrip) return false;
  const uint32_t n = low - 0x8000;
  if (n > budget) return false;
  const uint32_t fixed[] = {kGifTagHigh, kGifRegs, 0, kCycle1, kUnpackV2, n * 4, n + 0x8000,
                            kCycle4, kPositions + (n << 16)};
  for (uint32_t w : fixed) {
    if (!r.Expect(w)) return false;
  }
  if (!ReadVertices(r, n, strip)) return false;
  uint32_t w;
  if (!r.Word(&w)) return false;
  if (layout == Layout::Extended) {
    if (w == kNormals + (n << 16)) {
      if (!r.Skip(size_t(n) * 12) || !r.Word(&w)) return false;
    }
    if (w == kColours + (n << 16)) {
      if (!r.Skip(size_t(n) * 4) || !r.Word(&w)) return false;
    }
  }
  return w == kMscal && r.Expect(kCycle1);
}

bool HeaderOk(const uint8_t* data) {
  return data[2] == 0 && data[3] == 0x60 && orvo::bytes::Load32(data + 4) == 0 &&
         orvo::bytes::Load32(data + 8) == kMark && orvo::bytes::Load32(data + 12) == 0;
}

}  // namespace

Result Decode(const uint8_t* data, size_t len, uint32_t vertices, Mesh& mesh, Layout layout) {
  if (vertices < kMinStrip || data == nullptr || len < 16 || len > kMaxPacketBytes) {
    return Result::Malformed;
  }
  if (vertices > kMaxVertices) return Result::TooLarge;
  if (!HeaderOk(data)) return Result::Malformed;
  const size_t declared = (size_t(orvo::bytes::Load16(data)) + 1) * 16;
  if (len < declared || len - declared > kMaxTrailingBytes || !AllZero(data, declared, len)) {
    return Result::Malformed;
  }
  if (layout != Layout::Extended) layout = Layout::Plain;
  Reader r(data, declared);
  Mesh out;
  uint32_t total = 0;
  while (r.pos() < declared) {
    uint32_t w;
    if (!r.Word(&w)) return Result::Malformed;
    if (w == 0) {
      if (!AllZero(data, r.pos(), declared)) return Result::Malformed;
      break;
    }
    if (w != kStripStart) return Result::Malformed;
    Strip strip;
    if (!ReadStrip(r, vertices - total, layout, strip)) return Result::Malformed;
    total += uint32_t(strip.size());
    out.push_back(std::move(strip));
  }
  if (total != vertices) return Result::Malformed;
  mesh = std::move(out);
  return Result::Ok;
}

Result Prepare(const Mesh& mesh, Prepared& prepared) {
  uint64_t total = 0;
  for (const Strip& strip : mesh) {
    if (strip.size() < kMinStrip || strip.size() > kMaxStrip) return Result::Invalid;
    total += strip.size();
    if (total > kMaxVertices) return Result::TooLarge;
    for (const Vertex& v : strip) {
      for (int k = 0; k < 3; ++k) {
        if (!Finite(v.position[k]) || !Finite(v.texture[k])) return Result::Invalid;
      }
    }
  }
  Prepared out;
  out.spans.reserve(mesh.size());
  out.positions.reserve(total);
  out.texcoords.reserve(total);
  out.colours.reserve(total);
  out.adc.reserve(total);
  for (const Strip& strip : mesh) {
    out.spans.push_back({uint32_t(out.positions.size()), uint32_t(strip.size())});
    for (const Vertex& v : strip) {
      out.positions.push_back({VuNormalize(v.position[0]), VuNormalize(v.position[1]),
                               VuNormalize(v.position[2]), 1.0f});
      out.texcoords.push_back({VuNormalize(v.texture[0]), VuNormalize(v.texture[1]),
                               VuNormalize(v.texture[2]), 0.0f});
      out.colours.push_back({v.colour[0], v.colour[1], v.colour[2], v.colour[3]});
      out.adc.push_back(v.adc);
    }
  }
  out.vertex_count = total;
  prepared = std::move(out);
  return Result::Ok;
}

}  // namespace title::MeshGeometry
