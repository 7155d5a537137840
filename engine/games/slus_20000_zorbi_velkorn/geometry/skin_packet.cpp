// Skin packets: the DMA tag, the VIF codes and their unpacks into a batch image of VU1 data
// memory, and the batches closed from it (see skin_geometry.h).
#include <bitset>
#include <memory>
#include <utility>

#include "engine/base/bytes.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/skin_geometry.h"

namespace title::SkinGeometry {
namespace {

using orvo::bytes::Load16;
using orvo::bytes::Load32;

constexpr uint32_t kImageQuadwords = 259;  // a batch's share of data memory (3 + 256)
constexpr uint32_t kGifTagHigh = 0x30024000;  // PRE, PRIM 4, PACKED, three registers
constexpr uint32_t kGifRegs = 0x512;          // ST, RGBAQ, XYZ2

enum class Mode { Stream, SingleBatch };

// The part of VU1 data memory a batch occupies, with a written bit per quadword. Not cleared
// between batches: only the written bits are.
struct BatchImage {
  Quadword qw[kImageQuadwords] = {};
  std::bitset<kImageQuadwords> written;
};

struct Decoder {
  const uint8_t* data = nullptr;
  size_t end = 0;  // the DMA tag's end: bytes past it are not read
  size_t pos = 8;
  Mode mode = Mode::Stream;
  uint32_t declared = 0;
  uint32_t cl = 1, wl = 1;
  bool offset_mode = false;
  uint32_t row[4] = {};
  bool pending = false;  // an unpack since the last close
  uint32_t total = 0;
  BatchImage image;
  std::vector<Batch> batches;

  bool Unpack(uint32_t code);
  bool Close();
};

// Reads element `i` of an unpack in format `format` into a quadword.
Quadword Element(const uint8_t* p, uint32_t format) {
  switch (format) {
    case 0x4: {
      const uint32_t x = Load32(p), y = Load32(p + 4);
      return {x, y, x, y};
    }
    case 0xC:
      return {Load32(p), Load32(p + 4), Load32(p + 8), Load32(p + 12)};
    case 0xD: {
      Quadword q;
      for (int j = 0; j < 4; ++j) q[j] = uint32_t(int32_t(int16_t(Load16(p + 2 * j))));
      return q;
    }
    default: {  // 0xE
      Quadword q;
      for (int j = 0; j < 4; ++j) q[j] = uint32_t(int32_t(int8_t(p[j])));
      return q;
    }
  }
}

uint32_t ElementBytes(uint32_t format) {
  switch (format) {
    case 0x4: return 8;
    case 0xC: return 16;
    case 0xD: return 8;
    case 0xE: return 4;
    default: return 0;
  }
}

bool Decoder::Unpack(uint32_t code) {
  if ((code >> 28) & 1) return false;          // masked writes
  if ((code & 0x8000) == 0) return false;      // not relative to the double buffer
  if ((code & 0x4000) != 0) return false;      // unsigned
  const uint32_t format = (code >> 24) & 0xF;
  const uint32_t size = ElementBytes(format);
  if (size == 0) return false;
  uint32_t num = (code >> 16) & 0xFF;
  if (num == 0) num = 256;
  const size_t bytes = (size_t(num) * size + 3) & ~size_t(3);
  if (end - pos < bytes) return false;
  uint32_t address = code & 0x3FF;
  for (uint32_t i = 0; i < num; ++i) {
    if (address >= kImageQuadwords) return false;
    Quadword q = Element(data + pos + size_t(i) * size, format);
    if (offset_mode) {
      for (int j = 0; j < 4; ++j) q[j] += row[j];
    }
    image.qw[address] = q;
    image.written.set(address);
    address += ((i + 1) % wl == 0) ? cl - wl + 1 : 1;
  }
  pos += bytes;
  pending = true;
  return true;
}

bool Decoder::Close() {
  for (uint32_t q = 0; q < 3; ++q) {
    if (!image.written.test(q)) return false;
  }
  const uint32_t n = image.qw[1][0] & 0xFFFF;
  if (n < 4 * kMinBatchVertices || n > kImageQuadwords || n % 4 != 0) return false;
  const Quadword& tag = image.qw[0];
  if ((tag[0] & 0x7FFF) != n / 4 || (tag[0] & 0x8000) == 0 || tag[1] != kGifTagHigh ||
      tag[2] != kGifRegs || tag[3] != 0) {
    return false;
  }
  for (uint32_t q = 3; q < 3 + n; ++q) {
    if (!image.written.test(q)) return false;
  }
  total += n / 4;
  if (declared != 0 && total > declared) return false;
  Batch batch;
  for (int q = 0; q < 3; ++q) batch.header[size_t(q)] = image.qw[q];
  batch.vertices.assign(image.qw + 3, image.qw + 3 + n);
  batches.push_back(std::move(batch));
  image.written.reset();
  pending = false;
  return true;
}

// One VIF code at `pos` - 4 with its data from `pos`; false fails the decode.
bool Step(Decoder& d, uint32_t code) {
  if (code & 0x80000000u) return false;
  const uint32_t cmd = (code >> 24) & 0x7F;
  if (cmd >= 0x60) return d.Unpack(code);
  switch (cmd) {
    case 0x00: case 0x07: case 0x10: case 0x11: case 0x13:
      return true;
    case 0x01: {
      const uint32_t cl = code & 0xFF, wl = (code >> 8) & 0xFF;
      if (cl == 0 || wl == 0 || cl < wl) return false;
      d.cl = cl;
      d.wl = wl;
      return true;
    }
    case 0x05: {
      const uint32_t mode = code & 3;
      if (mode > 1) return false;
      d.offset_mode = mode == 1;
      return true;
    }
    case 0x14:
      if (d.mode != Mode::Stream || (code & 0xFFFF) != 0 || !d.pending) return false;
      return d.Close();
    case 0x30:
      if (d.end - d.pos < 16) return false;
      for (int j = 0; j < 4; ++j) d.row[j] = Load32(d.data + d.pos + 4 * size_t(j));
      d.pos += 16;
      return true;
    default:
      return false;
  }
}

Result DecodeStream(const uint8_t* data, size_t len, uint32_t declared, Mode mode, Part& part) {
  if (declared > kMaxDeclared) return Result::TooLarge;
  if (data == nullptr || len < kMinPacketBytes || len > kMaxPacketBytes) return Result::Malformed;
  const uint32_t tag = Load32(data);
  const uint32_t id = (tag >> 28) & 7;
  const size_t end = size_t(tag & 0xFFFF) * 16 + 16;
  if ((id != 6 && id != 7) || Load32(data + 4) != 0 || len < end) return Result::Malformed;
  auto d = std::make_unique<Decoder>();
  d->data = data;
  d->end = end;
  d->mode = mode;
  d->declared = declared;
  while (d->end - d->pos >= 4) {
    const uint32_t code = Load32(data + d->pos);
    d->pos += 4;
    if (!Step(*d, code)) return Result::Malformed;
  }
  if (d->pos != d->end) return Result::Malformed;
  if (mode == Mode::Stream) {
    if (d->pending) return Result::Malformed;
  } else if (!d->Close()) {
    return Result::Malformed;
  }
  if (d->batches.empty() || (declared != 0 && d->total != declared)) return Result::Malformed;
  part.batches = std::move(d->batches);
  part.vertex_count = d->total;
  return Result::Ok;
}

}  // namespace

Result Decode(const uint8_t* data, size_t len, uint32_t declared, Part& part) {
  if (declared < kMinBatchVertices) return Result::Malformed;
  return DecodeStream(data, len, declared, Mode::Stream, part);
}

Result DecodePart(const uint8_t* data, size_t len, uint32_t declared, Part& part) {
  return DecodeStream(data, len, declared, Mode::SingleBatch, part);
}

}  // namespace title::SkinGeometry
