/*
 * Decodes GIF tags and turns register writes and PACKED quadwords into `GsSink` calls. A tag is
 * split into fields and then classified, so that a caller can choose a path for its data. PACKED
 * quadwords go through a switch on the descriptor; A+D, and values without a case of their own,
 * pass on to the register dispatcher, which works from a table built at compile time. A PACKED
 * XYZF2 or XYZ2 takes its kick from the ADC bit, a register write from its address.
 */
#include "engine/ee/gif_tag.h"

namespace orvo::ee {

GifTag GifTag::Parse(uint64_t low, uint64_t high) {
  GifTag tag;
  tag.nloop = uint16_t(low & 0x7FFF);
  tag.eop = uint8_t((low >> 15) & 1);
  tag.pre = uint8_t((low >> 46) & 1);
  tag.prim = uint16_t((low >> 47) & 0x7FF);
  tag.flg = uint8_t((low >> 58) & 3);
  uint8_t nreg = uint8_t((low >> 60) & 0xF);
  tag.nreg = nreg == 0 ? 16 : nreg;
  // All 16 are unpacked even when nreg is smaller, so readers must stop at nreg. A high word of
  // 0x412 gives 2, 1, 4 (ST, RGBAQ, XYZF2) and then zeros, which would read as PRIM.
  for (int i = 0; i < 16; ++i) tag.regs[i] = uint8_t((high >> (4 * i)) & 0xF);
  return tag;
}

namespace {

// A+D is left out although the PACKED switch decodes it, so a single A+D descriptor clears
// all_known.
bool Known(uint8_t descriptor) {
  return descriptor <= kGifXyz2 || descriptor == kGifFog || descriptor == kGifXyzf3 ||
         descriptor == kGifXyz3 || descriptor == kGifNop;
}

// What the register table does with one address.
enum class RegAction : uint8_t { kIgnore, kPass, kPrim, kXyzf, kXyz };

constexpr uint8_t kLastRegister = 0x62;

constexpr std::array<RegAction, kLastRegister + 1> MakeRegisterTable() {
  // kIgnore has to stay the enumerator with value 0: value-initialising the array gives it to the
  // addresses not set below.
  std::array<RegAction, kLastRegister + 1> t{};
  auto pass = [&t](int first, int last) {
    for (int a = first; a <= last; ++a) t[a] = RegAction::kPass;
  };
  pass(0x01, 0x03);
  pass(0x06, 0x0A);
  pass(0x14, 0x1B);
  pass(0x22, 0x22);
  pass(0x34, 0x37);
  pass(0x3B, 0x3B);
  pass(0x3D, 0x3D);
  pass(0x3F, 0x54);
  pass(0x60, 0x62);
  t[0x00] = RegAction::kPrim;
  t[0x04] = t[0x0C] = RegAction::kXyzf;
  t[0x05] = t[0x0D] = RegAction::kXyz;
  return t;
}

constexpr auto kRegisterTable = MakeRegisterTable();

}  // namespace

GifTagClass ClassifyGifTag(const GifTag& tag) {
  GifTagClass c;
  c.all_known = true;
  for (int i = 0; i < tag.nreg; ++i) {
    if (tag.regs[i] == kGifAd) c.has_ad = true;
    if (!Known(tag.regs[i])) c.all_known = false;
  }
  c.st_rgbaq_xyz = tag.nreg == 3 && tag.regs[0] == kGifSt && tag.regs[1] == kGifRgbaq &&
                   (tag.regs[2] == kGifXyzf2 || tag.regs[2] == kGifXyz2);
  c.bulk = c.all_known && !c.has_ad && !c.st_rgbaq_xyz;
  return c;
}

void DispatchGifRegister(GsSink& sink, uint8_t address, uint64_t value) {
  // This has to come before the lookup, since an A+D address can be any byte and the table ends at
  // 0x62.
  if (address > kLastRegister) return;
  // Unsigned 12.4 fixed point: 0x8008 becomes 2048.5.
  float x = float(uint16_t(value)) / 16.0f;
  float y = float(uint16_t(value >> 16)) / 16.0f;
  switch (kRegisterTable[address]) {
    case RegAction::kIgnore:
      return;
    case RegAction::kPass:
      sink.WriteRegister(address, value);
      return;
    case RegAction::kPrim:
      sink.WriteRegister(0x00, value & 0x7FF);
      return;
    case RegAction::kXyzf:
      sink.Vertex(uint8_t(value >> 56), address == 0x04, x, y,
                  float(uint32_t((value >> 32) & 0xFFFFFF)));
      return;
    case RegAction::kXyz:
      sink.Vertex(0, address == 0x05, x, y, float(uint32_t(value >> 32)));
      return;
  }
}

void DispatchPackedQuadword(GsSink& sink, uint8_t descriptor, uint64_t low, uint64_t high) {
  switch (descriptor) {
    case kGifPrim:
      sink.WriteRegister(0x00, low & 0x7FF);
      return;
    case kGifRgbaq:
      gif_packed::Rgbaq(sink, low, high);
      return;
    case kGifSt:
      gif_packed::StQ(sink, low, high);
      return;
    case kGifUv:
      sink.SetUv(uint16_t(low & 0x3FFF), uint16_t((low >> 32) & 0x3FFF));
      return;
    case kGifXyzf2:
      gif_packed::Xyzf(sink, low, high, gif_packed::Kick(high));
      return;
    case kGifXyz2:
      gif_packed::Xyz(sink, low, high, gif_packed::Kick(high));
      return;
    case kGifFog:
      // Fog sits in bits 36 to 43 of the high word, the same place as in a PACKED XYZF2.
      sink.SetFog(uint8_t(high >> 36));
      return;
    case kGifXyzf3:
      gif_packed::Xyzf(sink, low, high, false);
      return;
    case kGifXyz3:
      gif_packed::Xyz(sink, low, high, false);
      return;
    case kGifAd:
      DispatchGifRegister(sink, uint8_t(high), low);
      return;
    case kGifNop:
      return;
    default:  // 0x6-0x9 (TEX0, CLAMP), 0xB, and anything above 0xF
      // Descriptors 0x6 to 0x9 equal the addresses of their registers, so the low word goes out as
      // a plain write; the table ignores 0xB.
      DispatchGifRegister(sink, descriptor, low);
      return;
  }
}

}  // namespace orvo::ee
