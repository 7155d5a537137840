// Shadow packets: the strict reader (Decode) and the position-sharing index (Share).
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/packet_walk.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/shadow_geometry.h"

namespace title::ShadowGeometry {
namespace {

using packet_walk::Reader;

// One strip block after its head: finite positions, the attribute vectors (only the ADC bit is
// used, the words are not tested), the address-5 vectors (only the flip bit of the first word),
// MSCAL and STCYCL.
bool ReadStrip(Reader& r, uint32_t n, Strip& strip) {
  // Sizing the strip once lets the three blocks below fill the same vertices in order, one kind of
  // field at a time.
  strip.assign(n, Vertex{});
  for (Vertex& v : strip) {
    for (float& p : v.position) {
      if (!r.Float(&p) || !std::isfinite(p)) return false;
    }
  }
  // The count sits in bits 16 to 23 of a VIF unpack code, so an unpack for any number of vectors
  // other than n fails here.
  if (!r.Expect(packet_walk::kAttributes + (n << 16))) return false;
  for (Vertex& v : strip) {
    uint32_t w[4];
    for (uint32_t& x : w) {
      if (!r.Word(&x)) return false;
    }
    v.adc = (w[3] >> 15) & 1;
  }
  if (!r.Expect(packet_walk::kAddress5 + (n << 16))) return false;
  for (Vertex& v : strip) {
    uint32_t w[3];
    for (uint32_t& x : w) {
      if (!r.Word(&x)) return false;
    }
    v.flip = (w[0] >> 5) & 1;
  }
  return r.Expect(packet_walk::kMscal) && r.Expect(packet_walk::kCycle1);
}

// Compares bits, not float values: 0.0 and -0.0 stay two positions, where a float compare would
// merge them and lose the sign.
struct PositionKey {
  uint32_t bits[3];
  bool operator==(const PositionKey& o) const {
    return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
  }
};
struct PositionHash {
  size_t operator()(const PositionKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
    return size_t(h);
  }
};

// The highest index handed out, so 65,535 positions fit (0 to 65534) and each index fits uint16_t.
constexpr uint32_t kMaxSharedIndex = 65534;

}  // namespace

Result Decode(const uint8_t* data, size_t len, uint32_t vertices, Mesh& mesh) {
  if (vertices < kMinStrip || data == nullptr || len < 16 ||
      len > packet_walk::kMaxPacketBytes) {
    return Result::Malformed;
  }
  if (vertices > kMaxVertices) return Result::TooLarge;
  // Zero means the framing was refused; otherwise the declared size, not len, bounds the strip
  // walk.
  const size_t declared = packet_walk::Frame(data, len);
  if (declared == 0) return Result::Malformed;
  return packet_walk::Strips(data, declared, vertices, mesh, ReadStrip) ? Result::Ok
                                                                        : Result::Malformed;
}

Result Share(const Mesh& mesh, Shared& shared) {
  Shared out;
  out.indices.resize(mesh.size());
  std::unordered_map<PositionKey, uint16_t, PositionHash> seen;
  for (size_t s = 0; s < mesh.size(); ++s) {
    out.indices[s].resize(mesh[s].size());
    for (size_t i = 0; i < mesh[s].size(); ++i) {
      PositionKey key;
      std::memcpy(key.bits, mesh[s][i].position, sizeof key.bits);
      auto it = seen.find(key);
      if (it == seen.end()) {
        // The map's size before the insert is the new position's index, which is also its triple
        // in positions: vertices A, B, A give indices 0, 1, 0 and six floats.
        const size_t next = seen.size();
        // Must come before the cast to uint16_t, which would wrap 65536 to 0 and alias the first
        // position.
        if (next > kMaxSharedIndex) return Result::TooLarge;
        it = seen.emplace(key, uint16_t(next)).first;
        out.positions.insert(out.positions.end(), mesh[s][i].position, mesh[s][i].position + 3);
      }
      out.indices[s][i] = it->second;
    }
  }
  // The only write to the caller's index, reached after every vertex has fitted.
  shared = std::move(out);
  return Result::Ok;
}

}  // namespace title::ShadowGeometry
