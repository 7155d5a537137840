// Texels placed in a memory image at the GS's addresses by a plain writer of this test, and the
// same texels sent through the transfer engine as a game's texture upload, decode back to the
// colours the GS rules give, for every colour and indexed mode, CSM1 and CSM2 palettes and
// TEXA with and without AEM. Where both paths exist the two images must be byte-identical.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/gs/psm_layout.h"
#include "engine/gs/texture_decoder.h"
#include "engine/gs/transfer_engine.h"

namespace orvo::gs {
namespace {

// These values supply the alpha for colours stored in 16 or 24 bits; 32-bit colours carry their
// own alpha and bypass them.
struct Texa {
  uint8_t ta0, ta1, aem;
};

// Maps the GS alpha range, where 128 is full, onto 0..255: 0x40 becomes 0x80, 0x7F becomes 0xFE,
// and 0x80 or more saturates at 255.
uint32_t Scale(uint32_t colour) {
  uint32_t a = colour >> 24;
  return (colour & 0xFFFFFF) | ((a >= 128 ? 255u : 2 * a) << 24);
}

// Each 5-bit channel is widened by repeating its top three bits below it, so 31 gives 255 and 16
// gives 132. Bit 15 is tested before black, so 0x8000 takes ta1 even with aem set, and only 0x0000
// turns transparent.
uint32_t Colour16(uint32_t v, const Texa& t) {
  auto wide = [](uint32_t c) { return (c << 3) | (c >> 2); };
  uint32_t rgb = wide(v & 31) | (wide((v >> 5) & 31) << 8) | (wide((v >> 10) & 31) << 16);
  uint32_t a = (v & 0x8000) ? t.ta1 : (t.aem && (v & 0x7FFF) == 0) ? 0 : t.ta0;
  return rgb | (a << 24);
}

// The stored fourth byte is ignored, so 0x80000000 still counts as black and gets alpha 0 when aem
// is set.
uint32_t Colour24(uint32_t v, const Texa& t) {
  uint32_t rgb = v & 0xFFFFFF;
  return rgb | (uint32_t(t.aem && rgb == 0 ? 0 : t.ta0) << 24);
}

// Exchanges bits 3 and 4: 8 becomes 16, 16 becomes 8, 24 stays. It is its own inverse, so
// WriteClut can map entry to place and UploadClut place to entry with the same function.
uint32_t Swap34(uint32_t i) { return (i & ~0x18u) | ((i & 8) << 1) | ((i & 16) >> 1); }

// Writes one element at an element address by the mode's storage bits.
void PutElement(VramImage& image, uint32_t bits, uint32_t element, uint32_t value) {
  uint8_t* m = image.memory();
  switch (bits) {
    case 32:
      bytes::Store32(m + 4 * element, value);
      break;
    case 16:
      bytes::Store16(m + 2 * element, uint16_t(value));
      break;
    case 8:
      m[element] = uint8_t(value);
      break;
    default: {
      // Two texels share a byte, the even one in the low nibble, and the neighbour must survive:
      // element 5 with value 0xA changes just the high nibble of byte 2.
      uint8_t& b = m[element >> 1];
      b = (element & 1) ? uint8_t((b & 0x0F) | (value << 4)) : uint8_t((b & 0xF0) | (value & 0xF));
    }
  }
}

struct Clut {
  Psm cpsm;
  bool csm2;
};

struct Geometry {
  uint32_t tbp, tbw, tw, th;  // blocks, 64-pixel units, log2 sizes
};

// Byte 4000 * 256 = 1,024,000, well past the larger texture, whose 128 x 128 texels of at most
// four bytes end at byte 196,608. The palette therefore never overwrites texels.
constexpr uint32_t kClutBlock = 4000;

// One test case. The constructor draws the texels and palette from the seed and nothing changes
// them afterwards, so the plain writers, the uploads and Expected all work from the same values
// and a failing case can be repeated.
class RoundTrip {
 public:
  RoundTrip(Psm psm, Clut clut, Texa texa, Geometry g, uint32_t seed)
      : psm_(psm), clut_(clut), texa_(texa), g_(g), rng_(seed) {
    const PsmDescriptor& d = PsmLayout::Describe(psm);
    width_ = 1u << g.tw;
    height_ = 1u << g.th;
    texels_.resize(width_ * height_);
    for (uint32_t& t : texels_) {
      // About one value in eight is forced to zero, because the AEM rule acts on black alone and
      // random draws would hardly ever produce it.
      t = rng_() % 8 == 0 ? 0 : rng_();
      if (d.bits < 32) t &= (1u << d.bits) - 1;
      // The transfer engine stores 0x80 in this byte for PSMCT24, so the plain writer must place
      // the same or the byte comparison of the two images would fail.
      if (psm == kPsmCt24) t = (t & 0xFFFFFF) | 0x80000000u;  // the GS's fourth byte
    }
    entries_ = d.is_indexed ? (d.index_bits == 8 ? 256 : 16) : 0;
    for (uint32_t i = 0; i < entries_; ++i) {
      uint32_t v = rng_() % 8 == 0 ? 0 : rng_();
      clut_values_.push_back(clut.cpsm == kPsmCt32 ? v : v & 0xFFFF);
    }
  }

  std::string Label() const {
    return std::string(PsmLayout::Describe(psm_).name) + " clut " +
           PsmLayout::Describe(clut_.cpsm).name + (clut_.csm2 ? " csm2" : " csm1") + " aem " +
           std::to_string(texa_.aem) + " tbp " + std::to_string(g_.tbp);
  }

  // The plain writer: every texel at PixelAddress, every CLUT entry at its place.
  void WriteTexture(VramImage& image) const {
    const uint32_t bits = PsmLayout::Describe(psm_).bits;
    for (uint32_t y = 0; y < height_; ++y) {
      for (uint32_t x = 0; x < width_; ++x) {
        PutElement(image, bits, PsmLayout::PixelAddress(psm_, x, y, g_.tbp, g_.tbw),
                   texels_[y * width_ + x]);
      }
    }
  }
  void WriteClut(VramImage& image) const {
    const bool wide = clut_.cpsm == kPsmCt32;
    for (uint32_t i = 0; i < entries_; ++i) {
      uint32_t x, y;
      if (clut_.csm2 && !wide) {
        // A 16-bit CSM2 palette is a plain run of halfwords, 128 to a block, starting at element
        // 512,000. The mask wraps the element at the 2M halfwords of the memory.
        PutElement(image, 16, (i + kClutBlock * 128) & 0x1FFFFF, clut_values_[i]);
        continue;
      }
      // Only 256-entry CSM1 palettes are stored with bits 3 and 4 exchanged: entry 8 goes to place
      // 16, which is x 0, y 1 of the 16 x 16 picture. Sixteen entries form an unswapped 8 x 2
      // picture.
      uint32_t p = clut_.csm2 || entries_ <= 16 ? i : Swap34(i);
      x = entries_ > 16 ? p & 15 : p & 7;
      y = entries_ > 16 ? p >> 4 : p >> 3;
      PutElement(image, wide ? 32 : 16, PsmLayout::PixelAddress(clut_.cpsm, x, y, kClutBlock, 1),
                 clut_values_[i]);
    }
  }

  // The mode a game uploads these texels in, if the transfer unit can: the high-index modes go
  // up as 32-bit words; 4-bit texels have no host-to-local writer.
  bool UploadMode(Psm* mode) const {
    switch (psm_) {
      case kPsmCt32:
      case kPsmCt24:
      case kPsmCt16:
      case kPsmCt16S:
      case kPsmT8:
        *mode = psm_;
        return true;
      // These texels are drawn as full 32-bit words, so the upload also carries the random bits
      // beside the index, and those have to match as well.
      case kPsmT8H:
      case kPsmT4HL:
      case kPsmT4HH:
        *mode = kPsmCt32;
        return true;
      default:
        return false;
    }
  }
  // The rectangle upload goes through the PSMCT16 block layout, which cannot produce the linear
  // order of a 16-bit CSM2 palette.
  bool ClutUploadable() const { return !(clut_.csm2 && clut_.cpsm == kPsmCt16); }

  static void Upload(TransferEngine& engine, Psm mode, uint32_t dbp, uint32_t dbw, uint32_t w,
                     uint32_t h, const std::vector<uint32_t>& pixels) {
    ASSERT_TRUE(engine.WriteRegister(0x50, (uint64_t(dbp) << 32) | (uint64_t(dbw) << 48) |
                                               (uint64_t(mode) << 56)));
    ASSERT_TRUE(engine.WriteRegister(0x51, 0));
    ASSERT_TRUE(engine.WriteRegister(0x52, uint64_t(w) | (uint64_t(h) << 32)));
    // This write starts the transfer from the three registers above, so it has to come after them
    // and before the image data.
    ASSERT_TRUE(engine.WriteRegister(0x53, 0));
    const uint32_t per_word = TransferEngine::PixelsPerWord(mode);
    const uint32_t bits = 64 / per_word;
    std::vector<uint8_t> data((pixels.size() + per_word - 1) / per_word * 8);
    for (size_t i = 0; i < pixels.size(); ++i) {
      uint64_t word = bytes::Load64(&data[8 * (i / per_word)]);
      uint64_t mask = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
      // The first pixel takes the lowest bits: pixel 5 in PSMT8 lands in bits 40 to 47 of word 0.
      // Pixels are ORed in, which relies on the vector starting out zeroed.
      word |= (uint64_t(pixels[i]) & mask) << (bits * (i % per_word));
      bytes::Store64(&data[8 * (i / per_word)], word);
    }
    engine.WriteImage(data.data(), data.size());
  }

  void UploadTexture(TransferEngine& engine, Psm mode) const {
    Upload(engine, mode, g_.tbp, g_.tbw, width_, height_, texels_);
  }
  void UploadClut(TransferEngine& engine) const {
    const uint32_t w = entries_ > 16 ? 16 : 8, h = entries_ > 16 ? 16 : 2;
    std::vector<uint32_t> picture(w * h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t p = y * w + x;
        picture[p] = clut_values_[clut_.csm2 || entries_ <= 16 ? p : Swap34(p)];
      }
    }
    Upload(engine, clut_.cpsm, kClutBlock, 1, w, h, picture);
  }

  // Works from the raw values alone, without reading an image, so a layout error in either writing
  // path cannot leak into the expected colours.
  std::vector<uint32_t> Expected() const {
    std::vector<uint32_t> out;
    for (uint32_t t : texels_) {
      uint32_t colour = 0;
      switch (psm_) {
        case kPsmCt32:
          colour = t;
          break;
        case kPsmCt24:
          colour = Colour24(t, texa_);
          break;
        case kPsmCt16:
        case kPsmCt16S:
          colour = Colour16(t, texa_);
          break;
        default: {
          const PsmDescriptor& d = PsmLayout::Describe(psm_);
          // The shift drops the bits below the index and the mask those above it; a shift of 28
          // with four index bits takes 10 from 0xA3000000.
          uint32_t index = (t >> d.index_shift) & ((1u << d.index_bits) - 1);
          uint32_t v = clut_values_[index];
          colour = clut_.cpsm == kPsmCt32 ? v : Colour16(v, texa_);
        }
      }
      out.push_back(Scale(colour));
    }
    return out;
  }

  std::vector<uint32_t> Decode(const VramImage& image) const {
    TexReadView view;
    // The view wants addresses in bytes and the width in pixels, hence 256 per block and 64 per
    // width unit; tw and th stay log2 sizes.
    view.tbp = g_.tbp * 256;
    view.tbw = g_.tbw * 64;
    view.psm = psm_;
    view.tw = g_.tw;
    view.th = g_.th;
    view.cbp = kClutBlock * 256;
    view.cpsm = clut_.cpsm;
    view.csm = clut_.csm2 ? 1 : 0;
    view.ta0 = texa_.ta0;
    view.ta1 = texa_.ta1;
    view.aem = texa_.aem;
    std::vector<uint32_t> out;
    TextureDecoder::Decode(image, view, nullptr, nullptr, out);
    return out;
  }

  uint32_t entries() const { return entries_; }

 private:
  Psm psm_;
  Clut clut_;
  Texa texa_;
  Geometry g_;
  std::mt19937 rng_;
  uint32_t width_ = 0, height_ = 0, entries_ = 0;
  std::vector<uint32_t> texels_;
  std::vector<uint32_t> clut_values_;
};

TEST(TextureRoundTrip, EveryModeDecodesWhatWasPlacedAndWhatWasUploaded) {
  const Psm modes[] = {kPsmCt32, kPsmCt24, kPsmCt16, kPsmCt16S, kPsmT8,
                       kPsmT4,   kPsmT8H,  kPsmT4HL, kPsmT4HH};
  const Clut cluts[] = {{kPsmCt32, false}, {kPsmCt16, false}, {kPsmCt32, true}, {kPsmCt16, true}};
  // The second set turns AEM on and picks a ta0 above 128, so it also covers the saturation in
  // Scale.
  const Texa texas[] = {{0x40, 0x7F, 0}, {0x90, 0x20, 1}};
  const Geometry geometries[] = {{32, 1, 6, 5}, {512, 2, 7, 7}};
  uint32_t seed = 1;
  int uploads = 0;
  // Two images for all cases, cleared in place (fresh 4 MiB images cost a page fault per page).
  auto placed = std::make_unique<VramImage>();
  auto uploaded = std::make_unique<VramImage>();
  auto clear = [](VramImage& image) {
    image.Reset();
    // Reset zeroes just the pages that have a write record, and the plain writer goes through
    // memory() without leaving one, so the whole memory is cleared here too.
    std::memset(image.memory(), 0, VramImage::kBytes);
  };
  for (Psm psm : modes) {
    const bool indexed = PsmLayout::Describe(psm).is_indexed;
    for (const Clut& clut : cluts) {
      if (!indexed && (clut.cpsm != kPsmCt32 || clut.csm2)) continue;  // one pass for direct modes
      for (const Texa& texa : texas) {
        for (const Geometry& g : geometries) {
          RoundTrip trip(psm, clut, texa, g, seed++);
          clear(*placed);
          clear(*uploaded);
          trip.WriteTexture(*placed);
          if (indexed) trip.WriteClut(*placed);
          const std::vector<uint32_t> expected = trip.Expected();
          ASSERT_EQ(trip.Decode(*placed), expected) << "placed " << trip.Label();

          TransferEngine engine(*uploaded);
          Psm mode;
          bool texture_up = trip.UploadMode(&mode);
          if (texture_up) {
            trip.UploadTexture(engine, mode);
          } else {
            // PSMT4 texels are placed directly in both images; the palette may still go through
            // the engine.
            trip.WriteTexture(*uploaded);
          }
          if (indexed) {
            if (trip.ClutUploadable()) {
              trip.UploadClut(engine);
            } else {
              trip.WriteClut(*uploaded);
            }
          }
          uploads += texture_up;
          ASSERT_EQ(trip.Decode(*uploaded), expected) << "uploaded " << trip.Label();
          // The comparison also catches what decoding overlooks, such as a wrong PSMCT24 fourth
          // byte or a stray write outside the texture.
          ASSERT_EQ(std::memcmp(placed->memory(), uploaded->memory(), VramImage::kBytes), 0)
              << "memory " << trip.Label();
        }
      }
    }
  }
  // Guards against cases silently falling back to the plain writer. The four direct modes give 4 *
  // 2 * 2 = 16 uploads and the four uploadable indexed modes 4 * 4 * 2 * 2 = 64, so 80 are
  // expected.
  EXPECT_GT(uploads, 50);
}

}  // namespace
}  // namespace orvo::gs
