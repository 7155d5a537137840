// Mesh packets: the strict reader (Decode) and the flattening into clamped arrays (Prepare).
#include <cmath>
#include <utility>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/packet_walk.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title::MeshGeometry {
namespace {

using packet_walk::Reader;

// Its count field works like that of the other unpack codes: n sits from bit 16 up, so 4 vertices
// give 0x6E04C006.
constexpr uint32_t kColours = 0x6E00C006;      // + n << 16: UNPACK V4-8 unsigned to 6

bool Finite(float f) { return std::isfinite(f); }

// Entered with the reader on the first position float, since the strip head has already consumed
// the positions unpack code. A false return can leave `strip` half filled; the packet walk then
// drops it.
bool ReadVertices(Reader& r, uint32_t n, Strip& strip) {
  strip.assign(n, Vertex{});
  for (Vertex& v : strip) {
    for (float& p : v.position) {
      if (!r.Float(&p) || !Finite(p)) return false;
    }
  }
  if (!r.Expect(packet_walk::kAttributes + (n << 16))) return false;
  for (Vertex& v : strip) {
    uint32_t w[4];
    for (uint32_t& x : w) {
      if (!r.Word(&x)) return false;
    }
    for (int k = 0; k < 3; ++k) {
      v.texture[k] = BitsFloat(w[k]);
      if (!Finite(v.texture[k])) return false;
    }
    // The four words do double duty: s, t and q keep their full float bits, and the low byte of
    // each word is also a colour channel. A first word of 0x3F800040 gives s just above 1 and R
    // 64; a fourth word of 0x8080 gives A 128 and, from bit 15, adc 1.
    for (int k = 0; k < 4; ++k) v.colour[k] = uint8_t(w[k]);
    v.adc = (w[3] >> 15) & 1;
  }
  return true;
}

// One strip block after its head; false on any mismatch or shortage.
bool ReadStrip(Reader& r, uint32_t n, Layout layout, Strip& strip) {
  if (!ReadVertices(r, n, strip)) return false;
  uint32_t w;
  if (!r.Word(&w)) return false;
  // Either block may be absent, but normals must come before colours. Their contents are skipped
  // unchecked, and `w` ends up holding the word after them.
  if (layout == Layout::Extended) {
    if (w == packet_walk::kAddress5 + (n << 16)) {
      if (!r.Skip(size_t(n) * 12) || !r.Word(&w)) return false;
    }
    if (w == kColours + (n << 16)) {
      if (!r.Skip(size_t(n) * 4) || !r.Word(&w)) return false;
    }
  }
  // The MSCAL word is already in `w`, so it is compared here instead of being read again.
  return w == packet_walk::kMscal && r.Expect(packet_walk::kCycle1);
}

}  // namespace

Result Decode(const uint8_t* data, size_t len, uint32_t vertices, Mesh& mesh, Layout layout) {
  if (vertices < kMinStrip || data == nullptr || len < 16 || len > kMaxPacketBytes) {
    return Result::Malformed;
  }
  if (vertices > kMaxVertices) return Result::TooLarge;
  const size_t declared = packet_walk::Frame(data, len);
  if (declared == 0) return Result::Malformed;
  if (layout != Layout::Extended) layout = Layout::Plain;
  const bool ok = packet_walk::Strips(data, declared, vertices, mesh,
                                      [layout](Reader& r, uint32_t n, Strip& strip) {
                                        return ReadStrip(r, n, layout, strip);
                                      });
  return ok ? Result::Ok : Result::Malformed;
}

Result Prepare(const Mesh& mesh, Prepared& prepared) {
  uint64_t total = 0;
  for (const Strip& strip : mesh) {
    // An empty mesh has no strip to fail here and gives Ok with an empty Prepared.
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
    // The span must be pushed before its vertices, while the array size is still its first index:
    // strips of 4 and 5 give {0, 4} and {4, 5}.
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
