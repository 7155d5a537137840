// The game module's disc font reader (the font start-up reads: its pages, then its glyphs), reading
// the input as a font file on a disc made for each input, through the text area's test module
// (tests/game/text2d/font_reader_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/font_writer.h"
#include "tests/fixtures/title_menus.h"
#include "tests/fuzz/module_fuzz.h"
#include "tests/game/kit/game_data.h"

QR_MODULE_SETUP("ReaderFuzz.DiscFont") {
  qr::testkit::WriteCasingTable(run.image);
  qr::fuzz::UseFuzzDisc({{"FONTS/FUZZ.FNT", qr::fuzz::DiscInput()}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "DiscFont", data, size);
  return 0;
}

// The synthetic title disc's font, and disc fonts of the writer: one page of two glyphs, and three
// pages of two shaders each over a glyph table.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds = {qr::fixtures::TitleFontFile()};
  qr::fixtures::FontFile one;
  one.code_point_table = false;
  qr::fixtures::FontFile three;
  three.code_point_table = false;
  three.pages.assign(3, qr::fixtures::FontPage{});
  for (qr::fixtures::FontPage& page : three.pages) page.shaders.push_back(qr::fixtures::FontShader{.kind = 1});
  three.glyph_table = {{1.0f, 128.0f, 80.0f, 80.0f}, {2.0f, 64.0f, 40.0f, 96.0f}};
  three.first_code = 65;
  for (const qr::fixtures::FontFile* f : {&one, &three}) {
    const std::vector<uint8_t> bytes = f->Bytes();
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  return seeds;
}
