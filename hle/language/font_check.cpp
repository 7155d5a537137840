/*
 * Walks a font once from front to back with a single Cursor and names the first part that does not
 * fit. FontProblem reads the page count, lets PageProblem move the shared cursor over each page,
 * then checks the glyphs and the codepoint table. Each length is tested with Has before the bytes
 * behind it are read or skipped.
 */
#include "hle/language/font_check.h"

#include <cstring>

#include "engine/base/bytes.h"

namespace qr::language {
namespace {

constexpr uint32_t kMaxPages = 3;
constexpr uint32_t kMinTextureBytes = 128;
constexpr uint32_t kMaxMaterialBytes = 256;
constexpr uint32_t kMaxShaders = 4;
constexpr uint32_t kShaderBodyBytes = 90;
constexpr uint32_t kAnimatedByte = 29;  // non-zero in the body of an animated shader
constexpr uint32_t kMaxGlyphs = 256;
constexpr uint32_t kGlyphBytes = 16;

// A read position in the file that never passes its end.
class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  // Subtracting from the size cannot wrap, because the position stays at or below it. Skip does no
  // test of its own, so each skip needs a Has that covers it.
  bool Has(uint64_t n) const { return bytes_.size() - at_ >= n; }
  // The u32 `offset` bytes ahead (Has(offset + 4) checked by the caller).
  uint32_t Peek32(uint64_t offset = 0) const {
    return orvo::bytes::Load32(bytes_.data() + at_ + offset);
  }
  uint8_t PeekByte(uint64_t offset) const { return bytes_[at_ + offset]; }
  const uint8_t* Here() const { return bytes_.data() + at_; }
  void Skip(uint64_t n) { at_ += n; }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::vector<uint8_t>& bytes_;
  uint64_t at_ = 0;
};

// Extra bytes before a shader's body, by its kind.
uint32_t ShaderExtraBytes(int32_t kind) {
  switch (kind) {
    case 16:
    case 17:
    case 24: return 4;
    case 23: return 12;
    case 26: return 20;
    case 28: return 8;
    default: return 0;
  }
}

std::string PageProblem(Cursor& c, uint32_t page) {
  const std::string name = "page " + std::to_string(page);
  if (!c.Has(12)) return name + "'s texture";
  const uint32_t texture = c.Peek32(8);
  c.Skip(12);
  if (texture < kMinTextureBytes || !c.Has(texture)) return name + "'s texture";
  c.Skip(texture);
  if (!c.Has(16)) return name + "'s material";
  const uint32_t material = c.Peek32(12);
  c.Skip(16);
  // The extra 4 bytes are the shader count that follows the material, read right after the skip.
  if (material > kMaxMaterialBytes || !c.Has(uint64_t{material} + 4)) return name + "'s material";
  c.Skip(material);
  const uint32_t shaders = c.Peek32();
  if (shaders > kMaxShaders) return name + "'s material";
  c.Skip(4);
  for (uint32_t s = 0; s < shaders; ++s) {
    if (!c.Has(4)) return "a shader";
    const uint32_t extra = ShaderExtraBytes(int32_t(c.Peek32()));
    c.Skip(4);
    // The animated byte counts from the body, not from the extra bytes: for kind 23 it is at 12 +
    // 29 = 41 after the kind word, so 42 bytes must be left. The whole shader then takes 12 + 90 =
    // 102.
    if (!c.Has(uint64_t{extra} + kAnimatedByte + 1) || c.PeekByte(extra + kAnimatedByte) != 0)
      return "a shader (an animated one is not a font's)";
    if (!c.Has(uint64_t{extra} + kShaderBodyBytes)) return "a shader";
    c.Skip(uint64_t{extra} + kShaderBodyBytes);
  }
  return "";
}

}  // namespace

std::string FontProblem(const std::vector<uint8_t>& font) {
  Cursor c(font);
  // A file under 4 bytes counts as 0 pages and is refused as "page count 0".
  const uint32_t pages = c.Has(4) ? c.Peek32() : 0;
  if (pages < 1 || pages > kMaxPages) return "page count " + std::to_string(pages);
  c.Skip(4);
  for (uint32_t i = 0; i < pages; ++i) {
    const std::string problem = PageProblem(c, i);
    if (!problem.empty()) return problem;
  }
  if (!c.Has(4)) return "the glyphs";
  const uint32_t glyphs = c.Peek32();
  if (glyphs < 1 || glyphs > kMaxGlyphs || !c.Has(8 + uint64_t{glyphs} * kGlyphBytes))
    return "the glyphs";
  c.Skip(8 + uint64_t{glyphs} * kGlyphBytes);
  // The order matters: the 12-byte header must be there before its tag and its count at byte 8 are
  // read, and the count must equal the glyphs' before it sizes the table.
  if (!c.Has(12) || std::memcmp(c.Here(), "QRGM", 4) != 0 || c.Peek32(8) != glyphs ||
      !c.Has(12 + uint64_t{glyphs} * 4)) {
    return "the codepoint table (QRGM) after the glyphs";
  }
  c.Skip(12 + uint64_t{glyphs} * 4);
  if (!c.AtEnd()) return "bytes after the codepoint table";
  return "";
}

}  // namespace qr::language
