/*
 * Builds font files in memory, damages one thing in each and checks which part FontProblem names.
 * An empty answer means the bytes read as a font; otherwise the answer names the part where
 * reading stopped, which need not be the part that was damaged. FontFile holds the fields, a
 * damage function changes them, and Bytes() gives the bytes under test. The second test leaves the
 * fields mostly alone and cuts the finished bytes short.
 */
#include "hle/language/font_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/fixtures/font_writer.h"

namespace qr::language {
namespace {

using fixtures::FontFile;
using fixtures::FontShader;

TEST(FontCheck, EachStepNamesItsPart) {
  const struct {
    const char* label;
    std::function<void(FontFile*)> damage;
    const char* problem;
  } cases[] = {
      {"a good font", [](FontFile*) {}, ""},
      {"three pages, four shaders of kinds with extra bytes",
       [](FontFile* f) {
         f->pages.resize(3);
         // Each pair is a shader's kind and its extra bytes as written. The reader goes by the
         // kind, so kind 23 written with 0 extra bytes, or kind 25 with 12, throws off what
         // follows and the failure surfaces at the glyphs.
         f->pages[1].shaders = {{16, 4}, {23, 12}, {26, 20}, {28, 8}};
         f->pages[2].shaders = {{17, 4}, {24, 4}, {25, 0}, {-5, 0}};
       },
       ""},
      {"256 glyphs", [](FontFile* f) { f->glyphs = 256; }, ""},
      {"no shaders, a 256-byte material", [](FontFile* f) {
         f->pages[0].shaders.clear();
         f->pages[0].material_bytes = 256;
       },
       ""},
      {"page count 0", [](FontFile* f) { f->page_count = 0; }, "page count 0"},
      {"page count 4", [](FontFile* f) { f->page_count = 4; }, "page count 4"},
      {"a page missing", [](FontFile* f) { f->page_count = 2; }, "page 1's texture"},
      {"texture of 127 bytes", [](FontFile* f) { f->pages[0].texture_bytes = 127; },
       "page 0's texture"},
      {"material of 257 bytes", [](FontFile* f) { f->pages[0].material_bytes = 257; },
       "page 0's material"},
      {"five shaders", [](FontFile* f) { f->pages[0].shaders.resize(5); }, "page 0's material"},
      {"kind 23 without its 12 extra bytes", [](FontFile* f) { f->pages[0].shaders = {{23, 0}}; },
       "the glyphs"},
      {"kind 25 with extra bytes it does not take",
       [](FontFile* f) { f->pages[0].shaders = {{25, 12}}; }, "the glyphs"},
      {"an animated shader", [](FontFile* f) { f->pages[0].shaders[0].animated = 1; },
       "a shader (an animated one is not a font's)"},
      {"0 glyphs", [](FontFile* f) { f->glyphs = 0; }, "the glyphs"},
      {"257 glyphs", [](FontFile* f) { f->glyphs = 257; }, "the glyphs"},
      {"table count one short", [](FontFile* f) { f->table_count = 1; },
       "the codepoint table (QRGM) after the glyphs"},
      {"another magic", [](FontFile* f) { f->magic = "QRGN"; },
       "the codepoint table (QRGM) after the glyphs"},
      {"code points missing", [](FontFile* f) { f->code_points = 1; },
       "the codepoint table (QRGM) after the glyphs"},
      {"one byte after the table", [](FontFile* f) { f->trailing = "x"; },
       "bytes after the codepoint table"},
  };
  for (const auto& c : cases) {
    // A new font for each case keeps one damage from reaching the next.
    FontFile font;
    c.damage(&font);
    EXPECT_EQ(FontProblem(font.Bytes()), c.problem) << c.label;
  }
}

TEST(FontCheck, CutFilesNeverReadPastTheirEnd) {
  // The first byte is 1, but the count is cut short and so is reported as 0.
  EXPECT_EQ(FontProblem({1, 0, 0}), "page count 0");  // 3 bytes
  FontFile font;
  font.pages[0].shaders = {{23, 12}};
  const std::vector<uint8_t> whole = font.Bytes();
  ASSERT_EQ(FontProblem(whole), "");
  // Every cut of a good file fails with some part named (run under the sanitizers, no read past
  // the cut).
  for (size_t size = 0; size < whole.size(); ++size) {
    // The prefix gets a vector of its own, so that a read past the cut leaves the allocation and a
    // sanitizer sees it; a view into the whole file would hide it.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
    EXPECT_NE(FontProblem(cut), "") << size;
  }
  // The body of the shader cut after its byte 29: the body, not the animated byte, is missing.
  const size_t body_at = 4 + 12 + 128 + 16 + 16 + 4 + 4 + 12;
  // body_at comes to 196, so 236 bytes stay, 40 of them from the body on.
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(body_at + 40));
  EXPECT_EQ(FontProblem(cut), "a shader");
  // A second shader whose kind is missing.
  font.pages[0].shader_count = 2;
  const std::vector<uint8_t> two = font.Bytes();
  EXPECT_EQ(FontProblem({two.begin(), two.begin() + long(body_at + 90)}), "a shader");
}

}  // namespace
}  // namespace qr::language
