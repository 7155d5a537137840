// DecodePacket: the model parts' walker of the mesh packets. Broader than the strict reader
// (title::MeshGeometry::Decode): any DMA chain of VIF codes, each V3-32 unpack to address 3 a new
// strip's positions, MSCAL the end of a strip. Every skip and unpack is bounded by the stream
// being parsed.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "hle/gfx/model_parts.h"

namespace qr::gfx {
namespace {

namespace mg = title::MeshGeometry;

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
float WordFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Gathers one strip's lists across VIF codes and across Parse calls, since a strip may begin under
// one DMA tag and end under another; Flush turns the lists into a strip of the part.
class Walker {
 public:
  Walker(const uint8_t* data, Part& part) : data_(data), part_(part) {}

  // Parses the VIF codes of [begin, end); false with `reason_` set on a refusal.
  bool Parse(size_t begin, size_t end);
  void Flush();
  const char* reason() const { return reason_; }

 private:
  bool Unpack(uint32_t code, size_t& p, size_t end);
  uint32_t Word(size_t at) const { return orvo::bytes::Load32(data_ + at); }

  const uint8_t* data_;
  Part& part_;
  const char* reason_ = nullptr;
  std::vector<float> positions_, normals_, texture_;
  std::vector<uint32_t> texture_words_, colours_;
  bool has_positions_ = false, has_texture_ = false;
};

// The loop keeps p <= end, so the unsigned end - p cannot wrap; one to three bytes left over are
// ignored.
bool Walker::Parse(size_t p, size_t end) {
  while (end - p >= 4) {
    const uint32_t code = Word(p);
    p += 4;
    // Bit 31 is the VIF interrupt flag and is masked off, so a flagged code parses like a plain
    // one.
    const uint32_t cmd = (code >> 24) & 0x7F;
    const uint32_t num = (code >> 16) & 0xFF;
    const uint32_t imm = code & 0xFFFF;
    uint64_t skip = 0;  // words of data after the code
    if (cmd <= 0x07 || cmd == 0x10 || cmd == 0x11 || cmd == 0x13 || cmd == 0x15 || cmd == 0x17) {
      continue;
    } else if (cmd == 0x14) {
      Flush();
      continue;
    } else if (cmd == 0x20) {
      skip = 1;
    } else if (cmd == 0x30 || cmd == 0x31) {
      skip = 4;
    } else if (cmd == 0x4A) {
      skip = uint64_t(num ? num : 256) * 2;
    } else if (cmd == 0x50 || cmd == 0x51) {
      skip = uint64_t(imm ? imm : 65536) * 4;
    } else if (cmd >= 0x60) {
      if (!Unpack(code, p, end)) return false;
      continue;
    } else {
      reason_ = "vif code";
      return false;
    }
    // A skip past the stream's end ends the stream, as its end would.
    if (skip * 4 > end - p) return true;
    p += size_t(skip) * 4;
  }
  return true;
}

bool Walker::Unpack(uint32_t code, size_t& p, size_t end) {
  const uint64_t n = ((code >> 16) & 0xFF) ? (code >> 16) & 0xFF : 256;
  const uint32_t vn = (code >> 26) & 3, vl = (code >> 24) & 3, addr = code & 0x3FF;
  uint64_t words;
  switch (vl) {
    case 0: words = n * (vn + 1); break;
    // Payloads are padded to whole words: five V3-16 vectors are 5 * 3 * 2 = 30 bytes, and (30 +
    // 3) / 4 gives 8 words.
    case 1: words = (n * (vn + 1) * 2 + 3) / 4; break;
    case 2: words = (n * (vn + 1) + 3) / 4; break;
    default:
      if (vn != 3) {
        reason_ = "unpack format";
        return false;
      }
      words = (n * 2 + 3) / 4;
  }
  if (words * 4 > end - p) {
    reason_ = "unpack overruns";
    return false;
  }
  const auto floats = [&](std::vector<float>& out) {
    out.resize(size_t(words));
    for (size_t i = 0; i < out.size(); ++i) out[i] = WordFloat(Word(p + 4 * i));
  };
  if (vn == 2 && vl == 0) {
    // The first V3-32 after a flush is taken as positions whatever its address. With positions
    // pending, address 3 opens the next strip, and another address replaces the normals.
    if (!has_positions_ || addr == 3) {
      if (has_positions_) Flush();
      floats(positions_);
      has_positions_ = true;
    } else {
      floats(normals_);
    }
  } else if (vn == 3 && vl == 0 && n >= 2) {
    floats(texture_);
    // The raw words are kept beside the floats because each also carries a colour byte in its low
    // bits: 0x3F800080 reads as about 1.0 and as colour 128.
    texture_words_.resize(size_t(words));
    for (size_t i = 0; i < texture_words_.size(); ++i) texture_words_[i] = Word(p + 4 * i);
    has_texture_ = true;
  } else if (vn == 3 && vl == 2) {
    colours_.resize(size_t(words));
    for (size_t i = 0; i < colours_.size(); ++i) colours_[i] = Word(p + 4 * i);
  }
  p += size_t(words) * 4;
  return true;
}

void Walker::Flush() {
  // Texture and colour lists that came before their positions are left in place here, so they go
  // to the next strip.
  if (!has_positions_) return;
  const size_t v = positions_.size() / 3;
  mg::Strip strip(v);
  std::vector<std::array<float, 3>> normals;
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < v; ++i) {
    mg::Vertex& x = strip[i];
    for (int k = 0; k < 3; ++k) x.position[k] = FiniteOr(positions_[3 * i + k], 0.0f);
    if (has_texture_ && texture_.size() >= 4 * (i + 1)) {
      x.texture[0] = FiniteOr(texture_[4 * i], 0.0f);
      x.texture[1] = FiniteOr(texture_[4 * i + 1], 0.0f);
      x.texture[2] = FiniteOr(texture_[4 * i + 2], 1.0f);
      for (int k = 0; k < 4; ++k) x.colour[k] = uint8_t(texture_words_[4 * i + k]);
      x.adc = (texture_words_[4 * i + 3] >> 15) & 1;
    } else {
      x.texture[0] = x.texture[1] = 0.0f;
      x.texture[2] = 1.0f;
      for (uint8_t& c : x.colour) c = 128;
      x.adc = 0;
    }
    if (normals_.size() >= 3 * (i + 1)) {
      normals.push_back({normals_[3 * i], normals_[3 * i + 1], normals_[3 * i + 2]});
    }
    if (colours_.size() >= i + 1) colours.push_back(colours_[i]);
  }
  // Normals and colours are all or nothing: with 4 vertices, 3 normals are dropped and 5 are cut
  // to the first 4. An empty list is still pushed, keeping both arrays parallel to strips.
  if (normals.size() != v) normals.clear();
  if (colours.size() != v) colours.clear();
  part_.normals.push_back(std::move(normals));
  part_.colours.push_back(std::move(colours));
  part_.vertex_count += uint32_t(v);
  if (v >= 3) part_.triangles += v - 2;
  part_.strips.push_back(std::move(strip));
  positions_.clear();
  normals_.clear();
  texture_.clear();
  texture_words_.clear();
  colours_.clear();
  has_positions_ = has_texture_ = false;
}

}  // namespace

// Strips are appended, so the part should come in fresh; a refusal midway leaves those already
// flushed in it.
bool DecodePacket(const uint8_t* packet, int32_t bytes, Part& part, std::string* reason) {
  const auto fail = [&](const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  if (packet == nullptr || bytes < 16 || bytes % 4 != 0) return fail("size");
  const size_t size = size_t(bytes);
  Walker w(packet, part);
  size_t tag = 0;
  while (size - tag >= 16) {
    const uint32_t head = orvo::bytes::Load32(packet + tag);
    const uint32_t qwc = head & 0xFFFF, id = (head >> 28) & 7;
    // The tag's upper 8 bytes can hold VIF codes of their own, parsed ahead of the payload.
    if (!w.Parse(tag + 8, tag + 16)) return fail(w.reason());
    // Ids 3 and 4 (ref, refs) point at data elsewhere; it is not followed, and the next tag comes
    // right after this one.
    if (id == 3 || id == 4) {
      tag += 16;
      continue;
    }
    const size_t end = tag + 16 + size_t(qwc) * 16;
    if (end > size) return fail("tag overruns");
    if (!w.Parse(tag + 16, end)) return fail(w.reason());
    // next, call, ret and end finish the walk; refe (0) and cnt (1) go on at the following tag: 3
    // quadwords under a tag at 0 put it at 16 + 48 = 64.
    if (id == 2 || id >= 5) break;
    tag = end;
  }
  // The last strip may have no MSCAL after it.
  w.Flush();
  part.drawable = part.strips.empty() ? 0 : 1;
  if (part.strips.empty()) return fail("no strips");
  return true;
}

}  // namespace qr::gfx
