// The code sections of the objects tests, built alike on the host (files of the test disc) and in
// module code (item bytes to read directly), with the code-section writer.
#pragma once

#include <stdint.h>

#include "tests/fixtures/code_section_writer.h"

namespace objects_test {

inline constexpr const char* kCodeName = "cdrom0:\\CODE\\LEVEL.BIN;1";
inline constexpr uint32_t kCodeRoom = 0x2000;
inline constexpr uint32_t kScriptList = 4;  // ResourceReferences mask bits
inline constexpr uint32_t kSoundList = 6;

// Game object 0x12: flags with instance type 3 and a property list, two receivers, OGI ids 7 and
// 8, script id 0x21, references naming sound 5 and script 0x21, an append pack of no commands.
inline void WriteCrate(qr::fixtures::CodeItemWriter& o) {
  const uint16_t ogis[] = {7, 8};
  const uint16_t scripts[] = {0x21};
  const uint32_t receivers[] = {0xAABB0001u, 0xAABB0002u};
  const uint16_t sounds[] = {5};
  o.ObjectHeader(0x00300000u | qr::fixtures::CodeItemWriter::kHasProperties |
                     qr::fixtures::CodeItemWriter::kHasReferences, 0x0000FF00u, 0x00000001u)
      .Name("crate")
      .Receivers(2, receivers)
      .Ids(2, ogis)
      .Ids(0)
      .Ids(1, scripts)
      .Ids(0)
      .Ids(1, sounds);
  o.EmptyProperties();
  o.References((1u << kScriptList) | (1u << kSoundList)).IdList(1, scripts).IdList(1, sounds);
  o.W(0x00000100u);  // an append pack word whose low byte is 0: no commands
}
// A level's code section: objects 0x12 and 0x13, main script 0x21 and header script 0x22, code
// model 0x40, sound 5 (bank 0x30 bytes at 0x10), type 5 listed, and voices 0x60 + language for
// each of the six languages.
inline uint32_t BuildLevelCode(uint8_t* buffer, uint32_t capacity) {
  qr::fixtures::CodeSectionWriter c(buffer, capacity);
  c.Begin(11);
  qr::fixtures::CodeItemWriter item;
  c.SubSection(0, 0, 2);
  WriteCrate(item);
  c.AddItem(0x12, item.data(), item.size());
  item.Clear();
  item.ObjectHeader(0, 0, 0).Name("plain").NoIds().W(0);
  c.AddItem(0x8013, item.data(), item.size());
  c.SubSection(1, 1, 2);
  item.Clear();
  item.MainScript(0x21, "walk", 0);
  c.AddItem(0x21, item.data(), item.size());
  item.Clear();
  item.HeaderScript(0x22, 1).Entry(0x22, 0);
  c.AddItem(0x22, item.data(), item.size());
  c.SubSection(2, 4, 1);
  item.Clear();
  item.W(0x00000000u).Word(0);  // no packs, then an empty command list
  c.AddItem(0x40, item.data(), item.size());
  c.SubSection(3, 5, 0);
  c.SubSection(4, 6, 1);
  item.Clear();
  item.Sound(4096, 2, 0x30, 0x10);
  c.AddItem(5, item.data(), item.size());
  for (uint32_t language = 0; language < 6; ++language) {
    c.SubSection(5 + language, 7 + language, 1);
    item.Clear();
    item.Sound(4096, 0, 0, 0);
    c.AddItem(0x60 + language, item.data(), item.size());
  }
  return c.size();
}

}  // namespace objects_test
