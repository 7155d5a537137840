// Test helpers for the GIF path: a GS sink that records every call with its arguments as one
// line of text, and a writer of GIF packets (tags and data quadwords).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/ee/gif_tag.h"

namespace orvo::ee::testkit {

class RecordingGsSink : public GsSink {
 public:
  void OnTag(const GifTag& t, GifPath path) override {
    Add("OnTag nloop=%u eop=%u flg=%u nreg=%u path=%u", t.nloop, t.eop, t.flg, t.nreg, path);
  }
  void WriteRegister(uint8_t address, uint64_t value) override {
    Add("WriteRegister 0x%02X 0x%llX", address, (unsigned long long)value);
  }
  void SetRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
    Add("SetRgba %u %u %u %u", r, g, b, a);
  }
  void SetSt(float s, float t, float q) override { Add("SetSt %.9g %.9g %.9g", s, t, q); }
  void SetUv(uint16_t u, uint16_t v) override { Add("SetUv %u %u", u, v); }
  void SetFog(uint8_t fog) override { Add("SetFog %u", fog); }
  void Vertex(uint8_t fog, bool kick, float x, float y, float z) override {
    Add("Vertex fog=%u kick=%d %.9g %.9g %.9g", fog, kick ? 1 : 0, x, y, z);
  }
  void ImageData(const uint8_t* quadwords, uint32_t count) override {
    // The first byte tells which quadwords arrived.
    Add("ImageData %u first=0x%02X", count, count ? quadwords[0] : 0);
    image_bytes.insert(image_bytes.end(), quadwords, quadwords + 16 * size_t(count));
  }
  void EndOfPacket() override { Add("EndOfPacket"); }
  void Path3Finished() override { Add("Path3Finished"); }

  std::vector<std::string> calls;
  std::vector<uint8_t> image_bytes;

 private:
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
  }
};

struct TagFields {
  uint32_t nloop = 0;
  bool eop = false;
  uint8_t flg = kGifPacked;
  std::vector<uint8_t> regs{};  // nreg = count; 16 descriptors are written as NREG 0
  bool pre = false;
  uint16_t prim = 0;
};

// Builds a byte stream of quadwords, little-endian, low word first.
class PacketWriter {
 public:
  PacketWriter& Tag(const TagFields& f) {
    uint64_t nreg = f.regs.size() & 0xF;
    uint64_t low = (f.nloop & 0x7FFF) | (uint64_t(f.eop) << 15) | (uint64_t(f.pre) << 46) |
                   (uint64_t(f.prim & 0x7FF) << 47) | (uint64_t(f.flg & 3) << 58) | (nreg << 60);
    uint64_t high = 0;
    for (size_t i = 0; i < f.regs.size() && i < 16; ++i) high |= uint64_t(f.regs[i] & 0xF) << (4 * i);
    return Qw(low, high);
  }
  PacketWriter& Qw(uint64_t low, uint64_t high) {
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(low >> (8 * i)));
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(high >> (8 * i)));
    return *this;
  }
  // A data quadword whose first byte is `marker` (IMAGE data tells itself apart this way).
  PacketWriter& Marked(uint8_t marker, size_t count = 1) {
    for (size_t i = 0; i < count; ++i) Qw(uint64_t(uint8_t(marker + i)), 0);
    return *this;
  }

  uint64_t Low(size_t quadword) const { return bytes::Load64(&bytes[16 * quadword]); }
  uint64_t High(size_t quadword) const { return bytes::Load64(&bytes[16 * quadword + 8]); }

  std::vector<uint8_t> bytes;
};

// Fields of an XYZ2 / XYZF2 quadword: X and Y in 12.4 fixed point.
inline uint64_t XyLow(uint16_t x, uint16_t y) { return uint64_t(x) | (uint64_t(y) << 32); }

}  // namespace orvo::ee::testkit
