/*
 * Builds shaped-text records by hand in bound guest memory and checks the diagnostic text made
 * from them. ShapedRecord writes raw fields at fixed offsets, turning screen pixels into guest
 * coordinates, and the tests read the result straight from ShapedReport or from what the import
 * prints to stderr. The report takes the frame's origin off again, so the pixels written should
 * come back in the text. The last test covers the environment switch alone.
 */
#include "hle/language/text_imports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hle/gfx/frame_front.h"
#include "tests/fixtures/bound_memory.h"
#include "tests/fixtures/env_scope.h"

namespace qr::language {
namespace {

constexpr uint32_t kRecord = 0x200000;
constexpr uint32_t kString = 0x300000;
// The frame of a 512 x 448 picture: GS origin 1792, 1824.
const ShapedFrame kFrame{1792.0f, 1824.0f, 512, 448, 41};

// A shaped-text record in guest memory, coordinates given in screen pixels.
class ShapedRecord {
 public:
  // Fields a test leaves alone stay zero, and a zero coordinate is not pixel 0: it prints as 0 /
  // 16 - 1792 = -1792.0 in x and -1824.0 in y.
  explicit ShapedRecord(fixtures::BoundMemory& memory) : r_(memory.begin() + kRecord) {
    std::memset(r_, 0, kShapedTextBytes);
  }
  void Word(uint32_t offset, uint32_t v) { std::memcpy(r_ + offset, &v, 4); }
  // Coordinates are stored in sixteenths of a pixel with the origin added: pixel 10 becomes (10 +
  // 1792) * 16 = 28832.
  void X(uint32_t offset, float px) { Float(offset, (px + kFrame.origin_x) * 16.0f); }
  void Y(uint32_t offset, float px) { Float(offset, (px + kFrame.origin_y) * 16.0f); }
  void Float(uint32_t offset, float v) { std::memcpy(r_ + offset, &v, 4); }
  void Line(uint32_t l, int32_t first, int32_t count) {
    // The 64 lines end at 48 + 24 * 64 = 1584, where the glyphs start, so an index of 64 or more
    // would write over glyphs.
    const uint32_t at = 48 + 24 * l;
    X(at, 1);
    Y(at + 4, 2);
    X(at + 8, 3);
    Y(at + 12, 4);
    Word(at + 16, uint32_t(first));
    Word(at + 20, uint32_t(count));
  }
  void Glyph(uint32_t g, uint32_t code_point, uint8_t font, uint8_t index, float x0, float x1) {
    const uint32_t at = 1584 + 16 * g;
    Word(at, code_point);
    r_[at + 6] = font;
    r_[at + 7] = index;
    X(at + 8, x0);
    X(at + 12, x1);
  }
  std::string Report() const { return ShapedReport(r_, kFrame); }

 private:
  uint8_t* r_;
};

TEST(ShapedText, TheReportCapsLinesAndGlyphs) {
  fixtures::BoundMemory memory;
  std::memcpy(memory.begin() + kString, "Hi\x01", 4);
  ShapedRecord r(memory);
  r.Word(0, kString);
  r.X(4, 10);
  r.Y(8, 20);
  r.Word(12, 0x12);
  r.Word(16, 1);
  r.Word(20, 3);
  r.Word(24, 70);   // lines
  r.Word(28, 512);  // glyphs
  r.X(32, -1.5f);
  r.Y(36, 0);
  r.X(40, 100);
  // 30.25 is exact in binary, so printing one decimal rounds the tie to the even digit, 30.2.
  r.Y(44, 30.25f);
  r.Line(0, 600, 2);  // a first glyph past 511: no glyphs
  r.Line(1, 510, 3);  // glyphs 510 and 511 only
  r.Line(2, 0, 1);
  // Font 1 prints as "a", fonts 0 and 2 as "g", followed by the index and the code point in hex.
  r.Glyph(0, 0x627, 1, 7, 5, 9.5f);
  r.Glyph(510, 0x41, 0, 5, 10, 20);
  r.Glyph(511, 0x42, 2, 255, 20, 30);
  const std::string report = r.Report();
  EXPECT_EQ(report.rfind("[qr.text.shape] present 42 rtl 1 align 0x12 anchor (10.0 20.0) box "
                         "(-1.5 0.0)-(100.0 30.2) lines 70 glyphs 512 missing 3 | line 0 (1.0 "
                         "2.0)-(3.0 4.0): | line 1 (1.0 2.0)-(3.0 4.0): g5:0041@10.0-20.0 "
                         "g255:0042@20.0-30.0 | line 2 (1.0 2.0)-(3.0 4.0): a7:0627@5.0-9.5 | line 3 ",
                         0),
            0u)
      << report;
  EXPECT_NE(report.find(" | line 63 (-1792.0 -1824.0)-(-1792.0 -1824.0): | frame 512x448 string "
                        "'Hi\\x01'\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find(" | line 64 "), std::string::npos);
}

TEST(ShapedText, GlyphsStopAtTheRecordsCountAndPiecesAt159Characters) {
  fixtures::BoundMemory memory;
  ShapedRecord r(memory);
  r.Word(24, 1);
  r.Word(28, 2);
  // The line claims five glyphs, but the record's count of two wins.
  r.Line(0, 0, 5);
  r.Float(4, 3e38f);  // an anchor of 38 digits: the first piece is cut
  r.Float(8, 3e38f);
  r.Float(32, 3e38f);
  r.Float(36, 3e38f);
  const std::string report = r.Report();
  // Each number takes 38 digits and ".0", so four need 160 characters before any label. The cut
  // must not swallow the line piece that follows.
  EXPECT_EQ(report.find(" | line 0 "), 159u) << report;
  EXPECT_NE(report.find("(3.0 4.0): g0:0000@-1792.0--1792.0 g0:0000@-1792.0--1792.0 | frame 512x448 "
                        "string ''\n"),
            std::string::npos)
      << report;
}

TEST(ShapedText, TheImportReportsOverTheRenderersFrame) {
  fixtures::BoundMemory memory;
  gfx::testing::ResetFrameFront();  // no frame latched: the renderer's 512 x 448
  ShapedRecord r(memory);
  r.Word(24, 1);
  r.Line(0, 0, 0);
  r.X(4, 12.5f);
  ::testing::internal::CaptureStderr();
  orve_text_shaped(kRecord);
  // This record would end one byte past guest memory. The single newline checked below shows that
  // the call printed nothing.
  orve_text_shaped(uint32_t(GuestMemorySize()) - kShapedTextBytes + 1);  // past the end: nothing
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[qr.text.shape] present ", 0), 0u) << err;
  EXPECT_NE(err.find(" anchor (12.5 -1824.0) "), std::string::npos) << err;
  EXPECT_NE(err.find(" | line 0 (1.0 2.0)-(3.0 4.0): | frame 512x448 string ''\n"), std::string::npos)
      << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1);  // one line
  gfx::testing::ResetFrameFront();
}

TEST(ShapedText, TheDiagnosticSwitchIsSetByAnyValue) {
  {
    fixtures::EnvScope unset("QR_GFX_DIAG_TEXT", nullptr);
    EXPECT_EQ(orve_text_diag(), 0u);
  }
  // An empty value still counts as set.
  fixtures::EnvScope empty("QR_GFX_DIAG_TEXT", "");
  EXPECT_EQ(orve_text_diag(), 1u);
}

}  // namespace
}  // namespace qr::language
