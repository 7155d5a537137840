// Section containers and the objects that read them. Every package of the game (and every chunk
// file and the sections nested in them) is a section container: a 12-byte header {kind, item count
// N, a third word}, then N 12-byte item table entries {offset from the section start, size, item
// word}, then the items' bytes anywhere in the same file. Three kinds of guest objects read them,
// one at a time on the load queue (reader_storage.h):
//   readers (ItemReaderInterface) bring a range of a file into memory without blocking;
//   sources (SectionReaderInterface) receive those bytes and decide what to read next;
//   owners (ItemInterface, the subsystems' own classes) accept a section, hand out a source for
//   each item and are told when the section has been read.
// Readers keep their class table in their second word (after the source), sources and owners in
// their first. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/virtual_call.h"

struct StreamFile;
struct GameSound;
struct ItemRecord;
struct SectionReaderInterface;

// Class table offsets (operation k at 8 k).
namespace reader_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};
inline constexpr ClassSlot<16, void(StreamFile*)> kStartReading{};
inline constexpr ClassSlot<24, s32()> kIsDone{};
inline constexpr ClassSlot<32, void(u32*)> kLoad{};
inline constexpr ClassSlot<40, void()> kReset{};
}  // namespace reader_slot
namespace source_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};
inline constexpr ClassSlot<16, void(u32, u32, u32*)> kDataLoaded{};
inline constexpr ClassSlot<24, void(u32, u32, u32*)> kDataFailed{};
// the entry after the failure, not called here; the section readers' does nothing
inline constexpr ClassSlot<32, void(u32, u32, u32*)> kAfterFailure{};
}  // namespace source_slot
namespace owner_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};
inline constexpr ClassSlot<16, u32()> kItemAmount{};  // the item's own count; not called here
// an accessor not called here: 1 in every owner
inline constexpr ClassSlot<24, u32()> kAnswersOne{};
inline constexpr ClassSlot<32, s32(u32)> kAcceptsSectionKind{};
inline constexpr ClassSlot<40, SectionReaderInterface*(u32, ItemRecord*, u32*)> kGetItemReader{};
inline constexpr ClassSlot<48, void()> kRelease{};  // the item's records released; not called here
inline constexpr ClassSlot<56, void(u32)> kSetItemCount{};
inline constexpr ClassSlot<64, void(u32, u32, u32)> kEndSection{};
}  // namespace owner_slot

inline constexpr u32 kSectionHeaderBytes = 12;
inline constexpr u32 kItemEntryBytes = 12;
inline constexpr u32 kLargestSectionKind = 0x1FFFF;

// What an owner is handed for each item: the item's absolute offset in the file, its size and its
// item word.
struct ItemRecord {
  u32 offset;
  u32 size;
  u32 word;
};
static_assert(sizeof(ItemRecord) == 12);

struct SectionReaderInterface {
  u32 table;
};

struct ItemInterface {
  u32 table;
};

struct ItemReaderInterface {
  static constexpr u32 kTableWord = 4;

  SectionReaderInterface* source;  // or null
  u32 table;
};
static_assert(offsetof(ItemReaderInterface, table) == ItemReaderInterface::kTableWord);

// SubSectionsReader mode bits.
inline constexpr u32 kReaderThere = 0x1;        // the file was opened or found
inline constexpr u32 kReaderComplete = 0x2;     // the bytes are complete
inline constexpr u32 kReaderNamed = 0x4;        // open the named file, read it whole
inline constexpr u32 kReaderDiskNode = 0x8;     // destination is a disk-data node
inline constexpr u32 kReaderKeptFlag = 0x10;    // kept from the constructor's flag 1; unused
inline constexpr u32 kReaderInTable = 0x20;     // find the file in the global memory file table
inline constexpr u32 kReaderCloseFirst = 0x40;  // close the stream's file before handing on
inline constexpr u32 kReaderTemporary = 0x80;   // free the destination after DataLoaded
inline constexpr u32 kReaderClamp = 0x100;      // clamp the size to the end of the file
inline constexpr u32 kReaderOpenOnly = 0x200;   // no bytes read; Load closes the file

struct SubSectionsReader {
  ItemReaderInterface base;
  u32 mode;
  GameString name;  // empty: the file current on the stream
  u32 destination;  // heap block or disk-data node data, set by StartReading
  u32 size;
  u32 offset;       // absolute, in the file
  s32 own_handle;   // -1 at construction, -2 after Reset
  u32 handle_place; // address of the word that receives the node id
  StreamFile* stream;
};
static_assert(offsetof(SubSectionsReader, mode) == 8);
static_assert(offsetof(SubSectionsReader, name) == 12);
static_assert(offsetof(SubSectionsReader, destination) == 24);
static_assert(offsetof(SubSectionsReader, own_handle) == 36);
static_assert(offsetof(SubSectionsReader, stream) == 44);
static_assert(sizeof(SubSectionsReader) == 48);

struct ImmediateReader {
  ItemReaderInterface base;
  u32 a;
  u32 b;
};
static_assert(sizeof(ImmediateReader) == 16);

struct CloseFileReader {
  ItemReaderInterface base;
};
static_assert(sizeof(CloseFileReader) == 8);

struct RangeReader {
  ItemReaderInterface base;
  u32 offset;
  u32 size;
  u32 destination;
  u8 done;
  u8 pad[3];
  StreamFile* stream;
  u8 table_relative;
  u8 pad2[3];
};
static_assert(offsetof(RangeReader, done) == 20);
static_assert(offsetof(RangeReader, stream) == 24);
static_assert(offsetof(RangeReader, table_relative) == 28);
static_assert(sizeof(RangeReader) == 32);

struct BlockingRangeReader {
  ItemReaderInterface base;
  u32 offset;
  u32 size;
  u32 destination;
};
static_assert(sizeof(BlockingRangeReader) == 20);

// The reader object of an archive's data file (or any file that only has to be opened).
struct ArchiveDataReader {
  ItemReaderInterface base;
  GameString name;
  u8 opened;
  u8 global_table;  // look the name up in G_MemoryFileTable instead of opening it
  u8 third;         // 1 for archives
  u8 pad;
};
static_assert(offsetof(ArchiveDataReader, name) == 8);
static_assert(offsetof(ArchiveDataReader, opened) == 20);
static_assert(sizeof(ArchiveDataReader) == 24);

// SoundBankReader mode bits (0 and 1 as kReaderThere, kReaderComplete).
inline constexpr u32 kBankNamed = 0x4;
inline constexpr u32 kBankCloseAfter = 0x8;

// Reads one sound bank straight into the host's audio service.
struct SoundBankReader {
  ItemReaderInterface base;
  u32 mode;
  GameSound* sound;  // whose bank is read; its loaded bit is set by Load
  GameString name;   // empty: the file open on the stream
  u32 offset;        // absolute, in the file
  u32 size;
  StreamFile* stream;
};
static_assert(offsetof(SoundBankReader, sound) == 12);
static_assert(offsetof(SoundBankReader, name) == 16);
static_assert(offsetof(SoundBankReader, offset) == 28);
static_assert(sizeof(SoundBankReader) == 40);

// Sources of the framework.
struct PackageSecReader {
  SectionReaderInterface base;
  ItemInterface* owner;
  u32 section_start;
  u8 memory_table;
  u8 pad[3];
};
static_assert(sizeof(PackageSecReader) == 16);

struct ItemSectionReader {
  SectionReaderInterface base;
  ItemInterface* owner;
  u32 count;
  u32 third;
  u32 section_start;
  GameString name;  // always empty
};
static_assert(offsetof(ItemSectionReader, name) == 20);
static_assert(sizeof(ItemSectionReader) == 32);

struct SectionEndRecord {
  SectionReaderInterface base;
  ItemInterface* owner;
  u32 count;
  u32 handed_out;
  u32 end_offset;
};
static_assert(sizeof(SectionEndRecord) == 20);

// Calls through the tables (the queue's and the framework's only ways into these objects).
void DestroyReader(ItemReaderInterface* reader, u32 flags);
void StartReading(ItemReaderInterface* reader, StreamFile* stream);
s32 ReaderIsDone(ItemReaderInterface* reader);
void LoadReader(ItemReaderInterface* reader, u32* insert_list);
void ResetReader(ItemReaderInterface* reader);
void DestroySource(SectionReaderInterface* source, u32 flags);
void SourceDataLoaded(SectionReaderInterface* source, u32 data, u32 size, u32* insert_list);
void SourceDataFailed(SectionReaderInterface* source, u32 data, u32 size, u32* insert_list);

// Base classes: their destructors restore the base table (the reader's also destroys its source
// with 3); bit 0 of the flags frees the object.
ItemReaderInterface* InitItemReader(ItemReaderInterface* reader, SectionReaderInterface* source);
void DestroyItemReader(ItemReaderInterface* reader, u32 flags);
SectionReaderInterface* InitSectionReader(SectionReaderInterface* source);
void SectionReaderInterface_dtor(SectionReaderInterface* source, u32 flags);
ItemInterface* InitItemInterface(ItemInterface* owner);
void DestroyItem(ItemInterface* owner, u32 flags);
// The resource item accessors of the owner base.
u32 GetItemsAmountInItem(const ItemInterface* item);
u32 GetSectionSize(const ItemInterface* item);

// SubSectionsReader constructors (the flags are mapped to mode bits as each says).
SubSectionsReader* InitNamedSubSectionsReader(SubSectionsReader* r, const char* name,
                                              SectionReaderInterface* source, u32 flags);
SubSectionsReader* CreateSubItemsReader(SubSectionsReader* r, const char* name,
                                        SectionReaderInterface* source, u32 flags, u32 offset,
                                        u32 size);
SubSectionsReader* CreateUnnamedSubItemsReader(SubSectionsReader* r, SectionReaderInterface* source,
                                               u32 flags, u32 offset, u32 size);
SubSectionsReader* CreateItemDataReader(SubSectionsReader* r, s32* handle_place, u32 flags,
                                        u32 offset, u32 size);
// The queue's own kind: a reader with the mode bits as given, own node handle.
SubSectionsReader* InitSubSectionsReaderMode(SubSectionsReader* r, const char* name,
                                             SectionReaderInterface* source, u32 mode, u32 offset,
                                             u32 size);
void DestroySubSectionsReader(SubSectionsReader* r, u32 flags);
void SubSectionsReaderStartReading(SubSectionsReader* r, StreamFile* stream);
s32 SubSectionsReaderIsDone(SubSectionsReader* r);
void SubSectionsReaderLoad(SubSectionsReader* r, u32* insert_list);
void SubSectionsReaderReset(SubSectionsReader* r);

// Retail 0x002ABFC0.
ImmediateReader* MemoryReader_Construct(ImmediateReader* r, SectionReaderInterface* source, u32 a,
                                        u32 b);
CloseFileReader* InitCloseFileReader(CloseFileReader* r, SectionReaderInterface* source);
RangeReader* InitRangeReader(RangeReader* r, SectionReaderInterface* source, u32 offset, u32 size,
                             void* destination, u32 table_relative);
BlockingRangeReader* InitBlockingRangeReader(BlockingRangeReader* r, SectionReaderInterface* source,
                                             u32 offset, u32 size, void* destination);
ArchiveDataReader* InitBDReader(ArchiveDataReader* r, const char* name,
                                SectionReaderInterface* source, u32 global_table, u32 third);
void DestroyArchiveDataReader(ArchiveDataReader* r, u32 flags);
SoundBankReader* InitSoundBankReader(SoundBankReader* r, GameSound* sound, u32 offset, u32 size);
void DestroySoundBankReader(SoundBankReader* r, u32 flags);

PackageSecReader* InitPackageSecReader(PackageSecReader* s, ItemInterface* owner, u32 section_start,
                                       u32 memory_table);
ItemSectionReader* InitItemSectionReader(ItemSectionReader* s, ItemInterface* owner, u32 count,
                                         u32 third, u32 section_start);
SectionEndRecord* InitSectionEndRecord(SectionEndRecord* s, ItemInterface* owner, u32 count,
                                       u32 handed_out, u32 end_offset);

// The item record of a table entry of the section at `section_start`.
void SetNextItem(ItemRecord* record, const u32* entry, u32 section_start);
// The section header has arrived: ask the owner, then queue the reading of the item table.
void LoadSectionItems(PackageSecReader* source, const u32* header);
// The item table has arrived: hand out the items, queue their readers and the end record.
void LoadItemSection(ItemSectionReader* source, const u32* table);

// The owner told that its section at `section_start` ended with nothing handed out (as a section
// of no items ends), when its class has an EndSection: how a load that cannot go on is ended.
void EndSectionWithNothing(ItemInterface* owner, u32 section_start);
// The file storage `storage`'s reader in progress reads (its own name, else its stream's file), ""
// when there is none: what a refusal's line names.
const char* FileBeingRead(u32 storage);

// The stream's file is a plain (non-archive) file that is open.
bool PlainFileOpen(const StreamFile* stream);
