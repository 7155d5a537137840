// The GIF packet format: tags, the PACKED descriptor table and the GS register table, and the
// `GsSink` that receives what they decode. A packet is a run of 128-bit quadwords, a tag followed
// by the data it announces; the quadwords come from guest memory and are trusted for nothing but
// their bits (every field is masked to its width, unknown descriptors and registers are dropped).
// Pure functions; no state, no threads.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace orvo::ee {

// The GIF path a packet travelled: 1 PATH1 (VU1 XGKICK), 2 PATH2 (VIF1), 3 PATH3 (DMA).
using GifPath = uint8_t;
inline constexpr GifPath kGifPath1 = 1;
inline constexpr GifPath kGifPath2 = 2;
inline constexpr GifPath kGifPath3 = 3;

// Data formats of a tag (FLG).
enum GifFlg : uint8_t { kGifPacked = 0, kGifReglist = 1, kGifImage = 2, kGifDisabled = 3 };

// PACKED descriptors and REGLIST register descriptors.
enum GifDescriptor : uint8_t {
  kGifPrim = 0x0,
  kGifRgbaq = 0x1,
  kGifSt = 0x2,
  kGifUv = 0x3,
  kGifXyzf2 = 0x4,
  kGifXyz2 = 0x5,
  kGifFog = 0xA,
  kGifXyzf3 = 0xC,
  kGifXyz3 = 0xD,
  kGifAd = 0xE,
  kGifNop = 0xF,
};

struct GifTag {
  uint16_t nloop = 0;  // loops of data (15 bits)
  uint8_t eop = 0;     // 1: this tag's data ends the packet
  uint8_t pre = 0;     // 1: write `prim` to PRIM when the tag is read
  uint16_t prim = 0;   // 11-bit PRIM value
  uint8_t flg = 0;     // GifFlg
  uint8_t nreg = 16;   // descriptors per loop, 1 to 16 (a field of 0 means 16)
  std::array<uint8_t, 16> regs{};  // 4-bit descriptors

  // Fills the tag from its two little-endian words, low word first.
  static GifTag Parse(uint64_t low, uint64_t high);
};

struct GifTagClass {
  bool has_ad = false;        // one of the first nreg descriptors is A+D
  bool all_known = false;     // every one of them is decoded by the PACKED table without A+D
  bool st_rgbaq_xyz = false;  // nreg 3: ST, RGBAQ, then XYZF2 or XYZ2
  bool bulk = false;          // all_known and not has_ad, but never together with st_rgbaq_xyz
};

GifTagClass ClassifyGifTag(const GifTag& tag);

// The model of the GS as the parser sees it. Register addresses are the GS's 8-bit ones; X and Y
// reach `Vertex` in pixels (the 12.4 fixed point divided by 16).
class GsSink {
 public:
  virtual ~GsSink() = default;
  virtual void OnTag(const GifTag& tag, GifPath path) = 0;
  virtual void WriteRegister(uint8_t address, uint64_t value) = 0;
  virtual void SetRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  virtual void SetSt(float s, float t, float q) = 0;
  virtual void SetUv(uint16_t u, uint16_t v) = 0;  // 14 bits each
  virtual void SetFog(uint8_t fog) = 0;
  virtual void Vertex(uint8_t fog, bool kick, float x, float y, float z) = 0;
  // Asks the sink to hand on work it has buffered. The parser never calls it.
  virtual void Flush() {}
  virtual void ImageData(const uint8_t* quadwords, uint32_t count) = 0;
  virtual void EndOfPacket() = 0;
  virtual void Path3Finished() = 0;
};

// One register write as REGLIST data or A+D carry it. Addresses above 0x62 and those the GS
// keeps for itself are ignored; RGBAQ, ST, UV and FOG arrive as plain register writes.
void DispatchGifRegister(GsSink& sink, uint8_t address, uint64_t value);

// One PACKED quadword under `descriptor` (0 to 15; a larger value, which only the parser's step
// operations can pass, is taken as a register address).
void DispatchPackedQuadword(GsSink& sink, uint8_t descriptor, uint64_t low, uint64_t high);

// The pieces of a PACKED quadword, shared by the table and the parser's triple path.
namespace gif_packed {
inline float St(uint64_t bits) { return std::bit_cast<float>(uint32_t(bits)); }
inline float Xy(uint64_t bits) { return float(uint16_t(bits)) / 16.0f; }
inline bool Kick(uint64_t high) { return ((high >> 47) & 1) == 0; }  // ADC clear
inline void Rgbaq(GsSink& sink, uint64_t low, uint64_t high) {
  sink.SetRgba(uint8_t(low), uint8_t(low >> 32), uint8_t(high), uint8_t(high >> 32));
}
inline void StQ(GsSink& sink, uint64_t low, uint64_t high) {
  sink.SetSt(St(low), St(low >> 32), St(high));
}
inline void Xyzf(GsSink& sink, uint64_t low, uint64_t high, bool kick) {
  sink.Vertex(uint8_t(high >> 36), kick, Xy(low), Xy(low >> 32),
              float(uint32_t((high >> 4) & 0xFFFFFF)));
}
inline void Xyz(GsSink& sink, uint64_t low, uint64_t high, bool kick) {
  sink.Vertex(0, kick, Xy(low), Xy(low >> 32), float(uint32_t(high)));
}
}  // namespace gif_packed

}  // namespace orvo::ee
