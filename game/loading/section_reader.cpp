/*
 * Reads section containers as a chain of queued steps, each queuing the next on storage 0. A
 * reader's StartReading and IsDone bring bytes in, and its Load hands them to its source. A
 * PackageSecReader gets the section header, asks the owner whether it takes that kind and queues
 * the item table; an ItemSectionReader gets the table, asks the owner for a source per item and
 * queues their readers; a SectionEndRecord queued behind them calls the owner's EndSection. A step
 * that fails goes through EndFailedSection instead, so the owner still hears of an end. The class
 * tables at the bottom tie these functions to the slots through which they are called.
 */
#include "game/loading/section_reader.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/new.h"
#include "game/loading/load_failures.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"

namespace {

using qr::guest::kItemReaderInterfaceMethods;
using qr::guest::kSectionReaderInterfaceMethods;

// Both values are negative, and SubSectionsReaderReset releases a node only when its handle is 0
// or more, so neither a fresh reader nor one already reset gives back a node it does not hold.
constexpr s32 kNoNode = -1;
constexpr s32 kResetNode = -2;

bool Empty(const GameString* s) { return s->text == 0 || s->length == 0; }

ReaderStorage* Storage0() {
  return GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
}

// Whether the owner's class table has an EndSection to call (a table entry's function index is
// its second word).
bool HasEndSection(const ItemInterface* owner) {
  // A null owner or one without a table counts as having nothing to call, so a failed load without
  // an owner still ends quietly.
  if (owner == nullptr || owner->table == 0) return false;
  return GuestPointer<const u32>(owner->table + owner_slot::kEndSection)[1] != 0;
}

// A section whose data cannot be read ends all the same: one line naming the file and why, then
// the owner's EndSection with nothing handed out (as for a section of no items), so whatever waits
// for the owner goes on; the owner stays among the failed for its waiter to ask.
void EndFailedSection(ItemInterface* owner, u32 section_start, const char* why) {
  // The failure is reported before EndSection runs, so it is already recorded when the owner is
  // told that its section ended.
  ReportLoadFailure(owner, FileBeingRead(0), why, LoadFailure::kEnded);
  EndSectionWithNothing(owner, section_start);
}

// Adds a reader to the back of storage 0 (nothing when storage 0 was never made).
void QueueOnStorage0(ItemReaderInterface* reader) {
  ReaderStorage* storage = Storage0();
  if (storage == nullptr) {
    // The caller gives the reader up in either case. Here flag bit 0 frees the object, and its
    // source goes with it through DestroyItemReader, so callers must not touch the reader or the
    // source after this call.
    DestroyReader(reader, 3);
    return;
  }
  AddItemReaderToReaderStorage(storage, reader, 0);
}

// The flag mapping shared by the constructors with a source.
u32 SourceReaderMode(u32 flags) {
  // Flag 2 beats flag 4: a reader that finds its file in the memory file table does not close the
  // file the stream has open, so flags 6 give kReaderInTable alone (0x20). Flag 8 sets two bits,
  // so the disk node is released once the source has seen the data; flags 9 give 0x98.
  u32 mode = 0;
  if ((flags & 1u) != 0) mode |= kReaderKeptFlag;
  if ((flags & 2u) != 0) mode |= kReaderInTable;
  if ((flags & 4u) != 0 && (flags & 2u) == 0) mode |= kReaderCloseFirst;
  if ((flags & 8u) != 0) mode |= kReaderDiskNode | kReaderTemporary;
  return mode;
}

SubSectionsReader* InitSubSectionsBase(SubSectionsReader* r, const char* name,
                                       SectionReaderInterface* source) {
  InitItemReader(&r->base, source);
  r->base.table = qr::guest::kSubSectionsReaderMethods;
  r->mode = 0;
  // The reader may be built in a raw block, so the string is made empty before CopyToString works
  // on it. A null name leaves it empty, which means the file already open on the stream.
  r->name = GameString{};
  if (name != nullptr) CopyToString(&r->name, name);
  r->destination = 0;
  r->size = 0;
  r->offset = 0;
  r->own_handle = kNoNode;
  // Constructors whose mode has kReaderDiskNode must set this before the reader starts:
  // StartReading takes no node without it, and Load writes through it.
  r->handle_place = 0;
  r->stream = nullptr;
  return r;
}

// The word is either the reader's own_handle or one the caller gave to CreateItemDataReader.
s32* HandlePlace(SubSectionsReader* r) { return GuestPointer<s32>(r->handle_place); }

// Whether the named file is there on the stream, the way every reader of the framework decides it
// (the bit-5 and bit-2 cases aside): a stream without a plain file open opens it (an archive
// looks it up); a plain file open counts only for its own name or an empty one.
bool FileThere(StreamFile* stream, const GameString* name) {
  const char* text = Empty(name) ? "" : TextOf(name);
  if (!PlainFileOpen(stream)) return StreamOpenFile(stream, text) != 0;
  return Empty(name) || StringsNotEqual(&stream->file_name, text) == 0;
}


}  // namespace

void EndSectionWithNothing(ItemInterface* owner, u32 section_start) {
  if (!HasEndSection(owner)) return;
  // The end offset is the section's own start, the same value LoadItemSection works out for a
  // section with a count of 0.
  CallClassTable(owner, owner_slot::kEndSection, 0u, 0u, section_start);
}

const char* FileBeingRead(u32 storage) {
  // There are two storages, so an index of 2 or more becomes address 0 and the answer is "".
  const u32 address = storage < 2 ? qr::guest::GameReadersStorages()[storage] : 0;
  const ReaderStorage* s = GuestPointer<const ReaderStorage>(address);
  if (s == nullptr) return "";
  const ItemReaderInterface* current = s->current;
  // The table address tells which kind of reader this is. Only a SubSectionsReader is asked for
  // its own name; for other kinds, or when that name is empty, the stream's file name is used.
  if (current != nullptr && current->table == qr::guest::kSubSectionsReaderMethods) {
    const GameString* name = &reinterpret_cast<const SubSectionsReader*>(current)->name;
    if (!Empty(name)) return TextOf(name);
  }
  if (s->stream != nullptr && !Empty(&s->stream->file_name)) return TextOf(&s->stream->file_name);
  return "";
}

bool PlainFileOpen(const StreamFile* stream) {
  return stream != nullptr && stream->archive_state == kArchivePlain && stream->file_id != -1;
}

// ---- calls through the tables ----

void DestroyReader(ItemReaderInterface* reader, u32 flags) {
  CallClassTableAt(reader, ItemReaderInterface::kTableWord, reader_slot::kDestroy, flags);
}
void StartReading(ItemReaderInterface* reader, StreamFile* stream) {
  CallClassTableAt(reader, ItemReaderInterface::kTableWord, reader_slot::kStartReading, stream);
}
// Nonzero means done, the opposite sense of StreamPoll, which is nonzero while a read is still
// under way.
s32 ReaderIsDone(ItemReaderInterface* reader) {
  return CallClassTableAt(reader, ItemReaderInterface::kTableWord, reader_slot::kIsDone);
}
void LoadReader(ItemReaderInterface* reader, u32* insert_list) {
  CallClassTableAt(reader, ItemReaderInterface::kTableWord, reader_slot::kLoad, insert_list);
}
void ResetReader(ItemReaderInterface* reader) {
  CallClassTableAt(reader, ItemReaderInterface::kTableWord, reader_slot::kReset);
}
void DestroySource(SectionReaderInterface* source, u32 flags) {
  CallClassTable(source, source_slot::kDestroy, flags);
}
void SourceDataLoaded(SectionReaderInterface* source, u32 data, u32 size, u32* insert_list) {
  CallClassTable(source, source_slot::kDataLoaded, data, size, insert_list);
}
void SourceDataFailed(SectionReaderInterface* source, u32 data, u32 size, u32* insert_list) {
  CallClassTable(source, source_slot::kDataFailed, data, size, insert_list);
}

// ---- bases ----

ItemReaderInterface* InitItemReader(ItemReaderInterface* reader, SectionReaderInterface* source) {
  // The reader takes the source over and destroys it in DestroyItemReader. Derived constructors
  // must set their own table after this call, which writes the base one.
  reader->source = source;
  reader->table = kItemReaderInterfaceMethods;
  return reader;
}

void DestroyItemReader(ItemReaderInterface* reader, u32 flags) {
  reader->table = kItemReaderInterfaceMethods;
  // Flags of 3 have bit 0 set, so the source is freed too. It must therefore be a heap block of
  // its own that no other reader holds.
  if (reader->source != nullptr) DestroySource(reader->source, 3);
  // Cleared so that a second destroy of a reader kept in place does not reach the freed source.
  reader->source = nullptr;
  if ((flags & 1u) != 0) MemoryDeallocate2_(reader);
}

SectionReaderInterface* InitSectionReader(SectionReaderInterface* source) {
  source->table = kSectionReaderInterfaceMethods;
  return source;
}

void SectionReaderInterface_dtor(SectionReaderInterface* source, u32 flags) {
  source->table = kSectionReaderInterfaceMethods;
  // Derived destructors release their own strings before coming here, since the object may be gone
  // on return.
  if ((flags & 1u) != 0) MemoryDeallocate2_(source);
}

ItemInterface* InitItemInterface(ItemInterface* owner) {
  owner->table = qr::guest::kItemInterfaceMethods;
  return owner;
}

void DestroyItem(ItemInterface* owner, u32 flags) {
  owner->table = qr::guest::kItemInterfaceMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(owner);
}

u32 GetItemsAmountInItem(const ItemInterface* item) {
  // ItemInterface itself declares just the table word. This and GetSectionSize read the second and
  // third words, so they may be used only on objects whose layout goes on with the item count and
  // the size.
  return reinterpret_cast<const u32*>(item)[1];
}
u32 GetSectionSize(const ItemInterface* item) { return reinterpret_cast<const u32*>(item)[2]; }

// ---- SubSectionsReader ----

SubSectionsReader* InitNamedSubSectionsReader(SubSectionsReader* r, const char* name,
                                              SectionReaderInterface* source, u32 flags) {
  InitSubSectionsBase(r, name, source);
  // No range is given: with kReaderNamed, StartReading opens the file and fills in offset 0 and
  // the file's size. If flag 2 is set as well, the table lookup takes precedence there. Flags 9
  // give mode 0x9C.
  r->mode = kReaderNamed | SourceReaderMode(flags);
  // The address points inside the reader itself, so the reader must stay where it was built.
  if ((flags & 8u) != 0) r->handle_place = GuestAddress(&r->own_handle);
  return r;
}

SubSectionsReader* CreateSubItemsReader(SubSectionsReader* r, const char* name,
                                        SectionReaderInterface* source, u32 flags, u32 offset,
                                        u32 size) {
  InitSubSectionsBase(r, name, source);
  r->mode = SourceReaderMode(flags) | ((flags & 32u) != 0 ? kReaderClamp : 0);
  // The offset counts from the start of the file, not of a section. With flag 2 both offset and
  // size are replaced by those of the table entry once it is found.
  r->offset = offset;
  r->size = size;
  if ((flags & 8u) != 0) r->handle_place = GuestAddress(&r->own_handle);
  return r;
}

SubSectionsReader* CreateUnnamedSubItemsReader(SubSectionsReader* r, SectionReaderInterface* source,
                                               u32 flags, u32 offset, u32 size) {
  return CreateSubItemsReader(r, nullptr, source, flags, offset, size);
}
QR_RETAIL_PORT(0x002AC4A8,
               CreateUnnamedSubItemsReader);  // also known as `SubItemsReader::ConstructOpen`

SubSectionsReader* CreateItemDataReader(SubSectionsReader* r, s32* handle_place, u32 flags,
                                        u32 offset, u32 size) {
  // With no source there is nobody to hand the bytes to: the result is the disk node whose id
  // lands in the caller's word. That word must stay valid as long as the reader may use it.
  InitSubSectionsBase(r, nullptr, nullptr);
  u32 mode = kReaderDiskNode;
  if ((flags & 1u) != 0) mode |= kReaderKeptFlag;
  if ((flags & 2u) != 0) mode |= kReaderInTable;
  if ((flags & 4u) != 0 && (flags & 2u) == 0) mode |= kReaderCloseFirst;
  // Unlike in the constructors with a source, the disk node is used whatever the flags are, and
  // flag 8 just adds its release in Load. Without flag 8 the node stays with the caller.
  if ((flags & 8u) != 0) mode |= kReaderTemporary;
  if ((flags & 32u) != 0) mode |= kReaderClamp;
  r->mode = mode;
  r->offset = offset;
  r->size = size;
  r->handle_place = GuestAddress(handle_place);
  return r;
}
QR_RETAIL_PORT(0x002AC588,
               CreateItemDataReader);  // also known as `SubItemsReader::ConstructOnDisk`

SubSectionsReader* InitSubSectionsReaderMode(SubSectionsReader* r, const char* name,
                                             SectionReaderInterface* source, u32 mode, u32 offset,
                                             u32 size) {
  InitSubSectionsBase(r, name, source);
  // The mode is taken as it is, without the flag mapping. The handle place is set even when
  // kReaderDiskNode is absent, where it goes unused.
  r->mode = mode;
  r->offset = offset;
  r->size = size;
  r->handle_place = GuestAddress(&r->own_handle);
  return r;
}

void DestroySubSectionsReader(SubSectionsReader* r, u32 flags) {
  r->base.table = qr::guest::kSubSectionsReaderMethods;
  // The name goes first, because DestroyItemReader may free the whole object. The destination is
  // not released here: that is the work of Load and Reset.
  StringDelete(&r->name);
  DestroyItemReader(&r->base, flags);
}

// Settles in turn whether the file is there, which range to read and where the bytes go, then
// starts the read without waiting for it. The table bit is tested before the named bit; with
// neither, the file open on the stream is used, or opened by name.
void SubSectionsReaderStartReading(SubSectionsReader* r, StreamFile* stream) {
  r->stream = stream;
  bool there = false;
  const MemoryFileEntry* found = nullptr;
  if ((r->mode & kReaderInTable) != 0) {
    // The entry's offset is used in the file the stream has open, so the table is of use only
    // while a plain file is open; otherwise the reader counts as not there.
    if (PlainFileOpen(stream)) {
      found = FindMemoryFile(TheMemoryFileTable(), Empty(&r->name) ? "" : TextOf(&r->name));
      there = found != nullptr;
    }
  } else if ((r->mode & kReaderNamed) != 0) {
    there = StreamOpenFile(stream, Empty(&r->name) ? "" : TextOf(&r->name)) != 0;
    r->offset = 0;
    r->size = stream->file_size;
  } else {
    there = FileThere(stream, &r->name);
  }
  // The bit is written both ways, so a reader started again does not keep its earlier answer.
  r->mode = there ? (r->mode | kReaderThere) : (r->mode & ~kReaderThere);
  if (found != nullptr) {
    r->offset = found->offset;
    r->size = found->size;
  }
  // Containers come from discs and mods: a range past the file's end is cut to the end whatever
  // the mode (bit 8 asks for it on purpose; nothing is ever read from beyond the file).
  if (there) {
    const u32 file_size = stream->file_size;
    // The comparison comes first because the subtraction is unsigned and would wrap. In a file of
    // 1000 bytes, offset 900 with size 200 leaves 100 and the size becomes 100; offset 1000 leaves
    // 0, and the branch for an empty read below takes over.
    const u32 left = r->offset < file_size ? file_size - r->offset : 0;
    if (left < r->size) r->size = left;
  }
  // Nothing is allocated. IsDone then answers 1 and Load calls the source's DataFailed.
  if (!there) return;
  if ((r->mode & kReaderOpenOnly) != 0 || r->size == 0) {
    // Nothing to read (an empty item, or a range wholly past the file's end): no destination.
    r->destination = 0;
    r->mode |= kReaderComplete;
    return;
  }
  void* destination = nullptr;
  if ((r->mode & kReaderDiskNode) != 0) {
    s32* place = HandlePlace(r);
    if (place != nullptr) {
      // The disk manager puts the node's id in the place word, and the next call turns that word
      // into the address of its data.
      GetDiskNodeIndex(place, GetDiskManager_(), r->size, 1, 0);
      destination = FUN_00205c70(GetDiskManager_(), place);
    }
  } else {
    destination = QR_ALLOCATE_ALIGNED(r->size, 64, "SubSectionsReaderStartReading");
  }
  r->destination = GuestAddress(destination);
  if (destination == nullptr) {
    // No room for the bytes: the reader counts as not there, and nothing is read into address 0.
    r->mode &= ~kReaderThere;
    return;
  }
  // A nonzero answer means the bytes are already in; otherwise SubSectionsReaderIsDone polls the
  // stream. The 0 before the last argument asks not to wait, where BlockingRangeStart passes 1.
  if (StreamRead(stream, r->offset, r->size, destination, 0, nullptr) != 0)
    r->mode |= kReaderComplete;
}

s32 SubSectionsReaderIsDone(SubSectionsReader* r) {
  // A file that is not there counts as done, so that the queue goes on to Load and the source
  // hears of the failure instead of waiting.
  if ((r->mode & kReaderThere) == 0 || (r->mode & kReaderComplete) != 0) return 1;
  if (StreamPoll(r->stream) != 0) {
    r->mode &= ~kReaderComplete;
    return 0;
  }
  r->mode |= kReaderComplete;
  return 1;
}

void SubSectionsReaderLoad(SubSectionsReader* r, u32* insert_list) {
  // The source is told nothing in this mode, neither loaded nor failed.
  if ((r->mode & kReaderOpenOnly) != 0) {
    StreamCloseFile(r->stream);
    return;
  }
  // The bytes are already in memory by now, so the file is not needed while the source works on
  // them.
  if ((r->mode & kReaderCloseFirst) != 0) StreamCloseFile(r->stream);
  SectionReaderInterface* source = r->base.source;
  if ((r->mode & kReaderThere) == 0) {
    if (source != nullptr) SourceDataFailed(source, r->destination, r->size, insert_list);
    return;
  }
  // With kReaderTemporary the data is gone as soon as this call returns, so a source must use or
  // copy it inside DataLoaded. LoadItemSection goes through its whole table within this call for
  // that reason.
  if (source != nullptr) SourceDataLoaded(source, r->destination, r->size, insert_list);
  if ((r->mode & kReaderTemporary) != 0) {
    if ((r->mode & kReaderDiskNode) != 0) {
      // After the release the handle becomes -2, so that a later Reset does not release the same
      // node again.
      DiskRelease(GetDiskManager_(), HandlePlace(r));
      *HandlePlace(r) = kResetNode;
    } else {
      FreeMemory(GetHeapManager_(), GuestPointer<void>(r->destination));
    }
    // Cleared so that Reset finds no heap block to free a second time. A heap block without
    // kReaderTemporary keeps its address here, and Reset frees it.
    r->destination = 0;
  } else if ((r->mode & kReaderDiskNode) != 0) {
    // The node stays with the caller, its data complete.
    FUN_00205c88(GetDiskManager_(), HandlePlace(r));
  }
}

// Gives back whatever the reader still holds. A node is released even when its id lies in a
// caller's word, so a caller that means to keep its node must not have the reader reset while it
// still points there.
void SubSectionsReaderReset(SubSectionsReader* r) {
  if ((r->mode & kReaderDiskNode) != 0) {
    s32* place = HandlePlace(r);
    if (place != nullptr && *place >= 0) DiskRelease(GetDiskManager_(), place);
    // From here on the reader uses its own word and leaves the caller's alone.
    r->handle_place = GuestAddress(&r->own_handle);
    r->own_handle = kResetNode;
  } else if (r->destination != 0) {
    FreeMemory(GetHeapManager_(), GuestPointer<void>(r->destination));
  }
  r->destination = 0;
}

// ---- the small readers ----

ImmediateReader* MemoryReader_Construct(ImmediateReader* r, SectionReaderInterface* source, u32 a,
                                        u32 b) {
  InitItemReader(&r->base, source);
  // This reader touches no file: its two words go to the source as data and size. Queued with 0
  // and 0, it makes a source run at its turn in the queue.
  r->base.table = qr::guest::kImmediateReaderMethods;
  r->a = a;
  r->b = b;
  return r;
}
QR_RETAIL_PORT(0x002ABFC0, MemoryReader_Construct);

namespace {

void ImmediateNothing(ItemReaderInterface*) {}
void ImmediateStart(ItemReaderInterface*, StreamFile*) {}
// Used by the readers whose StartReading does all the work before it returns, or that have none to
// do.
s32 AlwaysDone(ItemReaderInterface*) { return 1; }
void ImmediateLoad(ImmediateReader* r, u32* insert_list) {
  if (r->base.source != nullptr) SourceDataLoaded(r->base.source, r->a, r->b, insert_list);
}
void DestroyImmediateReader(ImmediateReader* r, u32 flags) {
  r->base.table = qr::guest::kImmediateReaderMethods;
  DestroyItemReader(&r->base, flags);
}

void CloseFileStart(CloseFileReader*, StreamFile* stream) { StreamCloseFile(stream); }
void CloseFileLoad(CloseFileReader* r, u32* insert_list) {
  // There are no bytes, yet the size is the largest possible, so a source must look at the data
  // address and not at the size alone.
  if (r->base.source != nullptr) SourceDataLoaded(r->base.source, 0, 0xFFFFFFFFu, insert_list);
}
void DestroyCloseFileReader(CloseFileReader* r, u32 flags) {
  r->base.table = qr::guest::kCloseFileReaderMethods;
  DestroyItemReader(&r->base, flags);
}

void RangeStart(RangeReader* r, StreamFile* stream) {
  u32 offset = r->offset;
  // The base is the entry the table holds as last found when this reader starts, so its place in
  // the queue relative to lookups matters. If no plain file is open, the offset is used as given.
  if (r->table_relative != 0 && PlainFileOpen(stream)) {
    const MemoryFileTable* table = TheMemoryFileTable();
    const MemoryFileEntry* last =
        table != nullptr ? GuestPointer<MemoryFileEntry>(table->last_found) : nullptr;
    if (last == nullptr) {
      // Relative to nothing: the read is refused and the reader done with no bytes.
      r->done = 1;
      // A null stream also makes RangeIsDone answer 1 without polling.
      r->stream = nullptr;
      return;
    }
    // The sum is kept in a local, so the stored offset stays relative and a second start does not
    // add the base twice. An entry at 4096 with offset 32 reads from 4128.
    offset += last->offset;
  }
  r->stream = stream;
  if (r->destination == 0) {
    r->done = 1;
    return;
  }
  r->done = StreamRead(stream, offset, r->size, GuestPointer<void>(r->destination), 0, nullptr) != 0
                ? 1
                : 0;
}
s32 RangeIsDone(RangeReader* r) {
  if (r->done != 0 || r->stream == nullptr) return 1;
  if (StreamPoll(r->stream) != 0) return 0;
  r->done = 1;
  return 1;
}
void RangeLoad(RangeReader* r, u32* insert_list) {
  if (r->base.source != nullptr)
    SourceDataLoaded(r->base.source, r->destination, r->size, insert_list);
}
// The destination came from the caller and stays the caller's; only the source and the reader
// itself are released.
void DestroyRangeReader(RangeReader* r, u32 flags) { DestroyItemReader(&r->base, flags); }

void BlockingRangeStart(BlockingRangeReader* r, StreamFile* stream) {
  // The 1 makes the read finish before the call returns, which is why this reader's IsDone slot
  // can be AlwaysDone.
  if (r->destination != 0)
    StreamRead(stream, r->offset, r->size, GuestPointer<void>(r->destination), 1, nullptr);
}
void BlockingRangeLoad(BlockingRangeReader* r, u32* insert_list) {
  if (r->base.source != nullptr)
    SourceDataLoaded(r->base.source, r->destination, r->size, insert_list);
}
void DestroyBlockingRangeReader(BlockingRangeReader* r, u32 flags) {
  DestroyItemReader(&r->base, flags);
}

// Operation k lies at byte 8 k and kDestroy is at 8, so entry 0 is an empty filler and the five
// operations follow in slot order. Moving an entry would make the queue call the wrong function.
const OwnClassEntry kRangeReaderTable[6] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(reader_slot::kDestroy, &DestroyRangeReader),
    QR_OWN_SLOT_METHOD(reader_slot::kStartReading, &RangeStart),
    QR_OWN_SLOT_METHOD(reader_slot::kIsDone, &RangeIsDone),
    QR_OWN_SLOT_METHOD(reader_slot::kLoad, &RangeLoad),
    QR_OWN_SLOT_METHOD(reader_slot::kReset, &ImmediateNothing),
};
const OwnClassEntry kBlockingRangeReaderTable[6] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(reader_slot::kDestroy, &DestroyBlockingRangeReader),
    QR_OWN_SLOT_METHOD(reader_slot::kStartReading, &BlockingRangeStart),
    QR_OWN_SLOT_METHOD(reader_slot::kIsDone, &AlwaysDone),
    QR_OWN_SLOT_METHOD(reader_slot::kLoad, &BlockingRangeLoad),
    QR_OWN_SLOT_METHOD(reader_slot::kReset, &ImmediateNothing),
};

void ArchiveDataStart(ArchiveDataReader* r, StreamFile* stream) {
  const char* name = Empty(&r->name) ? "" : TextOf(&r->name);
  if (r->global_table != 0) {
    // Without a plain file open the flag keeps the 0 it got at construction, and ArchiveDataLoad
    // reports a failure.
    if (PlainFileOpen(stream))
      r->opened = FindMemoryFile(TheMemoryFileTable(), name) != nullptr ? 1 : 0;
    return;
  }
  // An archive whose index did not open (the stream still only asked for it) has no table to
  // read its data by: the data file is not opened, and the stream goes back to reading plain
  // files. Opened, it would be taken for the next file the stream opens, and every later file
  // looked up in an empty table.
  if (stream->archive_state == kArchiveAsked) {
    stream->archive_state = kArchivePlain;
    SayNamed("[quillrun] archive: \"", name,
             "\" is not read without its index; files are read without the archive");
    r->opened = 0;
    return;
  }
  // A data file that is not there is closed again (StreamHoldsNoFile), and the stream goes back to
  // reading plain files (an index without its data is of no use): else the next file it opens
  // would be taken for the archive's data file.
  const bool opens_own = StreamHoldsNoFile(stream);
  // Whether the stream held no file had to be asked before this open, which changes the answer.
  r->opened = StreamOpenFile(stream, name) != 0 ? 1 : 0;
  // The index was unpacked before its data file opened: only now are its entries checked against
  // the data file's size (the open left it in the stream's file size).
  if (r->opened != 0 && stream->archive_state == kArchiveOpen) {
    KeepEntriesInsideData(stream->archive_table, stream->file_size, name);
  }
  // A stream that already held a file keeps it and its archive state; only an open made on an
  // empty stream is undone here.
  if (r->opened == 0 && opens_own) {
    StreamCloseFile(stream);
    stream->archive_state = kArchivePlain;
    SayNamed("[quillrun] archive: \"", name,
             "\" is not on the disc; files are read without the archive");
  }
}
void ArchiveDataLoad(ArchiveDataReader* r, u32* insert_list) {
  if (r->base.source == nullptr) return;
  // Both calls pass no data and no size, so the source learns the outcome solely from which of the
  // two is called.
  if (r->opened != 0) {
    SourceDataLoaded(r->base.source, 0, 0, insert_list);
  } else {
    SourceDataFailed(r->base.source, 0, 0, insert_list);
  }
}

}  // namespace

CloseFileReader* InitCloseFileReader(CloseFileReader* r, SectionReaderInterface* source) {
  InitItemReader(&r->base, source);
  r->base.table = qr::guest::kCloseFileReaderMethods;
  return r;
}

RangeReader* InitRangeReader(RangeReader* r, SectionReaderInterface* source, u32 offset, u32 size,
                             void* destination, u32 table_relative) {
  InitItemReader(&r->base, source);
  r->base.table = GuestAddress(kRangeReaderTable);
  r->offset = offset;
  r->size = size;
  r->destination = GuestAddress(destination);
  r->done = 0;
  r->stream = nullptr;
  // Any nonzero value becomes 1, so the caller's value may be wider than the byte it is kept in.
  r->table_relative = table_relative != 0 ? 1 : 0;
  return r;
}

BlockingRangeReader* InitBlockingRangeReader(BlockingRangeReader* r, SectionReaderInterface* source,
                                             u32 offset, u32 size, void* destination) {
  InitItemReader(&r->base, source);
  r->base.table = GuestAddress(kBlockingRangeReaderTable);
  r->offset = offset;
  r->size = size;
  r->destination = GuestAddress(destination);
  return r;
}

ArchiveDataReader* InitBDReader(ArchiveDataReader* r, const char* name,
                                SectionReaderInterface* source, u32 global_table, u32 third) {
  InitItemReader(&r->base, source);
  r->base.table = qr::guest::kArchiveDataReaderMethods;
  r->name = GameString{};
  CopyToString(&r->name, name);
  r->opened = 0;
  // Only the low byte is kept, so pass 0 or 1.
  r->global_table = static_cast<u8>(global_table);
  r->third = static_cast<u8>(third);
  r->pad = 0;
  return r;
}

void DestroyArchiveDataReader(ArchiveDataReader* r, u32 flags) {
  r->base.table = qr::guest::kArchiveDataReaderMethods;
  StringDelete(&r->name);
  DestroyItemReader(&r->base, flags);
}

// ---- sources ----

PackageSecReader* InitPackageSecReader(PackageSecReader* s, ItemInterface* owner, u32 section_start,
                                       u32 memory_table) {
  s->base.table = qr::guest::kPackageSecReaderMethods;
  // The owner is borrowed: destroying the source leaves it alone, so it must outlive the readers
  // queued for it. A section start of 0 stands for a whole file, which LoadSectionItems treats
  // apart when the owner declines it.
  s->owner = owner;
  s->section_start = section_start;
  s->memory_table = static_cast<u8>(memory_table);
  s->pad[0] = s->pad[1] = s->pad[2] = 0;
  return s;
}

ItemSectionReader* InitItemSectionReader(ItemSectionReader* s, ItemInterface* owner, u32 count,
                                         u32 third, u32 section_start) {
  s->base.table = qr::guest::kItemSectionReaderMethods;
  s->owner = owner;
  s->count = count;
  s->third = third;
  s->section_start = section_start;
  // Left empty, the name makes LoadItemSection build the item readers without one, so they read
  // from the file already on the stream.
  s->name = GameString{};
  return s;
}

SectionEndRecord* InitSectionEndRecord(SectionEndRecord* s, ItemInterface* owner, u32 count,
                                       u32 handed_out, u32 end_offset) {
  s->base.table = qr::guest::kSectionEndRecordMethods;
  // Holds the totals until its turn comes in the queue, when the table they were counted from has
  // already been released.
  s->owner = owner;
  s->count = count;
  s->handed_out = handed_out;
  s->end_offset = end_offset;
  return s;
}

void SetNextItem(ItemRecord* record, const u32* entry, u32 section_start) {
  // Table offsets count from the section's start, which lets sections nest. In a section at 4096,
  // an entry with offset 256 and size 80 gives 4352 and 80.
  record->offset = entry[0] + section_start;
  record->size = entry[1];
  record->word = entry[2];
}

void LoadSectionItems(PackageSecReader* source, const u32* header) {
  const u32 kind = header[0];
  ItemInterface* owner = source->owner;
  // The limit is tested on the full word because the owner sees just its low 16 bits: 0x20003
  // would reach it as kind 3, and is refused here. 0x10003 is within the limit and does arrive as
  // 3.
  if (kind > kLargestSectionKind) {
    EndFailedSection(owner, source->section_start,
                     "a section of a kind past any the game reads; it is not read");
    return;
  }
  if (CallClassTable(owner, owner_slot::kAcceptsSectionKind, kind & 0xFFFFu) == 0) {
    // An owner may pass over sections it does not read (a sound table takes kind 1 alone): it is
    // not told the section ended. A whole file it passes over is one it cannot use: its line, and
    // the failure kept for the owner's waiter.
    if (source->section_start == 0) {
      ReportLoadFailure(owner, FileBeingRead(0),
                        "a file of a kind or version its reader does not read", LoadFailure::kOpen);
    }
    return;
  }
  const u32 count = header[1];
  // Both blocks are obtained before either is built, so a shortage is met while there is nothing
  // to take apart. The second is sized for the kind of reader that the count calls for below.
  void* const blocks[] = {QR_NEW(ItemSectionReader, "LoadSectionItems"),
                          count > 0 ? QR_ALLOCATE(sizeof(SubSectionsReader), "LoadSectionItems")
                                    : QR_ALLOCATE(sizeof(ImmediateReader), "LoadSectionItems")};
  if (!KeepAllOrFree(blocks, 2)) {
    EndFailedSection(owner, source->section_start, "no room to read a section; it is not read");
    return;
  }
  auto* items = InitItemSectionReader(static_cast<ItemSectionReader*>(blocks[0]), owner, count,
                                      header[2], source->section_start);
  ItemReaderInterface* next;
  // A count of 357913941 needs 4294967292 bytes and still fits in 32 bits; one more would wrap
  // round to 8, so the largest size stands in for it.
  if (count > 0) {
    // A count whose table cannot be addressed is cut by the read to what the file holds, and then
    // refused by LoadItemSection.
    const u32 bytes =
        count <= 0xFFFFFFFFu / kItemEntryBytes ? count * kItemEntryBytes : 0xFFFFFFFFu;
    // The table starts right after the header: for a section at 4096 with 3 items, this reads 36
    // bytes from 4108. The items source now belongs to this reader.
    next = &InitSubSectionsReaderMode(static_cast<SubSectionsReader*>(blocks[1]), nullptr,
                                      &items->base, kReaderDiskNode | kReaderTemporary,
                                      source->section_start + kSectionHeaderBytes, bytes)
                ->base;
  } else {
    // A section without items takes the same path through the queue, so its owner still gets
    // SetItemCount with 0 and then EndSection.
    next = &MemoryReader_Construct(static_cast<ImmediateReader*>(blocks[1]), &items->base, 0, 0)
                ->base;
  }
  QueueOnStorage0(next);
}

void LoadItemSection(ItemSectionReader* source, const u32* table) {
  ItemInterface* owner = source->owner;
  const u32 count = source->count;
  // The owner learns the full count before it is asked about the first item, and so can make room
  // for them.
  CallClassTable(owner, owner_slot::kSetItemCount, count);
  u32 handed_out = 0;
  ItemRecord record{};
  for (u32 i = 0; i < count; ++i) {
    SetNextItem(&record, table + 3 * i, source->section_start);
    // A copy, so that the owner can change how much is read without touching the record's size,
    // which the end offset below is worked out from.
    u32 size = record.size;
    // The index passed is the number of items handed out so far, not the position in the table. If
    // the owner declines the second of three items, the third is offered with index 1.
    auto* item_source = CallClassTable(owner, owner_slot::kGetItemReader, handed_out,
                                       &record, &size);
    if (item_source == nullptr) continue;
    auto* memory = QR_NEW(SubSectionsReader, "LoadItemSection");
    if (memory == nullptr) {
      DestroySource(item_source, 3);  // the item is not read
      continue;
    }
    // The offset is taken from the record after the owner's call, so a change the owner made to it
    // counts. SetNextItem refills the record on the next round.
    auto* reader = InitSubSectionsReaderMode(
        memory, Empty(&source->name) ? nullptr : TextOf(&source->name), item_source,
        kReaderDiskNode | kReaderTemporary, record.offset, size);
    QueueOnStorage0(&reader->base);
    // Counted once the reader is queued, so declined items and those there was no room for are
    // left out.
    handed_out += 1;
  }
  // This is the end of the last entry in table order, handed out or not, which need not be the
  // furthest byte of the section. With a last entry at 4352 of 80 bytes it is 4432.
  const u32 end_offset = count > 0 ? record.offset + record.size : source->section_start;
  void* const blocks[] = {QR_NEW(SectionEndRecord, "LoadItemSection"),
                          QR_NEW(ImmediateReader, "LoadItemSection")};
  if (!KeepAllOrFree(blocks, 2)) {
    // No room for the end record: the owner is told here, or it would wait for it.
    EndFailedSection(owner, source->section_start,
                     "no room to end a section; its owner stops waiting");
    return;
  }
  auto* end = InitSectionEndRecord(static_cast<SectionEndRecord*>(blocks[0]), owner, count,
                                   handed_out, end_offset);
  // Queued behind the item readers, so the owner's EndSection has its turn after theirs.
  QueueOnStorage0(
      &MemoryReader_Construct(static_cast<ImmediateReader*>(blocks[1]), &end->base, 0, 0)->base);
}

namespace {

void PackageSecLoaded(PackageSecReader* s, u32 data, u32 size, u32*) {
  // The reader cuts its range at the file's end, so a section starting 8 bytes before it arrives
  // with size 8 and is refused before the header's words are looked at.
  if (data == 0 || size < kSectionHeaderBytes) {
    EndFailedSection(s->owner, s->section_start,
                     "a section header cut short by the file's end; it is not read");
    return;
  }
  LoadSectionItems(s, GuestPointer<const u32>(data));
}
// A package or section whose file could not be opened or found queues nothing more.
void PackageSecFailed(PackageSecReader* s, u32, u32, u32*) {
  EndFailedSection(s->owner, s->section_start, "the file is not on the disc or cannot be read");
}
// The reader queued with a SectionEndRecord is an ImmediateReader, whose Load calls DataLoaded and
// never DataFailed, so this fills the slot with nothing to do.
void NothingMore(SectionReaderInterface*, u32, u32, u32*) {}
void DestroyPackageSecReader(PackageSecReader* s, u32 flags) {
  s->base.table = qr::guest::kPackageSecReaderMethods;
  SectionReaderInterface_dtor(&s->base, flags);
}

void ItemSectionLoaded(ItemSectionReader* s, u32 data, u32 size, u32*) {
  // Nothing of an item table the file cannot hold is handed out.
  if (s->count > 0 && (data == 0 || size / kItemEntryBytes < s->count)) {
    EndFailedSection(s->owner, s->section_start,
                     "a section claiming more items than its file holds; it is not read");
    return;
  }
  LoadItemSection(s, GuestPointer<const u32>(data));
}
void ItemSectionFailed(ItemSectionReader* s, u32, u32, u32*) {
  EndFailedSection(s->owner, s->section_start,
                   "a section's item table could not be read; it is not read");
}
void DestroyItemSectionReader(ItemSectionReader* s, u32 flags) {
  s->base.table = qr::guest::kItemSectionReaderMethods;
  StringDelete(&s->name);
  SectionReaderInterface_dtor(&s->base, flags);
}

void SectionEndLoaded(SectionEndRecord* s, u32, u32, u32*) {
  // A first number lower than the second tells the owner that some of the section's items were not
  // handed out.
  CallClassTable(s->owner, owner_slot::kEndSection, s->handed_out, s->count, s->end_offset);
}
void DestroySectionEndRecord(SectionEndRecord* s, u32 flags) {
  s->base.table = qr::guest::kSectionEndRecordMethods;
  SectionReaderInterface_dtor(&s->base, flags);
}

void ArchiveDataDestroy(ArchiveDataReader* r, u32 flags) { DestroyArchiveDataReader(r, flags); }

// The base supplies nothing but its destructor. A reader kind that goes on the queue has to fill
// the other four slots as well, with a function that does nothing where it has no work.
const ClassTableSlot kItemReaderSlots[] = {
    QR_SLOT_METHOD(reader_slot::kDestroy, 0, &DestroyItemReader)};
QR_CLASS_TABLE(ItemReaderInterface, qr::guest::kItemReaderInterfaceMethods, kItemReaderSlots);

const ClassTableSlot kSubSectionsSlots[] = {
    QR_SLOT_METHOD(reader_slot::kDestroy, 0, &DestroySubSectionsReader),
    QR_SLOT_METHOD(reader_slot::kStartReading, 0, &SubSectionsReaderStartReading),
    QR_SLOT_METHOD(reader_slot::kIsDone, 0, &SubSectionsReaderIsDone),
    QR_SLOT_METHOD(reader_slot::kLoad, 0, &SubSectionsReaderLoad),
    QR_SLOT_METHOD(reader_slot::kReset, 0, &SubSectionsReaderReset),
};
QR_CLASS_TABLE(SubSectionsReader, qr::guest::kSubSectionsReaderMethods, kSubSectionsSlots);

const ClassTableSlot kImmediateSlots[] = {
    QR_SLOT_METHOD(reader_slot::kDestroy, 0, &DestroyImmediateReader),
    QR_SLOT_METHOD(reader_slot::kStartReading, 0, &ImmediateStart),
    QR_SLOT_METHOD(reader_slot::kIsDone, 0, &AlwaysDone),
    QR_SLOT_METHOD(reader_slot::kLoad, 0, &ImmediateLoad),
    QR_SLOT_METHOD(reader_slot::kReset, 0, &ImmediateNothing),
};
QR_CLASS_TABLE(ImmediateReader, qr::guest::kImmediateReaderMethods, kImmediateSlots);

const ClassTableSlot kCloseFileSlots[] = {
    QR_SLOT_METHOD(reader_slot::kDestroy, 0, &DestroyCloseFileReader),
    QR_SLOT_METHOD(reader_slot::kStartReading, 0, &CloseFileStart),
    QR_SLOT_METHOD(reader_slot::kIsDone, 0, &AlwaysDone),
    QR_SLOT_METHOD(reader_slot::kLoad, 0, &CloseFileLoad),
    QR_SLOT_METHOD(reader_slot::kReset, 0, &ImmediateNothing),
};
QR_CLASS_TABLE(CloseFileReader, qr::guest::kCloseFileReaderMethods, kCloseFileSlots);

// Opening or looking up the file is finished when StartReading returns, so there is nothing to
// poll for.
const ClassTableSlot kArchiveDataSlots[] = {
    QR_SLOT_METHOD(reader_slot::kDestroy, 0, &ArchiveDataDestroy),
    QR_SLOT_METHOD(reader_slot::kStartReading, 0, &ArchiveDataStart),
    QR_SLOT_METHOD(reader_slot::kIsDone, 0, &AlwaysDone),
    QR_SLOT_METHOD(reader_slot::kLoad, 0, &ArchiveDataLoad),
    QR_SLOT_METHOD(reader_slot::kReset, 0, &ImmediateNothing),
};
QR_CLASS_TABLE(ArchiveDataReader, qr::guest::kArchiveDataReaderMethods, kArchiveDataSlots);

const ClassTableSlot kSectionReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &SectionReaderInterface_dtor)};
QR_CLASS_TABLE(SectionReaderInterface, qr::guest::kSectionReaderInterfaceMethods,
               kSectionReaderSlots);

const ClassTableSlot kPackageSecSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroyPackageSecReader),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &PackageSecLoaded),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &PackageSecFailed),
};
QR_CLASS_TABLE(PackageSecReader, qr::guest::kPackageSecReaderMethods, kPackageSecSlots);

const ClassTableSlot kItemSectionSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroyItemSectionReader),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &ItemSectionLoaded),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &ItemSectionFailed),
};
QR_CLASS_TABLE(ItemSectionReader, qr::guest::kItemSectionReaderMethods, kItemSectionSlots);

const ClassTableSlot kSectionEndSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroySectionEndRecord),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &SectionEndLoaded),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &NothingMore),
};
QR_CLASS_TABLE(SectionEndRecord, qr::guest::kSectionEndRecordMethods, kSectionEndSlots);

// Owner classes bring the other slots themselves. LoadSectionItems and LoadItemSection call
// kAcceptsSectionKind, kSetItemCount and kGetItemReader without looking whether they are filled,
// so an owner given to a PackageSecReader needs all three.
const ClassTableSlot kItemInterfaceSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &DestroyItem)};
QR_CLASS_TABLE(ItemInterface, qr::guest::kItemInterfaceMethods, kItemInterfaceSlots);

}  // namespace
