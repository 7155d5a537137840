// Texture decoding: synthetic textures uploaded by DMA chains built in the test, replayed into the
// thread's GS memory and read back with their mip levels; damaged chains fail with their message.
#include "hle/gfx/texture_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/texture_chain.h"

namespace {

using qr::fixtures::Ct32Texture;
using qr::fixtures::Quadword;
using qr::fixtures::TextureChain;
using qr::gfx::DecodedTexture;
using qr::gfx::DecodeTextureResource;
using qr::gfx::TextureHeader;

// The texel as the GPU gets it: the GS alpha (128 = 1.0) doubled, at most 255.
uint32_t Gpu(uint32_t texel) {
  const uint32_t a = texel >> 24;
  return (texel & 0xFFFFFF) | (a >= 128 ? 255u : 2 * a) << 24;
}

uint32_t Pattern(size_t i) { return 0x80000000u | (uint32_t(i * 0x010203u) & 0xFFFFFF); }

bool Decode(const TextureChain& c, DecodedTexture* out, std::string* error,
            qr::gfx::LevelDecoder decode = nullptr) {
  return DecodeTextureResource(TextureHeader::Read(c.header.data()), c.data.data(), c.data.size(),
                               out, error, decode);
}

// The 8x8 pattern as uploaded and as decoded.
std::vector<uint32_t> PatternTexels() {
  std::vector<uint32_t> v(64);
  for (size_t i = 0; i < v.size(); ++i) v[i] = Pattern(i);
  return v;
}
std::vector<uint32_t> Expected() {
  std::vector<uint32_t> v = PatternTexels();
  for (uint32_t& t : v) t = Gpu(t);
  return v;
}

TEST(TextureDecode, ReplaysAnUploadIntoLevelZero) {
  const TextureChain c = Ct32Texture(3, 0, Pattern);
  DecodedTexture d;
  std::string error;
  ASSERT_TRUE(Decode(c, &d, &error)) << error;
  EXPECT_EQ(d.width, 8);
  EXPECT_EQ(d.height, 8);
  EXPECT_EQ(d.texels, Expected());
  EXPECT_EQ(d.transfers, 1u);
  EXPECT_EQ(d.bytes, 8u * 8u * 4u);
  EXPECT_TRUE(d.mips.empty());
}

TEST(TextureDecode, IndexedTextureReadsItsPaletteAtTheClutBase) {
  // An 8x8 PSMT8 texture of indices 0..7 and a PSMCT32 palette of 16x16 entries at block 64.
  std::vector<uint8_t> indices(64);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 8);
  std::vector<uint32_t> palette(256, 0);
  for (uint32_t e = 0; e < 8; ++e) palette[e] = 0x80000000u | (0x10u * (e + 1)) << 8;
  TextureChain c;
  c.Size(3, 3).Levels(1).Psm(0x13, 0x13).Tcc(1).Level(0, 0, 1).Clut(64);
  std::vector<Quadword> gif = TextureChain::Upload(0, 1, 0x13, 8, 8, indices);
  const std::vector<Quadword> clut =
      TextureChain::Upload(64, 1, 0, 16, 16, TextureChain::Bytes(palette));
  gif.insert(gif.end(), clut.begin(), clut.end());
  c.DirectTag(TextureChain::kEnd, gif);
  DecodedTexture d;
  std::string error;
  ASSERT_TRUE(Decode(c, &d, &error)) << error;
  ASSERT_EQ(d.texels.size(), 64u);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(d.texels[i], Gpu(palette[i % 8])) << "texel " << i;
  EXPECT_EQ(d.transfers, 2u);
}

// Each level j of a 16x16 texture at block 32 j, filled with its own colour.
TextureChain MipTexture(uint8_t levels, uint32_t uploaded) {
  TextureChain c;
  c.Size(4, 4).Levels(levels).Psm(0, 0).Tcc(1);
  std::vector<Quadword> gif;
  for (uint32_t j = 0; j < 7; ++j) c.Level(j, 32 * j, j == 0 ? 1 : 0);
  for (uint32_t j = 0; j < uploaded; ++j) {
    const uint32_t side = std::max(1u, 16u >> j);
    const std::vector<uint32_t> texels(size_t(side) * side, 0x80000000u | (j + 1) * 0x111111u);
    const std::vector<Quadword> up =
        TextureChain::Upload(32 * j, 1, 0, side, side, TextureChain::Bytes(texels));
    gif.insert(gif.end(), up.begin(), up.end());
  }
  c.DirectTag(TextureChain::kEnd, gif);
  return c;
}

TEST(TextureDecode, LevelCountDecidesTheMipLevels) {
  struct Case {
    const char* label;
    uint8_t levels;
    size_t mips;
  } cases[] = {
      {"count 0: level 0 only", 0, 0}, {"count 1: level 0 only", 1, 0},
      {"count 3: two mips", 3, 2},     {"count 9: levels 0..6", 9, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    DecodedTexture d;
    std::string error;
    ASSERT_TRUE(Decode(MipTexture(k.levels, 3), &d, &error)) << error;
    ASSERT_EQ(d.mips.size(), k.mips);
    for (size_t j = 1; j <= d.mips.size(); ++j) {
      const size_t side = std::max<size_t>(1, 16 >> j);
      ASSERT_EQ(d.mips[j - 1].size(), side * side) << "level " << j;
      // Levels 1 and 2 were uploaded at their own bases; the others read empty memory.
      const uint32_t want = j < 3 ? Gpu(0x80000000u | uint32_t(j + 1) * 0x111111u) : 0;
      EXPECT_EQ(d.mips[j - 1].front(), want) << "level " << j;
    }
  }
}

TEST(TextureDecode, AMipLevelOfTheWrongSizeEndsTheChain) {
  // Level 2 (log2 size 2) comes back one texel short: levels 0 and 1 stay, the decode succeeds.
  auto short_at_two = [](const orvo::gs::VramImage& memory, const orvo::gs::TexReadView& view,
                         std::vector<uint32_t>& out) {
    orvo::gs::TextureDecoder::Decode(memory, view, nullptr, nullptr, out);
    if (view.tw == 2) out.pop_back();
  };
  DecodedTexture d;
  std::string error;
  ASSERT_TRUE(Decode(MipTexture(5, 3), &d, &error, short_at_two)) << error;
  EXPECT_EQ(d.mips.size(), 1u);
  EXPECT_EQ(d.texels.size(), 256u);

  // At level 0 it is a failure.
  auto short_always = [](const orvo::gs::VramImage& memory, const orvo::gs::TexReadView& view,
                         std::vector<uint32_t>& out) {
    orvo::gs::TextureDecoder::Decode(memory, view, nullptr, nullptr, out);
    out.pop_back();
  };
  DecodedTexture untouched;
  untouched.width = 99;
  EXPECT_FALSE(Decode(MipTexture(5, 3), &untouched, &error, short_always));
  EXPECT_EQ(error, "decoder produced the wrong texel count");
  EXPECT_EQ(untouched.width, 99);
}

TEST(TextureDecode, DamagedChainsFailWithTheirMessage) {
  const std::vector<Quadword> upload = TextureChain::Upload(
      0, 1, 0, 8, 8, TextureChain::Bytes(std::vector<uint32_t>(64, 0x80FFFFFFu)));
  struct Case {
    const char* label;
    TextureChain chain;
    const char* error;
  } cases[] = {
      {"REF first", TextureChain{}.Tag(TextureChain::kRef, upload, 0, TextureChain::Direct(22)),
       "DMA tag with an absolute address (NEXT/REF/REFS/CALL/REFE) inside a texture chain"},
      {"REF after a CNT",
       TextureChain{}.Tag(TextureChain::kCnt, {}).Tag(TextureChain::kRef, {}),
       "DMA tag with an absolute address (NEXT/REF/REFS/CALL/REFE) inside a texture chain"},
      {"QWC past the data",
       TextureChain{}.Tag(TextureChain::kCnt, upload, 0, TextureChain::Direct(22), 23),
       "DMA tag's data runs past the packet"},
      {"QWC 0xFFFF of a tiny chain", TextureChain{}.Tag(TextureChain::kEnd, {}, 0, 0, 0xFFFF),
       "DMA tag's data runs past the packet"},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.label);
    k.chain.Size(3, 3).Levels(1).Tcc(1).Level(0, 0, 1);
    DecodedTexture d;
    std::string error;
    EXPECT_FALSE(Decode(k.chain, &d, &error));
    EXPECT_EQ(error, k.error);
    EXPECT_TRUE(d.texels.empty());
  }

  TextureChain big = Ct32Texture(3, 0, Pattern);
  big.Size(11, 3);
  std::string error;
  DecodedTexture d;
  EXPECT_FALSE(Decode(big, &d, &error));
  EXPECT_EQ(error, "texture size power out of range");
  big.Size(3, 11);
  EXPECT_FALSE(Decode(big, &d, nullptr));
}

// A local copy moves texels where the texture reads them; copies past the chain's budget of
// pixels are refused whole, and the chain with them.
TEST(TextureDecode, LocalCopiesMoveTexelsWithinTheChainsBudget) {
  TextureChain moved = Ct32Texture(3, 64, Pattern);  // uploaded at block 64
  moved.Level(0, 0, 1);                               // read at block 0
  moved.data.clear();
  moved.DirectTag(TextureChain::kCnt,
                  TextureChain::Upload(64, 1, 0, 8, 8, TextureChain::Bytes(
                      std::vector<uint32_t>(64, 0x80123456u))));
  moved.DirectTag(TextureChain::kEnd, TextureChain::LocalCopy(64, 1, 0, 1, 0, 0, 0, 0, 0, 8, 8));
  DecodedTexture d;
  std::string error;
  ASSERT_TRUE(Decode(moved, &d, &error)) << error;
  EXPECT_EQ(d.texels[0], Gpu(0x80123456u));
  EXPECT_EQ(d.texels[63], Gpu(0x80123456u));

  TextureChain heavy;
  heavy.Size(3, 3).Levels(1).Tcc(1).Level(0, 0, 1);
  for (int i = 0; i < 16; ++i) {
    heavy.DirectTag(TextureChain::kCnt,
                    TextureChain::LocalCopy(0, 1, 0, 1, 0, 0, 0, 0, 1, 4095, 4095));
  }
  EXPECT_FALSE(Decode(heavy, &d, &error));
  EXPECT_EQ(error, "texture chain's local copies move more than 4,194,304 pixels");
}

// The header's GS fields keep their registers' widths: bits above a base's 14 or a width's 6
// are not part of the texture's address.
TEST(TextureDecode, HeaderFieldsAreCutToTheirRegisters) {
  TextureChain c = Ct32Texture(3, 64, Pattern);
  c.Level(0, 64 | 0xFFFFC000u, 1 | 0xFFFFFFC0u).Psm(0x40, 0xC0);
  const TextureHeader h = TextureHeader::Read(c.header.data());
  EXPECT_EQ(h.tbp[0], 64u);
  EXPECT_EQ(h.tbw[0], 1u);
  EXPECT_EQ(h.psm, 0u);
  EXPECT_EQ(h.upload_psm, 0u);
  DecodedTexture d;
  std::string error;
  ASSERT_TRUE(Decode(c, &d, &error)) << error;
  EXPECT_EQ(d.texels, Expected());
}

TEST(TextureDecode, ChainsEndAtRetEndOrTheirData) {
  const std::vector<Quadword> upload =
      TextureChain::Upload(0, 1, 0, 8, 8, TextureChain::Bytes(PatternTexels()));
  const std::vector<Quadword> white = TextureChain::Upload(
      0, 1, 0, 8, 8, TextureChain::Bytes(std::vector<uint32_t>(64, 0x80FFFFFFu)));
  // Without END or RET the walk stops at the end of the data; after RET or END nothing more is
  // replayed (the second upload, which would paint the texture white, is never seen).
  TextureChain no_end;
  no_end.DirectTag(TextureChain::kCnt, upload);
  TextureChain ret;
  ret.DirectTag(TextureChain::kRet, upload).DirectTag(TextureChain::kCnt, white);
  TextureChain split;  // one DIRECT run over two tags
  split.Tag(TextureChain::kCnt, {upload.begin(), upload.begin() + 7}, 0,
            TextureChain::Direct(uint32_t(upload.size())))
      .Tag(TextureChain::kEnd, {upload.begin() + 7, upload.end()});
  TextureChain trailing = no_end;  // a tail of less than one tag is no tag
  trailing.Raw(std::vector<uint8_t>(12, 0xEE));
  for (TextureChain* c : {&no_end, &ret, &split, &trailing}) {
    c->Size(3, 3).Levels(1).Tcc(1).Level(0, 0, 1);
    DecodedTexture d;
    std::string error;
    ASSERT_TRUE(Decode(*c, &d, &error)) << error;
    EXPECT_EQ(d.texels, Expected());
  }
}

TEST(TextureDecode, TruncatedPacketsDecodeWhatCame) {
  // The DIRECT run, the IMAGE packet's NLOOP and the PACKED tag's NLOOP x NREG all claim more
  // than the chain holds: the replay stops at the data's end, half the texels arrived.
  std::vector<uint32_t> texels(64, 0x80123456u);
  std::vector<Quadword> upload = TextureChain::Upload(0, 1, 0, 8, 8, TextureChain::Bytes(texels));
  upload[5].low = (upload[5].low & ~uint64_t(0x7FFF)) | 0x7FFF;  // IMAGE NLOOP 32767
  upload.resize(upload.size() - 8);
  TextureChain c;
  c.Size(3, 3).Levels(1).Tcc(1).Level(0, 0, 1);
  c.Tag(TextureChain::kEnd, upload, 0, TextureChain::Direct(0));
  DecodedTexture d;
  std::string error;
  ASSERT_TRUE(Decode(c, &d, &error)) << error;
  EXPECT_EQ(d.bytes, 8u * 16u);
  EXPECT_EQ(d.texels[0], Gpu(0x80123456u));

  TextureChain packed;
  packed.Size(3, 3).Levels(1).Level(0, 0, 1);
  packed.Tag(TextureChain::kEnd, {{uint64_t(0x7FFF) | uint64_t(0) << 60, 0xEEEEEEEEEEEEEEEEull}},
             0, TextureChain::Direct(0));
  EXPECT_TRUE(Decode(packed, &d, &error)) << error;
  EXPECT_EQ(d.transfers, 0u);
}

TEST(TextureDecode, DirectZeroCarries65536Quadwords) {
  // 65,514 empty GIF tags, then the 22 quadwords of the upload: the last of them is the 65,536th
  // quadword of the run, so a run one quadword shorter loses the last texels.
  const std::vector<Quadword> upload =
      TextureChain::Upload(0, 1, 0, 8, 8, TextureChain::Bytes(PatternTexels()));
  ASSERT_EQ(upload.size(), 22u);
  TextureChain c;
  c.Size(3, 3).Levels(1).Tcc(1).Level(0, 0, 1);
  c.Tag(TextureChain::kCnt, std::vector<Quadword>(65536 - 22), 0, TextureChain::Direct(0))
      .Tag(TextureChain::kEnd, upload);
  DecodedTexture d;
  std::string error;
  ASSERT_TRUE(Decode(c, &d, &error)) << error;
  EXPECT_EQ(d.texels, Expected());
}

TEST(TextureDecode, ThreadsDecodeIndependently) {
  const TextureChain a = Ct32Texture(5, 0, Pattern);
  const TextureChain b = Ct32Texture(5, 64, [](size_t i) { return 0x40000000u | uint32_t(i); });
  DecodedTexture alone_a, alone_b;
  ASSERT_TRUE(Decode(a, &alone_a, nullptr));
  ASSERT_TRUE(Decode(b, &alone_b, nullptr));
  ASSERT_NE(alone_a.texels, alone_b.texels);
  std::vector<uint32_t> seen[2][20];
  std::thread ta([&] {
    for (auto& s : seen[0]) {
      DecodedTexture d;
      if (Decode(a, &d, nullptr)) s = d.texels;
    }
  });
  std::thread tb([&] {
    for (auto& s : seen[1]) {
      DecodedTexture d;
      if (Decode(b, &d, nullptr)) s = d.texels;
    }
  });
  ta.join();
  tb.join();
  for (const auto& s : seen[0]) EXPECT_EQ(s, alone_a.texels);
  for (const auto& s : seen[1]) EXPECT_EQ(s, alone_b.texels);
}

}  // namespace
