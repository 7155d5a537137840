// The small services of the save files and the save device: the plain file's constructor, the
// header file's destructor and its summaries' clear, the device's status setter and its base
// destructor.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/save_device.h"
#include "game/flow/save_files.h"
#include "game/flow/save_manager.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream.h"
#include "game/loading/stream_file.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

namespace {

// the destructor's entry of a file's class table (+40)
constexpr ClassSlot<40, void(u32)> kFileDestroySlot{};

DateRecord SomeDate() { return DateRecord{12, 3, 26, 10, 20, 30, 3}; }

bool IsZeroDate(const DateRecord& d) {
  const u8* b = reinterpret_cast<const u8*>(&d);
  for (u32 i = 0; i < sizeof d; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// A header file over `n` slot summaries of its own test's making; entry `missing` stays empty.
struct Header {
  FolderFile* folder;
  SaveSummary* summaries[4];
};

Header NewHeader(u32 n, u32 missing) {
  Header h{};
  u32* array = static_cast<u32*>(MemoryAllocate2(n * 4));
  for (u32 i = 0; i < n; ++i) {
    h.summaries[i] = ConstructBankSummary(qt::NewRecord<SaveSummary>());
    h.summaries[i]->base.date = SomeDate();
    CopyToString(&h.summaries[i]->base.text, "slot");
    array[i] = i == missing ? 0 : GuestAddress(h.summaries[i]);
  }
  h.folder = ConstructFolderFile(qt::NewRecord<FolderFile>(), "header", 0, static_cast<s32>(n), GuestAddress(array));
  return h;
}

}  // namespace

QT_TEST(SaveFileServices, PlainFileIsNamedAndOtherwiseEmpty) {
  SaveFile* f = qt::NewRecord<SaveFile>();
  memset(f, 0x5A, sizeof *f);
  QT_EXPECT_EQ(GuestAddress(SaveFile::Construct(f, "BESLES-50000")), GuestAddress(f));
  QT_EXPECT_EQ(f->table, 0x00306698u);
  QT_ASSERT_TRUE(f->name.text != 0);
  QT_EXPECT_EQ(strcmp(TextOf(&f->name), "BESLES-50000"), 0);
  QT_EXPECT_TRUE(IsZeroDate(f->date));
  QT_EXPECT_EQ(f->version, 0);
  QT_EXPECT_EQ(f->checksum, 0u);
  QT_EXPECT_EQ(f->stream, 0u);
  QT_EXPECT_EQ(f->size, 0);
  QT_EXPECT_EQ(f->buffer, 0u);
}

QT_TEST(SaveFileServices, EachFileKindStartsWithItsClassVersionSizeAndBuffer) {
  // Records filled with 0x5A first: whatever a constructor leaves unset shows.
  struct Made {
    SaveFile* file;
    u8* record;   // the whole record, for the kind's own fields
    u32 bytes;    // its size
  };
  const struct {
    const char* label;
    Made (*make)();
    u32 table;
    s32 version;
    s32 size;
    u32 buffer;
  } cases[] = {
      {"slot", []() {
         BankFile* b = qt::NewRecord<BankFile>();
         memset(b, 0x5A, sizeof *b);
         ConstructBankFile(b, "bank1", 0x0030BF28u, 0x00401000u);
         return Made{&b->file, reinterpret_cast<u8*>(b), sizeof *b};
       }, 0x002F5200u, 1, 62464, 0x0030BF28u},
      {"header", []() {
         FolderFile* h = qt::NewRecord<FolderFile>();
         memset(h, 0x5A, sizeof *h);
         ConstructFolderFile(h, "bank1", 0x002F4840u, 4, 0x00402000u);
         return Made{&h->file, reinterpret_cast<u8*>(h), sizeof *h};
       }, 0x00306640u, 1, 2048, 0x002F4840u},
      {"icon description", []() {
         IconSysFile* i = qt::NewRecord<IconSysFile>();
         memset(i, 0x5A, sizeof *i);
         ConstructIconSysFile(i, "bank1");
         return Made{&i->file, reinterpret_cast<u8*>(i), sizeof *i};
       }, 0x00306348u, 0, 964, 0u},
  };
  for (const auto& c : cases) {
    const Made m = c.make();
    SaveFile* f = m.file;
    if (f->table != c.table) QT_FAIL(c.label);
    if (f->name.text == 0 || strcmp(TextOf(&f->name), "bank1") != 0) QT_FAIL(c.label);
    if (!IsZeroDate(f->date) || f->checksum != 0 || f->stream != 0) QT_FAIL(c.label);
    if (f->version != c.version || f->size != c.size || f->buffer != c.buffer) QT_FAIL(c.label);
    if (c.table == 0x002F5200u) {  // the slot's summary (+44..+75) and its game controller (+76)
      const BankFile* b = reinterpret_cast<const BankFile*>(m.record);
      if (b->summary.base.table != 0x002F5258u || !IsZeroDate(b->summary.base.date)) QT_FAIL(c.label);
      const GameString& text = b->summary.base.text;
      if (text.text != 0 || text.length != 0 || text.capacity != 0) QT_FAIL(c.label);
      if (b->summary.summary != 0 || b->summary.time_played != 0) QT_FAIL(c.label);
      if (b->controller != 0x00401000u) QT_FAIL(c.label);
    }
    if (c.table == 0x00306640u) {  // the count of summaries and their array
      const FolderFile* h = reinterpret_cast<const FolderFile*>(m.record);
      if (h->count != 4 || h->summaries != 0x00402000u) QT_FAIL(c.label);
    }
    if (c.table == 0x00306348u) {  // an empty title and an image of zeros, to the record's end
      const IconSysFile* i = reinterpret_cast<const IconSysFile*>(m.record);
      if (i->title.text != 0 || i->title.length != 0) QT_FAIL(c.label);
      for (u32 k = 44; k < m.bytes; ++k) {
        if (m.record[k] != 0) QT_FAIL(c.label);
      }
    }
  }
}

QT_TEST(SaveFileServices, ClearingTheHeaderClearsEverySummaryDateAndPassesOverEmptyEntries) {
  Header h = NewHeader(3, 1);
  FolderFile::ClearSummaries(h.folder);
  QT_EXPECT_TRUE(IsZeroDate(h.summaries[0]->base.date));
  QT_EXPECT_TRUE(!IsZeroDate(h.summaries[1]->base.date));  // not in the array
  QT_EXPECT_TRUE(IsZeroDate(h.summaries[2]->base.date));
  QT_EXPECT_EQ(strcmp(TextOf(&h.summaries[2]->base.text), "slot"), 0);  // the clear keeps the text

  h.folder->summaries = 0;  // no array: nothing to clear
  FolderFile::ClearSummaries(h.folder);
}

QT_TEST(SaveFileServices, DestroyingASummaryFreesItsTextAndItselfOnlyWhenAsked) {
  // Directly, or through entry 1 of the summary's class table (+8 of the table its +20 names).
  const ClassSlot<8, void(u32)> destroy{};
  const struct {
    const char* label;
    bool slot_summary;  // else the header's own kind
    bool through_table;
    u32 flags;
    u32 blocks_freed;  // the text, and the record when bit 0 is set
  } cases[] = {
      {"a slot's, flags 0", true, false, 0, 1},
      {"a slot's, flags 1", true, false, 1, 2},
      {"a slot's, flags 2", true, false, 2, 1},
      {"a slot's, flags 3", true, false, 3, 2},
      {"a slot's through its table, flags 0", true, true, 0, 1},
      {"a slot's through its table, flags 1", true, true, 1, 2},
      {"the header kind's through its table, flags 0", false, true, 0, 1},
      {"the header kind's through its table, flags 3", false, true, 3, 2},
  };
  for (const auto& c : cases) {
    FolderSummary* s = c.slot_summary ? &ConstructBankSummary(qt::NewRecord<SaveSummary>())->base
                                      : FolderSummary::Construct(qt::NewRecord<FolderSummary>());
    CopyToString(&s->text, "slot");
    const u32 items = qt::HeapItemsInUse();
    if (c.through_table) {
      CallClassTableAt(s, 20, destroy, c.flags);
    } else {
      SaveSummary::Destroy(reinterpret_cast<SaveSummary*>(s), c.flags);
    }
    if (items - qt::HeapItemsInUse() != c.blocks_freed) QT_FAIL(c.label);
    if ((c.flags & 1u) == 0) {
      if (s->table != 0x003066F0u) QT_FAIL(c.label);  // the header's summary class again
      if (s->text.text != 0) QT_FAIL(c.label);
    }
  }
}

namespace {
// A file to destroy, and its slot's summary (or null).
struct MadeFile {
  SaveFile* file;
  SaveSummary* summary;
};
MadeFile PlainFileWithAStream() {
  SaveFile* f = ConstructSaveFile(qt::NewRecord<SaveFile>(), "plain", 0, 64, 0);
  QT_EXPECT_EQ(SaveFile::BeginWrite(f), 1u);  // an owning stream of 64 bytes, left open
  return {f, nullptr};
}
MadeFile PlainFile() { return {SaveFile::Construct(qt::NewRecord<SaveFile>(), "plain"), nullptr}; }
MadeFile SlotFileWithASummaryText() {
  BankFile* b = ConstructBankFile(qt::NewRecord<BankFile>(), "bank0", 0, 0);
  CopyToString(&b->summary.base.text, "slot");
  return {&b->file, &b->summary};
}
}  // namespace

QT_TEST(SaveFileServices, EachFileIsDestroyedThroughItsTableAndFreedOnlyOnBitZero) {
  // Entry 5 of a file's class table (+40 of the table its +40 names), with the free flag: the open
  // stream (its record and buffer), the name, a slot's summary text, then the record on bit 0.
  const struct {
    const char* label;
    MadeFile (*make)();
    u32 flags;
    u32 blocks_freed;
  } cases[] = {
      {"a plain file with a stream, flags 0", &PlainFileWithAStream, 0, 3},
      {"a plain file with a stream, flags 1", &PlainFileWithAStream, 1, 4},
      {"a plain file, flags 2", &PlainFile, 2, 1},
      {"a plain file, flags 3", &PlainFile, 3, 2},
      {"a slot file with its summary's text, flags 0", &SlotFileWithASummaryText, 0, 2},
      {"a slot file with its summary's text, flags 2", &SlotFileWithASummaryText, 2, 2},
      {"a slot file with its summary's text, flags 1", &SlotFileWithASummaryText, 1, 3},
  };
  for (const auto& c : cases) {
    const MadeFile m = c.make();
    const u32 refused = qr_heap_refused_frees;
    const u32 in_use = qt::HeapItemsInUse() + qt::HeapBlocksInUse();
    CallClassTableAt(m.file, 40, kFileDestroySlot, c.flags);
    if (in_use - (qt::HeapItemsInUse() + qt::HeapBlocksInUse()) != c.blocks_freed) QT_FAIL(c.label);
    if (qr_heap_refused_frees != refused) QT_FAIL(c.label);
    if ((c.flags & 1u) == 0) {  // the record stays, as the plain file's class with nothing left
      const SaveFile* f = m.file;
      if (f->table != 0x00306698u || f->stream != 0 || f->name.text != 0) QT_FAIL(c.label);
      const FolderSummary* s = m.summary != nullptr ? &m.summary->base : nullptr;
      if (s != nullptr && (s->table != 0x003066F0u || s->text.text != 0)) QT_FAIL(c.label);
    }
  }
}

QT_TEST(SaveFileServices, DestroyingTheIconDescriptionFreesItsTitleThenItsBase) {
  IconSysFile* f = ConstructIconSysFile(qt::NewRecord<IconSysFile>(), "icon.sys");
  IconSysFile::SetTitle(f, "Saved~Game");
  QT_ASSERT_TRUE(f->title.text != 0);
  CallClassTableAt(&f->file, 40, kFileDestroySlot, 0u);
  QT_EXPECT_EQ(f->title.text, 0u);
  QT_EXPECT_EQ(f->file.name.text, 0u);
  QT_EXPECT_EQ(f->file.table, 0x00306698u);
}

QT_TEST(SaveFileServices, DestroyingTheHeaderFreesItsArrayButLeavesTheSlotsSummaries) {
  const struct {
    const char* label;
    bool through_table;
  } cases[] = {{"direct", false}, {"through the class table", true}};
  for (const auto& c : cases) {
    Header h = NewHeader(2, 9);
    if (c.through_table) {
      CallClassTableAt(&h.folder->file, 40, kFileDestroySlot, 0u);
    } else {
      DestroyFolderFile(h.folder, 0);
    }
    QT_EXPECT_EQ(h.folder->summaries, 0u);
    QT_EXPECT_EQ(h.folder->count, 0);
    QT_EXPECT_EQ(h.folder->file.table, 0x00306698u);
    QT_EXPECT_EQ(h.folder->file.name.text, 0u);
    for (u32 i = 0; i < 2; ++i) {
      QT_EXPECT_EQ(h.summaries[i]->base.table, 0x002F5258u);
      QT_EXPECT_EQ(strcmp(TextOf(&h.summaries[i]->base.text), "slot"), 0);
    }
  }
}

QT_TEST(SaveFileServices, TheClassTablesSlotsSitAtTheirPlaces) {
  // A file's slot k sits at +8k of the table its +40 names, a summary's at +8k of the one at its
  // +20: each slot is called here by its place alone.
  const ClassSlot<8, u32()> make_stream{};
  const ClassSlot<16, void()> gather{};
  const ClassSlot<24, u32(Stream*)> read{};
  const ClassSlot<32, void(Stream*)> write{};
  const ClassSlot<48, u32()> begin_read{};
  const ClassSlot<56, u32()> end_read{};
  const ClassSlot<64, u32()> begin_write{};
  const ClassSlot<72, u32()> end_write{};
  const ClassSlot<24, void()> clear_summary{};
  const ClassSlot<40, void(Stream*)> read_summary{};
  const ClassSlot<48, void(Stream*)> write_summary{};
  Header h = NewHeader(1, 9);
  SaveFile* f = &h.folder->file;
  SaveSummary* summary = h.summaries[0];
  const DateRecord date = SomeDate();

  // Slot 1: a stream of the file's own 2,048 bytes of filler.
  f->stream = CallClassTableAt(f, 40, make_stream);
  BinaryReader* r = SaveFileStream(f);
  QT_ASSERT_TRUE(r != nullptr);
  QT_EXPECT_EQ(r->size, 2048u);
  QT_EXPECT_EQ(GuestPointer<u8>(r->start)[2047], 0xA5u);
  CallClassTableAt(f, 40, gather);  // slot 2: a header gathers nothing
  QT_EXPECT_EQ(memcmp(&summary->base.date, &date, 8), 0);
  // Slots 4 and 3: the summaries written, then read back; a summary's slot 6 writes and 5 reads.
  CallClassTableAt(f, 40, write, AsStream(r));
  QT_EXPECT_EQ(memcmp(GuestPointer<u8>(r->start) + 8, &date, 8), 0);  // after its two words
  const u32 one = r->position - r->start;  // the bytes of one summary
  CallClassTableAt(&summary->base, 20, write_summary, AsStream(r));
  QT_EXPECT_EQ(r->position - r->start, 2 * one);
  QT_EXPECT_EQ(memcmp(GuestPointer<u8>(r->start) + one, GuestPointer<u8>(r->start), one), 0);
  CallClassTableAt(&summary->base, 20, clear_summary);  // slot 3: the date cleared
  QT_EXPECT_TRUE(IsZeroDate(summary->base.date));
  StreamSetPosition(AsStream(r), 0);
  QT_EXPECT_EQ(CallClassTableAt(f, 40, read, AsStream(r)), 1u);
  QT_EXPECT_EQ(memcmp(&summary->base.date, &date, 8), 0);
  CallClassTableAt(&summary->base, 20, clear_summary);
  CallClassTableAt(&summary->base, 20, read_summary, AsStream(r));
  QT_EXPECT_EQ(memcmp(&summary->base.date, &date, 8), 0);
  // Slots 6 to 9: a read of filler is refused and a write is made; each end lets the stream go.
  QT_EXPECT_EQ(CallClassTableAt(f, 40, begin_read), 1u);
  QT_EXPECT_EQ(CallClassTableAt(f, 40, end_read), 0u);
  QT_EXPECT_EQ(f->stream, 0u);
  QT_EXPECT_EQ(CallClassTableAt(f, 40, begin_write), 1u);
  QT_EXPECT_NE(f->stream, 0u);
  QT_EXPECT_EQ(CallClassTableAt(f, 40, end_write), 1u);
  QT_EXPECT_EQ(f->stream, 0u);
}

QT_TEST(SaveDeviceServices, SetStateWritesOnlyTheStatusBits) {
  const struct {
    u32 word;
    u32 value;
    u32 expected;
  } cases[] = {
      {0x00000000u, 1, 0x00010000u},
      {0xFFFFFFFFu, 0, 0xFFF0FFFFu},
      {0x12345678u, 0x1Fu, 0x123F5678u},  // the value's low four bits only
      {0x000F0000u, 0x10u, 0x00000000u},
  };
  for (const auto& c : cases) {
    SaveDevice* d = qt::NewRecord<SaveDevice>();
    d->word = c.word;
    QT_EXPECT_EQ(SaveDevice::SetState(d, c.value), 1u);
    QT_EXPECT_EQ(d->word, c.expected);
  }
}

QT_TEST(SaveDeviceServices, BaseDestructorFreesTheArraysAndKeepsTheRecordUnlessAsked) {
  SaveDevice* d = qt::NewRecord<SaveDevice>();
  d->table = qr::guest::kSaveDeviceMethods;
  d->banks = GuestAddress(MemoryAllocate2(16));
  d->list = GuestAddress(MemoryAllocate2(32));
  CopyToString(&d->folder_name, "kept");
  SaveDevice::DestroyBase(d, 0);
  QT_EXPECT_EQ(d->table, 0x003065C8u);
  QT_EXPECT_EQ(d->banks, 0u);
  QT_EXPECT_EQ(d->list, 0u);
  QT_EXPECT_EQ(strcmp(TextOf(&d->folder_name), "kept"), 0);  // the derived part's fields stay

  SaveDevice* empty = qt::NewRecord<SaveDevice>();
  SaveDevice::DestroyBase(empty, 0);  // no arrays: nothing freed
  QT_EXPECT_EQ(empty->table, 0x003065C8u);
}

namespace {
void PutText(u32 address, const char* text) { memcpy(GuestPointer<void>(address), text, strlen(text) + 1); }
}  // namespace

QT_TEST(SaveFileServices, DescribeWritesTheTitleTimeAndDate) {
  PutText(qr::guest::kSummaryTimeLead, " @");
  PutText(qr::guest::kSummaryShortFieldLead, ":0");
  PutText(qr::guest::kSummaryFieldLead, ":");
  PutText(qr::guest::kSummaryDateLead, " on ");
  PutText(qr::guest::kSummaryDateSeparator, "/");
  const struct {
    const char* title;
    DateRecord date;  // day, month, year, hour, minute, second, flags
    const char* expected;
  } cases[] = {
      {"Kelpmoor", {3, 11, 26, 9, 5, 42, 3}, "Kelpmoor @9:05:42 on 3/11/26"},
      {"Cavern", {28, 2, 7, 23, 10, 9, 3}, "Cavern @23:10:09 on 28/2/7"},
      {nullptr, {0, 0, 0, 0, 0, 0, 0}, " @0:00:00 on 0/0/0"},
  };
  for (const auto& c : cases) {
    FolderSummary* s = FolderSummary::Construct(qt::NewRecord<FolderSummary>());
    if (c.title != nullptr) CopyToString(&s->text, c.title);
    s->date = c.date;
    GameString out = {0, 0, 0};
    const u32 items = qt::HeapItemsInUse();
    CopyToString(&out, "an old text that is replaced");
    FolderSummary::Describe(s, &out);
    QT_ASSERT_TRUE(out.text != 0);
    QT_EXPECT_EQ(strcmp(TextOf(&out), c.expected), 0);
    // The numbers' texts go back: only the answer is left.
    StringDelete(&out);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  }
}

QT_TEST(SaveFileServices, IconTitleToShiftJis) {
  // The kit's conversion tables: symbol i of the ASCII order has the code 0x8140 + i.
  qt::UseKitIconCodes();
  u8* field = static_cast<u8*>(static_cast<void*>(qt::NewRecord<u8[72]>()));
  const struct {
    const char* text;
    u32 characters;   // written
    u8 first[8];      // the first four codes, high byte first
    u16 last;         // the last code written
  } cases[] = {
      {"A1 z", 4, {0x82, 0x60, 0x82, 0x50, 0x81, 0x40, 0x82, 0x9A}, 0x829A},
      {"0123456789012345678901234567890123456789", 32, {0x82, 0x4F, 0x82, 0x50, 0x82, 0x51, 0x82, 0x52}, 0x8250},  // the 32nd is a 1
      {nullptr, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      // The symbols' ranges end to end: places 0, 15, 16 and 22, then 23, 28, 29 and 32.
      {" /:@", 4, {0x81, 0x40, 0x81, 0x4F, 0x81, 0x50, 0x81, 0x56}, 0x8156},
      {"[`{~", 4, {0x81, 0x57, 0x81, 0x5C, 0x81, 0x5D, 0x81, 0x60}, 0x8160},
      // The groups' last characters; anything else than printable ASCII takes a space's code.
      {"9Z\x7f\x1f", 4, {0x82, 0x58, 0x82, 0x79, 0x81, 0x40, 0x81, 0x40}, 0x8140},
      {"\x80\xff\x01z", 4, {0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x82, 0x9A}, 0x829A},
  };
  for (const auto& c : cases) {
    memset(field, 0xEE, 72);
    IconTitleToSjis(field, c.text);
    for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(field[i], c.first[i]);
    if (c.characters != 0) QT_EXPECT_EQ(field[2 * c.characters - 2] << 8 | field[2 * c.characters - 1], c.last);
    for (u32 i = 2 * c.characters; i < 64; ++i) QT_EXPECT_EQ(field[i], 0u);  // the rest zeroed
    QT_EXPECT_EQ(field[64], 0xEEu);                                           // nothing past 64 bytes
  }
}

// The icon copied from the disc. The host's set-up gives these tests a disc holding ICON.ICO, 300
// bytes of which byte i is 13 i + 7.
namespace {
u8 IconByte(u32 i) { return static_cast<u8>(13 * i + 7); }
constexpr const char* kDiscIcon = "cdrom0:\\ICON.ICO;1";
}  // namespace

QT_TEST(SaveCopiedFile, ItHoldsTheWholeDiscFileAndAZeroAfterIt) {
  InitStreamSystem(9);
  InitReadersStorage(1);
  const struct {
    const char* label;
    const char* path;
    s32 size;  // the stream's: the file's bytes and one more
  } cases[] = {{"a file of the disc", kDiscIcon, 301},
               {"a file the disc does not have", "cdrom0:\\NONE.ICO;1", 0}};
  for (const auto& c : cases) {
    SaveFile* f = qt::NewRecord<SaveFile>();
    memset(f, 0x5A, sizeof *f);
    QT_EXPECT_EQ(GuestAddress(ConstructCopiedFile(f, c.path, "icon.ico")), GuestAddress(f));
    if (f->table != 0x00306418u) QT_FAIL(c.label);
    if (f->name.text == 0 || strcmp(TextOf(&f->name), "icon.ico") != 0) QT_FAIL(c.label);
    if (!IsZeroDate(f->date) || f->version != 0 || f->checksum != 0) QT_FAIL(c.label);
    if (f->buffer != 0) QT_FAIL(c.label);
    const BinaryReader* r = SaveFileStream(f);
    if (r == nullptr || f->size != c.size || r->size != static_cast<u32>(c.size)) QT_FAIL(c.label);
    if (c.size == 0) continue;
    const u8* bytes = GuestPointer<u8>(r->start);
    for (u32 i = 0; i < 300; ++i) {
      if (bytes[i] != IconByte(i)) QT_FAIL(c.label);
    }
    if (bytes[300] != 0) QT_FAIL(c.label);
  }
}

QT_TEST(SaveCopiedFile, ItsStreamStaysThroughReadsAndWritesAndGoesWithIt) {
  InitStreamSystem(9);
  InitReadersStorage(1);
  const ClassSlot<48, u32()> begin_read{};
  const ClassSlot<56, u32()> end_read{};
  const ClassSlot<64, u32()> begin_write{};
  const ClassSlot<72, u32()> end_write{};
  const struct {
    u32 flags;
    u32 blocks_freed;  // the stream's record and buffer, the name, and the record on bit 0
  } cases[] = {{0, 3}, {1, 4}};
  for (const auto& c : cases) {
    SaveFile* f = ConstructCopiedFile(qt::NewRecord<SaveFile>(), kDiscIcon, "icon.ico");
    const u32 stream = f->stream;
    QT_ASSERT_NE(stream, 0u);
    // Never read from a card: both ends of a read refuse, and the disc's bytes stay.
    QT_EXPECT_EQ(CallClassTableAt(f, 40, begin_read), 0u);
    QT_EXPECT_EQ(f->stream, stream);
    QT_EXPECT_EQ(CallClassTableAt(f, 40, end_read), 0u);
    QT_EXPECT_EQ(f->stream, stream);
    // Written as it is, as often as asked: no fresh stream, no filler.
    QT_EXPECT_EQ(CallClassTableAt(f, 40, begin_write), 1u);
    QT_EXPECT_EQ(f->stream, stream);
    QT_EXPECT_EQ(CallClassTableAt(f, 40, end_write), 1u);
    QT_EXPECT_EQ(f->stream, stream);
    QT_EXPECT_EQ(GuestPointer<u8>(SaveFileStream(f)->start)[0], IconByte(0));
    const u32 in_use = qt::HeapItemsInUse() + qt::HeapBlocksInUse();
    const u32 refused = qr_heap_refused_frees;
    CallClassTableAt(f, 40, kFileDestroySlot, c.flags);
    QT_EXPECT_EQ(in_use - (qt::HeapItemsInUse() + qt::HeapBlocksInUse()), c.blocks_freed);
    QT_EXPECT_EQ(qr_heap_refused_frees, refused);
    if (c.flags == 0) {
      QT_EXPECT_EQ(f->table, 0x00306698u);
      QT_EXPECT_EQ(f->stream, 0u);
    }
  }
}
