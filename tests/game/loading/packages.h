// The section containers of the loading tests, built alike on the host (the test disc and its
// archive) and in module code (the expected bytes), with the section writer.
#pragma once

#include <stdint.h>

#include "tests/fixtures/section_writer.h"

namespace loading_test {

enum class Package : uint8_t {
  kExample,    // kind 1, third word 0x33; items at 0x20 (0x10 bytes, seed 7, word 0xA0) and 0x40 (8, seed 9)
  kNested,     // kind 1, one item at 0x1000 (0x48 bytes, word 0xB0): the example section again
  kWideKind,   // kind 0x10001, no items
  kBigKind,    // kind 0x20000, no items
  kCut,        // the example, but the second item claims 0x100 bytes: the file ends 8 bytes into it
  kHugeTable,  // kind 1 announcing 0x10000000 items: the table cannot fit the file
  kSound2,     // kind 2 with one item
  kSound1,     // kind 1 with two items
  kShortHeader,  // the example's first five bytes: a header the file's end cuts short
};

inline constexpr const char* kExampleName = "cdrom0:\\PACK\\EXAMPLE.BIN;1";
inline constexpr const char* kNestedName = "cdrom0:\\PACK\\NESTED.BIN;1";
inline constexpr const char* kWideKindName = "cdrom0:\\PACK\\WIDE.BIN;1";
inline constexpr const char* kBigKindName = "cdrom0:\\PACK\\BIG.BIN;1";
inline constexpr const char* kCutName = "cdrom0:\\PACK\\CUT.BIN;1";
inline constexpr const char* kHugeTableName = "cdrom0:\\PACK\\HUGE.BIN;1";
inline constexpr const char* kSound2Name = "cdrom0:\\PACK\\SOUND2.BIN;1";
inline constexpr const char* kSound1Name = "cdrom0:\\PACK\\SOUND1.BIN;1";
inline constexpr const char* kShortHeaderName = "cdrom0:\\PACK\\SHORT.BIN;1";
inline constexpr uint32_t kPackageRoom = 0x1100;

// The example section at `base` of the writer's buffer. Its first item begins inside the table,
// over the second entry's item word, which therefore reads as that item's first four bytes.
inline constexpr uint32_t kExampleSecondWord = 0x2E211407u;
inline uint32_t WriteExample(qr::fixtures::SectionWriter& w, uint32_t base, uint32_t second_size = 8) {
  w.Seek(base);
  const uint32_t s = w.Section(1, 2, 0x33);
  w.Item(s, 0, base + 0x20, 0x10, 0xA0);
  w.Item(s, 1, base + 0x40, second_size, 0xA1);
  w.Seek(base + 0x20).Pattern(0x10, 7);
  w.Seek(base + 0x40).Pattern(8, 9);
  return s;
}

// Builds the package into `buffer`; answers its size.
inline uint32_t BuildPackage(Package p, uint8_t* buffer, uint32_t capacity) {
  qr::fixtures::SectionWriter w(buffer, capacity);
  switch (p) {
    case Package::kExample:
      WriteExample(w, 0);
      break;
    case Package::kNested: {
      const uint32_t top = w.Section(1, 1);
      WriteExample(w, 0x1000);
      w.Item(top, 0, 0x1000, 0x48, 0xB0);
      break;
    }
    case Package::kWideKind:
      w.Section(0x10001, 0);
      break;
    case Package::kBigKind:
      w.Section(0x20000, 0);
      break;
    case Package::kCut:
      WriteExample(w, 0, 0x100);
      break;
    case Package::kHugeTable:
      w.Word(1).Word(0x10000000).Word(0);
      w.Pattern(0x40, 1);
      break;
    case Package::kSound2: {
      const uint32_t s = w.Section(2, 1);
      w.Item(s, 0, w.Pattern(0x16, 2), 0x16, 5);
      break;
    }
    case Package::kSound1: {
      const uint32_t s = w.Section(1, 2);
      w.Item(s, 0, w.Pattern(0x16, 2), 0x16, 5);
      w.Item(s, 1, w.Pattern(0x16, 3), 0x16, 6);
      break;
    }
    case Package::kShortHeader:
      WriteExample(w, 0);
      return 5;
  }
  return w.size();
}

}  // namespace loading_test
