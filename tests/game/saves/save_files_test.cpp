// The files of a saved game: a slot file's layout and trailer, the checks of a file read back from
// a card, the header file's summaries, the icon title and the save date.
#include "game/core/heap.h"
#include "game/flow/save_files.h"
#include "game/flow/save_record.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

namespace {

constexpr u32 kGameControllerBytes = 20800;

struct Slot {
  BankFile* file;
  SaveController* record;
};

Slot NewSlot(const char* chunk) {
  u8* controller = static_cast<u8*>(MemoryAllocate(kGameControllerBytes));
  memset(controller, 0, kGameControllerBytes);
  SaveController* record = reinterpret_cast<SaveController*>(controller + kSaveControllerOffset);
  record->progress_buffer = GuestAddress(MemoryAllocate(kProgressBufferBytes));
  memset(GuestPointer<void>(record->progress_buffer), 0x11, kProgressBufferBytes);
  record->summary = 0x01020304u;
  CopyToString(&record->chunk_name, chunk);
  void* buffer = MemoryAllocate(kBankFileBytes);
  BankFile* file = ConstructBankFile(qt::NewRecord<BankFile>(), "slot", GuestAddress(buffer),
                                     GuestAddress(controller));
  return {file, record};
}

// Writes the slot and keeps its bytes as a card would.
u8* WrittenBytes(Slot slot) {
  QT_EXPECT_EQ(SaveFile::BeginWrite(&slot.file->file), 1u);
  u8* card = static_cast<u8*>(MemoryAllocate(kBankFileBytes));
  memcpy(card, GuestPointer<void>(slot.file->file.buffer), kBankFileBytes);
  SaveFile::EndWrite(&slot.file->file);
  return card;
}

u32 ReadBack(Slot slot, const u8* card) {
  QT_EXPECT_EQ(SaveFile::BeginRead(&slot.file->file), 1u);
  memcpy(GuestPointer<void>(SaveFileStream(&slot.file->file)->start), card, kBankFileBytes);
  return SaveFile::EndRead(&slot.file->file);
}

// The card's sum written out apart from the game's code, round by round in 64-bit arithmetic cut
// to 32 bits: j starts at the size, and the first byte b enters every round k = 0 .. size - 5.
u32 ReferenceSum(u8 b, u32 size) {
  u64 j = size;
  for (u64 k = 0; k + 5 <= size; ++k) {
    const u64 added = (static_cast<u64>(b) << ((24 + 19 * k) % 32)) % 0x100000000ull;
    const u64 mixed = (static_cast<u64>(b) << ((24 + 17 * k) % 32)) % 0x100000000ull;
    j = ((j + added) % 0x100000000ull) ^ mixed;
  }
  return static_cast<u32>(j);
}

void PutU32(u8* at, u32 v) { memcpy(at, &v, 4); }
u32 GetU32(const u8* at) {
  u32 v = 0;
  memcpy(&v, at, 4);
  return v;
}

}  // namespace

QT_TEST(SaveFiles, SlotFileLayout) {
  Slot slot = NewSlot("");
  u8* card = WrittenBytes(slot);
  QT_EXPECT_EQ(memcmp(card, &slot.file->file.date, 8), 0);
  QT_EXPECT_EQ(slot.file->file.date.flags & 3u, 3u);
  QT_EXPECT_EQ(GetU32(card + 8), 0x01020304u);
  QT_EXPECT_EQ(card[61481], 0x11u);  // the last byte of the progress buffer
  u32 filler = 0;
  for (u32 i = 61482; i < 62456; ++i) filler += card[i] == kSaveFiller ? 1 : 0;
  QT_EXPECT_EQ(filler, 62456u - 61482u);
  QT_EXPECT_EQ(GetU32(card + 62456), 1u);
  // The stamped day is the host clock's: the trailer holds the sum for that first byte.
  QT_EXPECT_EQ(ReferenceSum(15, 62464), 0xfa5aae00u);
  QT_EXPECT_EQ(GetU32(card + 62460), ReferenceSum(card[0], 62464));
  QT_EXPECT_EQ(slot.file->file.stream, 0u);
}

QT_TEST(SaveFiles, AWriteTakesTheLiveOptionsAndPacksTheSlotsSummary) {
  // Widescreen on, surround sound, no pads (so no vibration): the record's options take them before
  // its bytes are written, and the summary packs the record (0x01020304 with area 5: lives 4,
  // crystals 6, completion 16, character 1) over its own bits 30-31.
  qr::guest::WidescreenOn() = 1;
  qr::guest::SoundOutputMode() = 2;
  const struct {
    const char* label;
    u8 date_flags;  // of the summary's date before the write
    bool stamped;   // the summary's date stamped again
  } cases[] = {{"a summary of a save", 3, true}, {"a summary never saved", 1, false}};
  for (const auto& c : cases) {
    Slot slot = NewSlot("start");
    slot.record->options = 5u | save_options::kVibration;
    slot.record->time_played = 9000u;
    slot.file->summary.summary = 0x7FFFFFFFu;
    memset(&slot.file->summary.base.date, 0, 8);
    slot.file->summary.base.date.flags = c.date_flags;
    u8* card = WrittenBytes(slot);
    const u32 options = 5u | save_options::kWidescreen | 2u << save_options::kStereoShift;
    if (slot.record->options != options || GetU32(card + 12) != options) QT_FAIL(c.label);
    if (slot.file->summary.summary != 0x48041845u) QT_FAIL(c.label);
    if (slot.file->summary.time_played != 9000u) QT_FAIL(c.label);
    const DateRecord& date = slot.file->summary.base.date;
    if ((date.month >= 1 && date.month <= 12 && date.day >= 1) != c.stamped) QT_FAIL(c.label);
  }
  qr::guest::WidescreenOn() = 0;
  qr::guest::SoundOutputMode() = 0;
}

QT_TEST(SaveFiles, ChecksumKnownAnswers) {
  // Answers computed apart from the game's code (the rounds written out in 32-bit arithmetic):
  // only the first byte and the size enter, and the two rotations are not interchangeable
  // (with 17 and 19 swapped, 64 bytes of 3 give 0x1f442e48).
  struct Case {
    const char* label;
    u8 first;
    u8 rest;
    u32 size;
    u32 sum;
  };
  const Case cases[] = {
      {"64 bytes of 3", 3, 3, 64, 0xd6b87be4u},
      {"the other bytes do not enter", 3, 200, 64, 0xd6b87be4u},
      {"the first byte does", 4, 3, 64, 0x912c52c0u},
      {"a slot file's size", 0xA7, 0xA7, 62464, 0x73f4d500u},
      // The sum the game's own first slot file, bank0.dat, carries: its date's day is the 15th.
      {"bank0.dat stamped on a 15th", 15, 0xA5, 62464, 0xfa5aae00u},
      {"one round", 3, 3, 5, 5u},
      {"no round at four bytes", 3, 3, 4, 4u},
  };
  u8* bytes = static_cast<u8*>(MemoryAllocate(62464));
  QT_ASSERT_NE(bytes, nullptr);
  for (const Case& c : cases) {
    memset(bytes, c.rest, c.size);
    bytes[0] = c.first;
    if (SaveChecksum(bytes, c.size) != c.sum) QT_FAIL(c.label);
  }
}

QT_TEST(SaveFiles, ReadBackChecksTheTrailerAndTheRecord) {
  struct Case {
    const char* label;
    void (*change)(u8* card);
    u32 accepted;
    const char* why;  // the damaged-save line's reason, null when accepted
  };
  // The checksum reads the file's size and first byte only: a changed name length keeps it.
  static const Case cases[] = {
      {"as written", [](u8*) {}, 1, nullptr},
      {"version 2", [](u8* c) { PutU32(c + 62456, 2); }, 0, "its version word is 2"},
      {"version 0", [](u8* c) { PutU32(c + 62456, 0); }, 0, "its version word is 0"},
      {"cut after its record (the rest of the stream its filler)",
       [](u8* c) { memset(c + 62000, kSaveFiller, kBankFileBytes - 62000); }, 0, "it is cut short before its trailer"},
      {"day changed", [](u8* c) { c[0] = static_cast<u8>(c[0] + 1); }, 0, "its checksum does not match its bytes"},
      {"stored checksum 0", [](u8* c) { PutU32(c + 62460, 0); c[0] = static_cast<u8>(c[0] + 1); }, 1, nullptr},
      {"chunk name longer than a slot", [](u8* c) { PutU32(c + 8 + 12, 975); }, 0,
       "its chunk name claims 975 bytes (at most 974)"},
      {"chunk name length 0xFFFFFFFF", [](u8* c) { PutU32(c + 8 + 12, 0xFFFFFFFFu); }, 0,
       "its chunk name claims 4294967295 bytes (at most 974)"},
  };
  for (const Case& c : cases) {
    Slot slot = NewSlot("start");
    u8* card = WrittenBytes(slot);
    c.change(card);
    slot.record->summary = 0;
    CopyToString(&slot.record->chunk_name, "other");
    memset(&slot.file->file.date, 0xEE, 8);
    const u32 lines = qt::Calls("orve_system_kputs");
    QT_EXPECT_EQ(ReadBack(slot, card), c.accepted);
    QT_ASSERT_EQ(qt::Calls("orve_system_kputs"), lines + (c.why != nullptr ? 1 : 0));
    if (c.why != nullptr) {
      const char* said = GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", lines, 0)));
      const char head[] = "[quillrun] saves: \"slot\": ";
      const char tail[] = "; the save is damaged and not loaded\n";
      const u32 n = strlen(head), m = strlen(c.why);
      if (strncmp(said, head, n) != 0 || strncmp(said + n, c.why, m) != 0 || strcmp(said + n + m, tail) != 0) {
        QT_FAIL(c.label);
      }
    }
    // The date is taken from the file only when it is accepted.
    QT_EXPECT_EQ(memcmp(&slot.file->file.date, card, 8) == 0, c.accepted != 0);
    QT_EXPECT_EQ(slot.file->file.stream, 0u);
    QT_EXPECT_EQ(slot.record->summary, c.accepted != 0 ? 0x01020304u : 0u);
    QT_EXPECT_EQ(strcmp(TextOf(&slot.record->chunk_name), c.accepted != 0 ? "start" : "other"), 0);
  }
}

QT_TEST(SaveFiles, HeaderFileKeepsTheFourSummaries) {
  SaveSummary* written[4];
  SaveSummary* read[4];
  u32* out_list = static_cast<u32*>(MemoryAllocate(16));
  u32* in_list = static_cast<u32*>(MemoryAllocate(16));
  const char* texts[4] = {"", "one", "two slot", "three"};
  for (u32 i = 0; i < 4; ++i) {
    written[i] = ConstructBankSummary(qt::NewRecord<SaveSummary>());
    read[i] = ConstructBankSummary(qt::NewRecord<SaveSummary>());
    written[i]->summary = 0x100u + i;
    written[i]->time_played = 9000u * i;
    written[i]->base.date.day = static_cast<u8>(i + 1);
    CopyToString(&written[i]->base.text, texts[i]);
    out_list[i] = GuestAddress(written[i]);
    in_list[i] = GuestAddress(read[i]);
  }
  void* buffer = MemoryAllocate(kFolderFileBytes);
  FolderFile* out = ConstructFolderFile(qt::NewRecord<FolderFile>(), "head", GuestAddress(buffer), 4,
                                        GuestAddress(out_list));
  FolderFile* in = ConstructFolderFile(qt::NewRecord<FolderFile>(), "head", GuestAddress(buffer), 4,
                                       GuestAddress(in_list));
  QT_ASSERT_EQ(SaveFile::BeginWrite(&out->file), 1u);
  u8* card = static_cast<u8*>(MemoryAllocate(kFolderFileBytes));
  memcpy(card, buffer, kFolderFileBytes);
  SaveFile::EndWrite(&out->file);
  QT_ASSERT_EQ(SaveFile::BeginRead(&in->file), 1u);
  memcpy(buffer, card, kFolderFileBytes);
  QT_ASSERT_EQ(SaveFile::EndRead(&in->file), 1u);
  for (u32 i = 0; i < 4; ++i) {
    QT_EXPECT_EQ(read[i]->summary, 0x100u + i);
    QT_EXPECT_EQ(read[i]->time_played, 9000u * i);
    QT_EXPECT_EQ(read[i]->base.date.day, i + 1);
    QT_EXPECT_EQ(read[i]->base.text.length, static_cast<s32>(strlen(texts[i])));
  }
  QT_EXPECT_EQ(strcmp(TextOf(&read[2]->base.text), "two slot"), 0);
}

QT_TEST(SaveFiles, IconTitleLineBreak) {
  // The kit's codes: 'a' 0x8281, '0' 0x824F, a space (and so a '~') 0x8140.
  qt::UseKitIconCodes();
  struct Case {
    const char* text;
    u16 line_break;
    const char* stored;
    u32 characters;  // codes written
    u16 first[3];    // the first three codes, high byte first in the image
  };
  static const Case cases[] = {
      {"abcd~efgh", 8, "abcd efgh", 9, {0x8281, 0x8282, 0x8283}},
      {"abc", 6, "abc", 3, {0x8281, 0x8282, 0x8283}},
      {"a~b~c", 6, "a b c", 5, {0x8281, 0x8140, 0x8282}},
      {"~ab", 0, " ab", 3, {0x8140, 0x8281, 0x8282}},
      {"ab~", 4, "ab ", 3, {0x8281, 0x8282, 0x8140}},
      {"", 0, "", 0, {0, 0, 0}},
      {"0123456789012345678901234567890123456789", 80,
       "0123456789012345678901234567890123456789", 32, {0x824F, 0x8250, 0x8251}},
  };
  for (const Case& c : cases) {
    IconSysFile* f = ConstructIconSysFile(qt::NewRecord<IconSysFile>(), "icon.sys");
    memset(f->image, 0xEE, sizeof f->image);
    IconSysFile::SetTitle(f, c.text);
    u16 line_break = 0;
    memcpy(&line_break, f->image + icon_sys::kLineBreak, 2);
    if (line_break != c.line_break) QT_FAIL(c.text);
    if (strcmp(f->title.text != 0 ? TextOf(&f->title) : "", c.stored) != 0) QT_FAIL(c.text);
    const u8* codes = f->image + icon_sys::kTitle;
    for (u32 i = 0; i < 3 && i < c.characters; ++i) {
      if ((codes[2 * i] << 8 | codes[2 * i + 1]) != c.first[i]) QT_FAIL(c.text);
    }
    for (u32 i = 2 * c.characters; i < 64; ++i) {
      if (codes[i] != 0) QT_FAIL(c.text);  // the rest of the 64 bytes zeroed
    }
    // Nothing else: not the words beside the line break, not the field's last 4 bytes.
    for (u32 i = 0; i < sizeof f->image; ++i) {
      const bool title = i >= icon_sys::kTitle && i < icon_sys::kTitle + 64;
      const bool written = (i >= 6 && i < 8) || title;
      if (!written && f->image[i] != 0xEEu) QT_FAIL(c.text);
    }
  }
}

namespace {
// Red 0x01, green 0x81, blue 0x03, alpha 0x83: odd channels whose neighbours' edge bits differ, so
// that a channel's mask or shift one off gives another value.
constexpr u32 kOddColour = 0x83038101u;
const f32 kDirection[4] = {0.5f, -1.0f, 2.0f, 0.25f};
}  // namespace

namespace {
// Each setter's call of the table below.
void Transparency1(IconSysFile* f) { IconSysFile::SetTransparency(f, 1.0f); }
void TransparencyHalf(IconSysFile* f) { IconSysFile::SetTransparency(f, 0.5f); }
void TransparencyQuarter(IconSysFile* f) { IconSysFile::SetTransparency(f, 0.25f); }
template <u32 k>
void Background(IconSysFile* f) { IconSysFile::SetBackground(f, k, kOddColour); }
template <u32 k>
void LightColour(IconSysFile* f) { IconSysFile::SetLightColour(f, k, kOddColour); }
void Ambient(IconSysFile* f) { IconSysFile::SetAmbient(f, kOddColour); }
template <u32 k>
void LightDirection(IconSysFile* f) { SetIconLightDirection(f, k, kDirection); }
}  // namespace

QT_TEST(SaveFiles, EachIconSetterWritesItsFieldAndNothingElse) {
  // The channels as f32: red, green and blue times 0.0052083335 (1/192), alpha times 1/128,
  // worked out apart from the game under rounding toward zero: 1 gives 0x3BAAAAAB, 0x81
  // 0x3F2C0000 (0.671875), 3 0x3C800000 (0.015625), 0x83 0x3F830000 (1.0234375).
  constexpr u32 kFloats[4] = {0x3BAAAAABu, 0x3F2C0000u, 0x3C800000u, 0x3F830000u};
  constexpr u32 kDirectionBits[4] = {0x3F000000u, 0xBF800000u, 0x40000000u, 0x3E800000u};
  struct Case {
    const char* label;
    void (*set)(IconSysFile* f);
    u32 offset;
    u32 words;          // written: 0 for a call that writes nothing
    const u32* values;  // s32 values, or the bits of f32 values
  };
  static const u32 k255[1] = {255}, k127[1] = {127}, k63[1] = {63};
  static const u32 kChannels[4] = {1, 0x81, 3, 0x83};
  const Case cases[] = {
      {"transparency 1", &Transparency1, 12, 1, k255},
      {"transparency 0.5, truncated", &TransparencyHalf, 12, 1, k127},
      {"transparency 0.25", &TransparencyQuarter, 12, 1, k63},
      {"background 0", &Background<0>, 16, 4, kChannels},
      {"background 3, the last", &Background<3>, 64, 4, kChannels},
      {"background 4 refused", &Background<4>, 0, 0, nullptr},
      {"light colour 0", &LightColour<0>, 128, 4, kFloats},
      {"light colour 2, the last", &LightColour<2>, 160, 4, kFloats},
      {"light colour 3 refused", &LightColour<3>, 0, 0, nullptr},
      {"ambient", &Ambient, 176, 4, kFloats},
      {"light direction 0", &LightDirection<0>, 80, 4, kDirectionBits},
      {"light direction 2, the last", &LightDirection<2>, 112, 4, kDirectionBits},
      {"light direction 3 refused", &LightDirection<3>, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    IconSysFile* f = ConstructIconSysFile(qt::NewRecord<IconSysFile>(), "icon.sys");
    memset(f->image, 0xEE, sizeof f->image);
    c.set(f);
    for (u32 k = 0; k < c.words; ++k) {
      if (GetU32(f->image + c.offset + 4 * k) != c.values[k]) QT_FAIL(c.label);
    }
    for (u32 i = 0; i < sizeof f->image; ++i) {
      const bool inside = i >= c.offset && i < c.offset + 4 * c.words;
      if (!inside && f->image[i] != 0xEEu) QT_FAIL(c.label);  // nothing outside the field
    }
  }
}

QT_TEST(SaveFiles, TheIconNamesAreClearedThenCopiedToSixtyThreeCharacters) {
  char* long_name = static_cast<char*>(MemoryAllocate(72));
  QT_ASSERT_NE(long_name, nullptr);
  for (u32 i = 0; i < 70; ++i) long_name[i] = static_cast<char>('a' + i % 26);
  long_name[70] = 0;
  char* longest = static_cast<char*>(MemoryAllocate(72));
  QT_ASSERT_NE(longest, nullptr);
  memcpy(longest, long_name, 63);
  longest[63] = 0;
  const struct {
    const char* label;
    void (*set)(IconSysFile* f, const char* name);
    u32 offset;
    const char* name;
    u32 kept;  // characters copied; the rest of the 64 bytes is zero
  } cases[] = {
      {"view", &IconSysFile::SetViewIcon, 260, "icon.ico", 8},
      {"copy", &IconSysFile::SetCopyIcon, 324, "icon.ico", 8},
      {"delete", &IconSysFile::SetDeleteIcon, 388, "icon.ico", 8},
      {"an empty name", &IconSysFile::SetViewIcon, 260, "", 0},
      {"63 characters, whole", &IconSysFile::SetCopyIcon, 324, longest, 63},
      {"70 characters, cut to 63", &IconSysFile::SetDeleteIcon, 388, long_name, 63},
  };
  for (const auto& c : cases) {
    IconSysFile* f = ConstructIconSysFile(qt::NewRecord<IconSysFile>(), "icon.sys");
    memset(f->image, 0xEE, sizeof f->image);
    c.set(f, c.name);
    for (u32 i = 0; i < sizeof f->image; ++i) {
      const u8 expected = i < c.offset || i >= c.offset + 64 ? 0xEE
                          : i - c.offset < c.kept           ? static_cast<u8>(c.name[i - c.offset])
                                                            : 0;
      if (f->image[i] != expected) QT_FAIL(c.label);
    }
  }
}

QT_TEST(SaveFiles, RefreshStampsOnlyAStampedDate) {
  DateRecord date;
  memset(&date, 0, sizeof date);
  FolderSummary::Refresh(&date);
  QT_EXPECT_EQ(date.flags, 0u);
  QT_EXPECT_EQ(date.month, 0u);
  GetSaveDate(&date);
  const u8 month = date.month;
  date.month = 0;
  FolderSummary::Refresh(&date);
  QT_EXPECT_EQ(date.month, month);
  QT_EXPECT_NE(month, 0u);
}

QT_TEST(SaveFiles, StreamsAreTheFilesOwnAndGoBack) {
  const u32 refused = qr_heap_refused_frees;
  Slot slot = NewSlot("start");
  const u32 with_slot = qt::HeapItemsInUse();
  const u32 blocks_with_slot = qt::HeapBlocksInUse();
  // A file without an open stream reads nothing.
  QT_EXPECT_EQ(SaveFile::EndRead(&slot.file->file), 0u);
  // Beginning again drops the stream the file had open.
  QT_EXPECT_EQ(SaveFile::BeginRead(&slot.file->file), 1u);
  QT_EXPECT_EQ(SaveFile::BeginRead(&slot.file->file), 1u);
  QT_EXPECT_EQ(SaveFile::BeginWrite(&slot.file->file), 1u);
  QT_EXPECT_EQ(SaveFile::BeginWrite(&slot.file->file), 1u);
  SaveFile::EndWrite(&slot.file->file);
  // A read over the shared buffer leaves the buffer to its owner.
  QT_EXPECT_EQ(SaveFile::BeginWrite(&slot.file->file), 1u);
  u8* card = static_cast<u8*>(MemoryAllocate(kBankFileBytes));
  memcpy(card, GuestPointer<void>(slot.file->file.buffer), kBankFileBytes);
  SaveFile::EndWrite(&slot.file->file);
  QT_EXPECT_EQ(ReadBack(slot, card), 1u);
  MemoryDeallocate_(card);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), with_slot);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks_with_slot);
  QT_EXPECT_EQ(qr_heap_refused_frees, refused);
}

QT_TEST(SaveFiles, AFileTooSmallForItsDateAndTrailerIsNeverRead) {
  // A header file of no summaries: its content is empty, so 16 bytes (date and trailer) are enough.
  struct Case {
    const char* label;
    s32 size;
    u32 accepted;
  };
  const Case cases[] = {{"16 bytes", 16, 1}, {"15 bytes", 15, 0}};
  for (const Case& c : cases) {
    void* buffer = MemoryAllocate(16);
    FolderFile* f = ConstructFolderFile(qt::NewRecord<FolderFile>(), "head", GuestAddress(buffer), 0, 0);
    f->file.size = c.size;
    QT_ASSERT_EQ(SaveFile::BeginWrite(&f->file), 1u);
    u8 card[16];
    memcpy(card, buffer, sizeof card);
    // A trailer of the file's version and a checksum of 0 (accepted whatever the bytes) where the
    // size puts it, as a card could hold it.
    PutU32(card + c.size - 8, 1);
    PutU32(card + c.size - 4, 0);
    SaveFile::EndWrite(&f->file);
    QT_ASSERT_EQ(SaveFile::BeginRead(&f->file), 1u);
    memcpy(buffer, card, sizeof card);
    if (SaveFile::EndRead(&f->file) != c.accepted) QT_FAIL(c.label);
  }
}

QT_TEST(SaveFiles, ASlotFilesSummaryReadForTheSlotList) {
  Slot slot = NewSlot("start");
  slot.record->options = 0x25u;  // area 5
  slot.record->time_played = 9000u;
  u8* card = WrittenBytes(slot);
  card[7] = 0;  // a date not marked stamped: the summary's own date is marked
  slot.file->summary.summary = 0xFFFFFFFFu;
  slot.file->summary.time_played = 0;
  QT_EXPECT_EQ(SaveFile::BeginRead(&slot.file->file), 1u);
  memcpy(GuestPointer<void>(SaveFileStream(&slot.file->file)->start), card, kBankFileBytes);
  const u32 items = qt::HeapItemsInUse();
  QT_EXPECT_EQ(EndBankSummaryRead(slot.file), 1u);
  QT_EXPECT_EQ(slot.file->file.stream, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);  // the stream went, the record's name with it
  // 0x01020304: lives 4, crystals 6, completion 16, character 1; bits 30-31 kept.
  QT_EXPECT_EQ(slot.file->summary.summary, 0xC8041845u);
  QT_EXPECT_EQ(slot.file->summary.time_played, 9000u);
  QT_EXPECT_EQ(memcmp(&slot.file->file.date, card, 8), 0);
  QT_EXPECT_EQ(memcmp(&slot.file->summary.base.date, card, 7), 0);
  QT_EXPECT_EQ(slot.file->summary.base.date.flags, 3u);
  // The slot's progress is passed over.
  QT_EXPECT_EQ(GuestPointer<u8>(slot.record->progress_buffer)[0], 0x11u);

  // A file of another version is passed over and leaves the summary as it was.
  PutU32(card + 62456, 2);
  QT_EXPECT_EQ(SaveFile::BeginRead(&slot.file->file), 1u);
  memcpy(GuestPointer<void>(SaveFileStream(&slot.file->file)->start), card, kBankFileBytes);
  QT_EXPECT_EQ(EndBankSummaryRead(slot.file), 0u);
  QT_EXPECT_EQ(slot.file->file.stream, 0u);
  QT_EXPECT_EQ(slot.file->summary.summary, 0xC8041845u);
}

QT_TEST(SaveFiles, ABufferTheHeapCannotGiveWritesNothing) {
  const struct {
    const char* label;
    bool room_for_the_stream;  // its record fits, its buffer does not
  } cases[] = {{"room for the stream alone", true}, {"a full heap", false}};
  // Both files made before the heap fills.
  FolderFile* files[2];
  for (FolderFile*& f : files) f = ConstructFolderFile(qt::NewRecord<FolderFile>(), "head", 0, 0, 0);
  for (const auto& c : cases) {
    FolderFile* f = files[&c - cases];
    void* kept = c.room_for_the_stream ? MemoryAllocate(sizeof(BinaryReader)) : nullptr;
    qt::FillHeap();
    if (kept != nullptr) MemoryDeallocate_(kept);
    if (SaveFile::BeginWrite(&f->file) != 0 || SaveFile::BeginRead(&f->file) != 0) QT_FAIL(c.label);
    if (f->file.stream != 0) QT_FAIL(c.label);
    // The stream without its buffer was handed back.
    if (c.room_for_the_stream && MemoryAllocate(sizeof(BinaryReader)) == nullptr) QT_FAIL(c.label);
  }
}

QT_TEST(SaveFiles, AFileWithoutAVersionIsReadAsItIs) {
  IconSysFile* f = ConstructIconSysFile(qt::NewRecord<IconSysFile>(), "icon.sys");
  QT_ASSERT_EQ(SaveFile::BeginRead(&f->file), 1u);
  QT_EXPECT_EQ(SaveFile::EndRead(&f->file), 1u);
  QT_EXPECT_EQ(f->file.stream, 0u);
}

QT_TEST(SaveFiles, TheLongestChunkNameASlotHolds) {
  struct Case {
    const char* label;
    u32 length;
    u32 accepted;
  };
  const Case cases[] = {{"974 characters", 974, 1}, {"975 characters", 975, 0}};
  char* name = static_cast<char*>(MemoryAllocate(976));
  QT_ASSERT_NE(name, nullptr);
  for (const Case& c : cases) {
    memset(name, 'n', c.length);
    name[c.length] = 0;
    Slot slot = NewSlot(name);
    u8* card = WrittenBytes(slot);
    CopyToString(&slot.record->chunk_name, "other");
    if (ReadBack(slot, card) != c.accepted) QT_FAIL(c.label);
    if ((slot.record->chunk_name.length == static_cast<s32>(c.length)) != (c.accepted != 0)) QT_FAIL(c.label);
  }
}

QT_TEST(SaveFiles, TheIconDescriptionIsWrittenFromItsOwnImage) {
  // Its stream is over its image (no filler), so what the card gets is the image as it stands.
  IconSysFile* f = ConstructIconSysFile(qt::NewRecord<IconSysFile>(), "icon.sys");
  for (u32 i = 0; i < 964; ++i) f->image[i] = static_cast<u8>(i * 7);
  QT_EXPECT_EQ(SaveFile::BeginWrite(&f->file), 1u);
  const BinaryReader* r = SaveFileStream(&f->file);
  QT_ASSERT_NE(r, nullptr);
  QT_EXPECT_EQ(r->start, GuestAddress(f->image));
  QT_EXPECT_EQ(r->size, 964u);
  QT_EXPECT_EQ(f->image[963], static_cast<u8>(963 * 7));
  QT_EXPECT_EQ(SaveFile::EndWrite(&f->file), 1u);
  QT_EXPECT_EQ(f->file.stream, 0u);
}
