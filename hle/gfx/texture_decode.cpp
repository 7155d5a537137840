#include "hle/gfx/texture_decode.h"

#include <algorithm>
#include <memory>

#include "engine/base/bytes.h"
#include "engine/base/failure.h"
#include "engine/gs/transfer_engine.h"

namespace qr::gfx {
namespace {

using orvo::bytes::Load16;
using orvo::bytes::Load32;
using orvo::bytes::Load64;

constexpr uint32_t kTagCnt = 1, kTagRet = 6, kTagEnd = 7;
constexpr uint8_t kRegBitbltbuf = 0x50, kRegTrxdir = 0x53;
constexpr uint32_t kAd = 0xE;  // the A+D register descriptor
// The pixels the local copies of one chain may move: four times a 1024 x 1024 texture, the
// largest a header names. Past it a chain of a few bytes could hold the decode for minutes.
constexpr uint64_t kChainCopyPixels = uint64_t(1) << 22;

// The GIF side of the replay: one packet's tag and what of its data is left.
struct GifState {
  enum Mode { kTag, kPacked, kSkip, kImage } mode = kTag;
  uint64_t left = 0;   // packed registers, skipped quadwords or image quadwords still to come
  uint64_t regs = 0;   // the packed tag's register descriptors
  uint32_t nreg = 1;
  uint64_t index = 0;  // the packed register next to come
};

// Feeds the chain's quadwords to the GS transfer engine as the VIF and GIF would.
class ChainReplay {
 public:
  explicit ChainReplay(orvo::gs::VramImage& memory) : engine_(memory) {}

  orvo::gs::TransferEngine& engine() { return engine_; }
  uint32_t transfers() const { return transfers_; }
  uint32_t bytes() const { return bytes_; }

  // One VIF code: DIRECT and DIRECTHL open a GIF run (immediate 0 is 65,536 quadwords); other
  // codes carry nothing the texture needs.
  void VifCode(uint32_t code) {
    const uint32_t command = (code >> 24) & 0x7F;
    if (command != 0x50 && command != 0x51) return;
    const uint32_t immediate = code & 0xFFFF;
    gif_left_ = immediate == 0 ? 65536 : immediate;
  }

  // One data quadword of a tag.
  void Quadword(const uint8_t* q) {
    if (gif_left_ == 0) {
      for (int i = 0; i < 4 && gif_left_ == 0; ++i) VifCode(Load32(q + 4 * i));
      return;
    }
    --gif_left_;
    GifQuadword(q);
  }

 private:
  void GifQuadword(const uint8_t* q) {
    switch (gif_.mode) {
      case GifState::kTag: return GifTag(q);
      case GifState::kPacked: return Packed(q);
      case GifState::kSkip: break;
      case GifState::kImage:
        engine_.WriteImage(q, 16);
        bytes_ += 16;
        break;
    }
    if (--gif_.left == 0) gif_.mode = GifState::kTag;
  }

  void GifTag(const uint8_t* q) {
    const uint64_t low = Load64(q);
    const uint64_t nloop = low & 0x7FFF;
    const uint32_t flg = uint32_t(low >> 58) & 3;
    const uint32_t nreg = uint32_t(low >> 60) == 0 ? 16 : uint32_t(low >> 60);
    gif_ = GifState{};
    if (nloop == 0) return;
    if (flg == 0) {
      gif_ = GifState{GifState::kPacked, nloop * nreg, Load64(q + 8), nreg, 0};
    } else if (flg == 1) {
      // REGLIST: two registers a quadword.
      gif_ = GifState{GifState::kSkip, (nloop * nreg + 1) / 2};
    } else {
      gif_ = GifState{GifState::kImage, nloop};
    }
  }

  void Packed(const uint8_t* q) {
    const uint32_t descriptor = uint32_t(gif_.regs >> (4 * (gif_.index % gif_.nreg))) & 0xF;
    ++gif_.index;
    if (descriptor == kAd) {
      const uint8_t reg = q[8];
      if (reg == kRegTrxdir) ++transfers_;
      (void)engine_.WriteRegister(reg, Load64(q));  // registers other than the transfer's: none
    }
    if (--gif_.left == 0) gif_.mode = GifState::kTag;
  }

  orvo::gs::TransferEngine engine_;
  uint64_t gif_left_ = 0;  // GIF quadwords left in the open DIRECT run
  GifState gif_;
  uint32_t transfers_ = 0, bytes_ = 0;
};

using orvo::Fail;

// Walks the DMA chain: CNT goes on, RET and END end after their data, the end of the data ends.
bool ReplayChain(ChainReplay& replay, const uint8_t* data, size_t n, std::string* error) {
  size_t at = 0;
  while (n - at >= 16) {
    const uint8_t* tag = data + at;
    const uint32_t word = Load32(tag);
    const uint64_t qwc = word & 0xFFFF;
    const uint32_t id = (word >> 28) & 7;
    if (id != kTagCnt && id != kTagRet && id != kTagEnd) {
      return Fail(error, "DMA tag with an absolute address (NEXT/REF/REFS/CALL/REFE) inside a "
                         "texture chain");
    }
    at += 16;
    if (qwc * 16 > n - at) return Fail(error, "DMA tag's data runs past the packet");
    replay.VifCode(Load32(tag + 8));
    replay.VifCode(Load32(tag + 12));
    for (uint64_t i = 0; i < qwc; ++i, at += 16) replay.Quadword(data + at);
    if (id != kTagCnt) break;
  }
  return true;
}

orvo::gs::VramImage& ThreadImage() {
  thread_local std::unique_ptr<orvo::gs::VramImage> image;
  if (image == nullptr) {
    image = std::make_unique<orvo::gs::VramImage>();
  } else {
    image->Reset();
  }
  return *image;
}

void DefaultDecode(const orvo::gs::VramImage& memory, const orvo::gs::TexReadView& view,
                   std::vector<uint32_t>& out) {
  orvo::gs::TextureDecoder::Decode(memory, view, nullptr, nullptr, out);
}

orvo::gs::TexReadView LevelView(const TextureHeader& h, uint32_t level) {
  orvo::gs::TexReadView v;
  v.tbp = h.tbp[level] * 256;
  v.tbw = (level > 0 && h.tbw[level] == 0 ? 1 : h.tbw[level]) * 64;
  v.psm = h.psm;
  v.tw = h.log2_width > level ? h.log2_width - level : 0;
  v.th = h.log2_height > level ? h.log2_height - level : 0;
  v.tcc = h.tcc != 0;
  v.tfx = h.tfx;
  v.cbp = h.cbp * 256;
  v.cpsm = orvo::gs::kPsmCt32;
  v.csm = 0;  // CSM1
  v.ta0 = 0;
  v.ta1 = 128;
  v.aem = 0;
  return v;
}

}  // namespace

TextureHeader TextureHeader::Read(const uint8_t* b) {
  TextureHeader h;
  h.log2_width = Load16(b + 4);
  h.log2_height = Load16(b + 6);
  h.levels = b[8];
  // The GS fields keep the widths of the registers they are written to (TEX0, BITBLTBUF).
  h.psm = b[9] & 0x3F;
  h.upload_psm = b[10] & 0x3F;
  h.tcc = b[11];
  h.tfx = b[13] & 3;
  for (uint32_t i = 0; i < kTextureLevels; ++i) {
    h.tbp[i] = Load32(b + 16 + 4 * i) & 0x3FFF;
    h.tbw[i] = Load32(b + 44 + 4 * i) & 0x3F;
  }
  h.cbp = Load32(b + 72) & 0x3FFF;
  return h;
}

uint64_t DecodedTexture::LevelBytes() const {
  uint64_t texels_total = texels.size();
  for (const auto& level : mips) texels_total += level.size();
  return texels_total * 4;
}

bool DecodeTextureResource(const TextureHeader& header, const uint8_t* data, size_t n,
                           DecodedTexture* out, std::string* error, LevelDecoder decode) {
  if (header.log2_width > 10 || header.log2_height > 10) {
    return Fail(error, "texture size power out of range");
  }
  if (decode == nullptr) decode = &DefaultDecode;
  orvo::gs::VramImage& memory = ThreadImage();
  ChainReplay replay(memory);
  replay.engine().SetLocalCopyBudget(kChainCopyPixels);
  const uint64_t dbw = header.psm == 0 ? header.tbw[0] : 1;
  (void)replay.engine().WriteRegister(
      kRegBitbltbuf, (dbw & 0x3F) << 48 | uint64_t(header.upload_psm & 0x3F) << 56);
  if (data == nullptr) n = 0;
  if (!ReplayChain(replay, data, n, error)) return false;
  if (replay.engine().counters().local_copies_refused != 0) {
    return Fail(error, "texture chain's local copies move more than 4,194,304 pixels");
  }
  memory.SettleWrites();

  DecodedTexture result;
  decode(memory, LevelView(header, 0), result.texels);
  result.width = int32_t(1u << header.log2_width);
  result.height = int32_t(1u << header.log2_height);
  result.transfers = replay.transfers();
  result.bytes = replay.bytes();
  if (result.texels.size() != size_t(result.width) * size_t(result.height)) {
    return Fail(error, "decoder produced the wrong texel count");
  }
  const uint32_t levels = std::min<uint32_t>(header.levels, kTextureLevels);
  for (uint32_t j = 1; j < levels; ++j) {
    const orvo::gs::TexReadView view = LevelView(header, j);
    std::vector<uint32_t> level;
    decode(memory, view, level);
    if (level.size() != (size_t(1) << view.tw) * (size_t(1) << view.th)) break;
    result.mips.push_back(std::move(level));
  }
  if (out != nullptr) *out = std::move(result);
  return true;
}

}  // namespace qr::gfx
