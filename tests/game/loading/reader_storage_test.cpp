// The reader storages with the kit's recording readers: queue order at the front, the back and
// from the insert list, the ring wrapping and growing, the steps and the loading pass with its
// storage priority, the movie modes, and whole files read into a BinaryReader.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/stream_file.h"
#include "game/sound/game_sound.h"
#include "game/testkit/builders.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/loading/loading_test.h"

namespace {

using qt::LoadEvent;
using qt::LoadLogEntry;

ReaderStorage* Storage(u32 n) {
  InitStreamSystem(9);
  return InitReadersStorage(n);
}

ItemReaderInterface* Reader(u32 tag, u32 polls = 0) { return &qt::NewRecordingReader(tag, polls)->base; }

// The tags of the readers started, in order.
u32 Started(u32* tags, u32 max) {
  LoadLogEntry e[64];
  const u32 n = qt::LoadLogOf(LoadEvent::kReaderStarted, e, 64);
  for (u32 i = 0; i < n && i < max; ++i) tags[i] = e[i].tag;
  return n;
}

// Runs the storage until it is empty.
void Drain(ReaderStorage* s) {
  u8 started = 0;
  for (u32 guard = 0; guard < 100000 && ReadSections_(s, &started) != 0; ++guard) {
  }
}

template <u32 N>
void ExpectStarted(const u32 (&tags)[N]) {
  u32 got[64];
  QT_ASSERT_EQ(Started(got, 64), N);
  for (u32 i = 0; i < N; ++i) QT_EXPECT_EQ(got[i], tags[i]);
}

void QueueXY(qt::RecordingReader* r, u32*) {
  ReaderStorage* s = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  AddItemReaderToReaderStorage(s, Reader(10), 0);
  AddItemReaderToReaderStorage(s, Reader(11), 0);
  (void)r;
}

}  // namespace

QT_TEST(LoadQueue, AStorageIsMadeOnce) {
  qr::guest::LoadingMode() = kLoadingMovieEnded;
  ReaderStorage* s0 = Storage(0);
  QT_EXPECT_EQ(qr::guest::LoadingMode(), kLoadingNormal);
  QT_EXPECT_EQ(InitReadersStorage(0), s0);
  ReaderStorage* s1 = InitReadersStorage(1);
  QT_EXPECT_EQ(qr::guest::GameReadersStorages()[0], GuestAddress(s0));
  QT_EXPECT_EQ(qr::guest::GameReadersStorages()[1], GuestAddress(s1));
  QT_EXPECT_EQ(s0->state, 0u);
  QT_EXPECT_EQ(s1->state, 1u);
  QT_EXPECT_EQ(s0->capacity, 1500u);
  QT_EXPECT_EQ(s0->insert_capacity, 2048);
  QT_EXPECT_EQ(s0->stream->cache_size, 0x20000u);
  QT_EXPECT_EQ(s1->stream->cache_size, 0x10000u);
  QT_EXPECT_NE(s0->stream->channel, s1->stream->channel);
}

QT_TEST(LoadQueue, TheFrontComesFirst) {
  ReaderStorage* s = Storage(0);
  AddItemReaderToReaderStorage(s, Reader(1), 0);  // A
  AddItemReaderToReaderStorage(s, Reader(2), 0);  // B
  AddItemReaderToReaderStorage(s, Reader(3), 0);  // C
  AddItemReaderToReaderStorage(s, Reader(4), 1);  // D at the front
  AddItemReaderToReaderStorage(s, nullptr, 0);    // ignored
  QT_EXPECT_EQ(s->count, 4u);
  Drain(s);
  const u32 order[] = {4, 1, 2, 3};
  ExpectStarted(order);
  LoadLogEntry gone[8];
  QT_EXPECT_EQ(qt::LoadLogOf(LoadEvent::kReaderDestroyed, gone, 8), 4u);
}

QT_TEST(LoadQueue, ReadersAddedDuringALoadComeNext) {
  ReaderStorage* s = Storage(0);
  qt::RecordingReader* a = qt::NewRecordingReader(1);
  a->on_load = &QueueXY;
  AddItemReaderToReaderStorage(s, &a->base, 0);
  AddItemReaderToReaderStorage(s, Reader(2), 0);  // B, queued before X and Y
  Drain(s);
  const u32 order[] = {1, 10, 11, 2};
  ExpectStarted(order);
}

QT_TEST(LoadQueue, TheRingWrapsAndGrowsInOrder) {
  ReaderStorage* s = Storage(0);
  s->head = 1499;
  for (u32 i = 0; i < 1500; ++i) AddItemReaderToReaderStorage(s, Reader(100 + i), 0);
  const u32* ring = GuestPointer<u32>(s->ring);
  QT_EXPECT_EQ(GuestPointer<qt::RecordingReader>(ring[1499])->tag, 100u);
  QT_EXPECT_EQ(GuestPointer<qt::RecordingReader>(ring[0])->tag, 101u);
  QT_EXPECT_EQ(s->capacity, 1500u);
  // One more than the ring holds: it grows and keeps the order, front and back.
  AddItemReaderToReaderStorage(s, Reader(99), 1);
  AddItemReaderToReaderStorage(s, Reader(1600), 0);
  QT_EXPECT_GT(s->capacity, 1500u);
  QT_EXPECT_EQ(s->count, 1502u);
  u8 started = 0;
  u32 previous = 98;
  bool ordered = true;
  for (u32 i = 0; i < 1502; ++i) {
    ReadSections_(s, &started);
    const u32 tag = reinterpret_cast<qt::RecordingReader*>(s->current)->tag;
    ordered = ordered && tag == previous + 1;
    previous = tag;
  }
  QT_EXPECT_TRUE(ordered);
  QT_EXPECT_EQ(previous, 1600u);
}

QT_TEST(LoadQueue, TheInsertListGrowsInOrder) {
  ReaderStorage* s = Storage(0);
  AddItemReaderToReaderStorage(s, Reader(5000), 0);  // queued before
  s->state |= kStorageLoading;
  for (u32 i = 0; i < 2049; ++i) AddItemReaderToReaderStorage(s, Reader(i), 0);
  s->state &= ~kStorageLoading;
  QT_EXPECT_EQ(s->insert_count, 2049);
  QT_EXPECT_EQ(s->count, 1u);
  QT_EXPECT_EQ(SetNextArchiveReader_(s), 1);
  QT_EXPECT_EQ(reinterpret_cast<qt::RecordingReader*>(s->current)->tag, 0u);
  QT_ASSERT_EQ(s->count, 2049u);
  bool ordered = true;
  const u32* ring = GuestPointer<u32>(s->ring);
  for (u32 i = 0; i < s->count; ++i) {
    const u32 tag = GuestPointer<qt::RecordingReader>(ring[(s->head + i) % s->capacity])->tag;
    ordered = ordered && tag == (i < 2048 ? i + 1 : 5000u);
  }
  QT_EXPECT_TRUE(ordered);
}

QT_TEST(LoadQueue, StepsAnswerWhetherWorkIsLeft) {
  ReaderStorage* s = Storage(0);
  u8 started = 7;
  QT_EXPECT_EQ(ReadSections_(s, &started), 0);  // empty
  QT_EXPECT_EQ(started, 0);
  QT_EXPECT_TRUE(s->current == nullptr);
  AddItemReaderToReaderStorage(s, Reader(1, 2), 0);
  QT_EXPECT_EQ(ReadSections_(s, &started), 1);
  QT_EXPECT_EQ(started, 1);
  started = 7;
  QT_EXPECT_EQ(ReadSections_(s, &started), 1);  // not done yet
  QT_EXPECT_EQ(started, 0);
  QT_EXPECT_EQ(ReadSections_(s, &started), 1);
  QT_EXPECT_EQ(ReadSections_(s, &started), 0);  // done, loaded, nothing next
  QT_EXPECT_EQ(started, 0);
  QT_EXPECT_EQ(SetNextArchiveReader_(s), 0);
}

QT_TEST(LoadQueue, StorageOneGoesFirstInALoadingPass) {
  ReaderStorage* s0 = Storage(0);
  ReaderStorage* s1 = InitReadersStorage(1);
  AddItemReaderToReaderStorage(s0, Reader(1), 0);
  AddItemReaderToReaderStorage(s0, Reader(2), 0);
  AddItemReaderToReaderStorage(s1, Reader(11, 3), 0);
  AddItemReaderToReaderStorage(s1, Reader(12), 0);
  LoadQueuedSectionsIntoMemory_();
  const u32 order[] = {11, 12, 1, 2};
  ExpectStarted(order);
  LoadLogEntry loaded[8];
  QT_ASSERT_EQ(qt::LoadLogOf(LoadEvent::kReaderLoaded, loaded, 8), 4u);
  QT_EXPECT_EQ(loaded[1].tag, 12u);
  QT_EXPECT_EQ(loaded[2].tag, 1u);  // storage 0 started only once storage 1 was empty
}

QT_TEST(LoadQueue, AMovieFreezesTheQueues) {
  ReaderStorage* s0 = Storage(0);
  ReaderStorage* s1 = InitReadersStorage(1);
  AddItemReaderToReaderStorage(s0, Reader(1, 2), 0);
  AddItemReaderToReaderStorage(s0, Reader(2), 0);
  u8 started = 0;
  ReadSections_(s0, &started);  // 1 in progress
  // The movie starts: the current reader is finished, nothing new is started.
  qr::guest::LoadingMode() = kLoadingMovie;
  QT_EXPECT_EQ(SetNextArchiveReader_(s0), 0);
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_TRUE(s0->current == nullptr);
  QT_EXPECT_EQ(s0->count, 1u);
  QT_EXPECT_EQ(qr::guest::LoadingMode(), kLoadingMovie);
  // Readers added meanwhile wait; one in the insert list stays there.
  s1->state |= kStorageLoading;
  AddItemReaderToReaderStorage(s1, Reader(11), 0);
  s1->state &= ~kStorageLoading;
  QT_EXPECT_EQ(SetNextArchiveReader_(s1), 0);
  QT_EXPECT_EQ(s1->insert_count, 1);
  const u32 before[] = {1};
  ExpectStarted(before);
}

namespace {
u32 g_reclaims = 0;
void Reclaim(void*) { g_reclaims += 1; }
}  // namespace

QT_TEST(LoadQueue, AfterAMovieThePassResumes) {
  struct Case {
    u8 state;  // the controller's first byte
    u32 reclaims;
  };
  const Case cases[] = {{0x80, 1}, {0x00, 0}};
  for (const Case& c : cases) {
    g_reclaims = 0;
    qt::ClearLoadLog();
    ReaderStorage* s0 = Storage(0);
    u8* controller = static_cast<u8*>(MemoryAllocate(64));
    memset(controller, 0, 64);
    controller[0] = c.state;
    *reinterpret_cast<u32*>(controller + 24) = qt::ClassTable::New(10).Entry(72, &Reclaim).address();
    qr::guest::GameMovieController() = GuestAddress(controller);
    AddItemReaderToReaderStorage(s0, Reader(1), 0);
    AddItemReaderToReaderStorage(s0, Reader(2), 0);
    qr::guest::LoadingMode() = kLoadingMovieEnded;
    LoadQueuedSectionsIntoMemory_();
    QT_EXPECT_EQ(g_reclaims, c.reclaims);
    QT_EXPECT_EQ(qr::guest::LoadingMode(), kLoadingNormal);
    QT_EXPECT_EQ(s0->count, 0u);
    const u32 order[] = {1, 2};
    ExpectStarted(order);
  }
  // A mode the queue does not know: nothing happens.
  qr::guest::LoadingMode() = 5;
  AddItemReaderToReaderStorage(Storage(0), Reader(3), 0);
  QT_EXPECT_EQ(LoadQueuedSectionsIntoMemory_(), 0);
  QT_EXPECT_EQ(Storage(0)->count, 1u);
}

QT_TEST(LoadQueue, AReaderInProgressAfterAMovieStartsAgain) {
  ReaderStorage* s0 = Storage(0);
  AddItemReaderToReaderStorage(s0, Reader(1, 5), 0);
  u8 started = 0;
  ReadSections_(s0, &started);
  qr::guest::LoadingMode() = kLoadingMovieEnded;
  QT_EXPECT_EQ(ReadSections_(s0, &started), 1);
  const u32 order[] = {1, 1};
  ExpectStarted(order);
  LoadLogEntry resets[2];
  QT_EXPECT_EQ(qt::LoadLogOf(LoadEvent::kReaderReset, resets, 2), 1u);
}

QT_TEST(LoadQueue, AWholeFileIntoABinaryReader) {
  Storage(0);
  InitReadersStorage(1);
  BinaryReader r;
  MemoryStream_ConstructFromFile(&r, loading_test::kOtherName, 1);  // a 10-byte file, one byte more
  QT_EXPECT_EQ(r.size, 11u);
  QT_EXPECT_EQ(r.position, r.start);
  QT_EXPECT_EQ(r.flags & kReaderOwnsBlock, kReaderOwnsBlock);
  QT_EXPECT_TRUE(loading_test::HoldsPattern(GuestPointer<void>(r.start), 0, 10, 3));
  QT_EXPECT_EQ(GuestPointer<u8>(r.start)[10], 0);
  QT_EXPECT_EQ(GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[1])->stream->file_id, -1);
  // Again into the same reader: the old block goes, a fresh one of the exact size comes.
  QT_EXPECT_EQ(ReadFileIntoBinaryReader(&r, loading_test::kOtherName, 0), 1);
  QT_EXPECT_EQ(r.size, 10u);
  // A block of the caller's own takes what fits.
  u8 small[4] = {9, 9, 9, 9};
  BinaryReader mine;
  CreateBinReader(&mine, small, 4, 0, 1);
  QT_EXPECT_EQ(ReadFileIntoBinaryReader(&mine, loading_test::kOtherName, 1), 1);
  QT_EXPECT_TRUE(loading_test::HoldsPattern(small, 0, 4, 3));
  // A missing file: 0, the reader as it was.
  QT_EXPECT_EQ(ReadFileIntoBinaryReader(&mine, "cdrom0:\\NONE.BIN;1", 0), 0);
  QT_EXPECT_EQ(mine.size, 4u);
  DeleteBinaryReader(&r, 0);
}

// The host gives an id even to a missing file: the failed read closes it, so the stream record
// stays usable for the next file, while a file someone else has open on it stays open.
QT_TEST(LoadQueue, AMissingFileLeavesTheStreamUsable) {
  Storage(0);
  InitReadersStorage(1);
  StreamFile* stream = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[1])->stream;
  u8 block[16] = {};
  BinaryReader r;
  CreateBinReader(&r, block, sizeof(block), 0, 1);
  QT_EXPECT_EQ(ReadFileIntoBinaryReader(&r, "cdrom0:\\NONE.BIN;1", 0), 0);
  QT_EXPECT_EQ(stream->file_id, -1);
  QT_EXPECT_EQ(ReadFileIntoBinaryReader(&r, loading_test::kOtherName, 0), 1);  // a 10-byte file
  QT_EXPECT_TRUE(loading_test::HoldsPattern(block, 0, 10, 3));
  QT_EXPECT_EQ(stream->file_id, -1);

  // Another file open on the record (a queued read): refused, and that file stays open.
  QT_ASSERT_EQ(StreamOpenFile(stream, loading_test::kStreamName), 1);
  const s32 open = stream->file_id;
  const u32 closes = qt::Calls("orve_stream_close_file");
  QT_EXPECT_EQ(ReadFileIntoBinaryReader(&r, loading_test::kOtherName, 0), 0);
  QT_EXPECT_EQ(stream->file_id, open);
  QT_EXPECT_EQ(qt::Calls("orve_stream_close_file"), closes);
  QT_EXPECT_EQ(strcmp(TextOf(&stream->file_name), loading_test::kStreamName), 0);
  StreamCloseFile(stream);
  DeleteBinaryReader(&r, 0);
}

// Every reader that may open a file on storage 0's stream, its file missing: once the pass is
// over, no host id is left on the record (each open closed), the stream is plain and the next file
// opens, whole. A package comes with its close reader and a named reader closes first; a sound
// bank and an archive's data file close a failed open of their own. An archive without its data
// file or its index says so and leaves the stream reading plain files (its data file is not
// opened without an index, else the next file opened would read as the data file).
namespace {

constexpr const char* kMissing = "cdrom0:\\PACK\\NONE.BIN;1";

void QueueMissingPackage(ReaderStorage*) {
  AddResourcePackageToLoadQueue(&qt::NewRecordingOwner(1)->base, kMissing, 0);
}
void QueueMissingNamedFile(ReaderStorage* s) {
  auto* r = static_cast<SubSectionsReader*>(MemoryAllocate(sizeof(SubSectionsReader)));
  AddItemReaderToReaderStorage(s, &InitNamedSubSectionsReader(r, kMissing, nullptr, 12)->base, 0);
}
void QueueBankWithNoFileOpen(ReaderStorage* s) {
  auto* sound = qt::NewRecord<GameSound>();
  sound->sound_id = 0x12345;
  auto* r = static_cast<SoundBankReader*>(MemoryAllocate(sizeof(SoundBankReader)));
  AddItemReaderToReaderStorage(s, &InitSoundBankReader(r, sound, 0, 0x800)->base, 0);
}
void OpenHalfArchive(ReaderStorage* s) { FileStreamOpenArchive(s->stream, "cdrom0:\\ZORBI6\\HALF", 0, s); }
void OpenArchiveWithoutIndex(ReaderStorage* s) {
  FileStreamOpenArchive(s->stream, "cdrom0:\\ZORBI6\\NOINDEX", 0, s);
}
void OpenMissingArchive(ReaderStorage* s) { FileStreamOpenArchive(s->stream, "cdrom0:\\ZORBI6\\NONE", 0, s); }

}  // namespace

QT_TEST(LoadQueue, AMissingFileOfAnyReaderLeavesTheStreamUsable) {
  struct Case {
    const char* label;
    void (*queue)(ReaderStorage*);
    const char* line;  // the last line said, or null for none of the archive's
  };
  const Case cases[] = {
      {"a package", &QueueMissingPackage, nullptr},
      {"a named file closed first", &QueueMissingNamedFile, nullptr},
      {"a sound bank with no file open", &QueueBankWithNoFileOpen, nullptr},
      {"an archive whose data file is missing", &OpenHalfArchive,
       "[quillrun] archive: \"cdrom0:\\x5CZORBI6\\x5CHALF.BD\" is not on the disc; files are read without the "
       "archive\n"},
      {"an archive whose index is missing", &OpenArchiveWithoutIndex,
       "[quillrun] archive: \"cdrom0:\\x5CZORBI6\\x5CNOINDEX.BD\" is not read without its index; files are read "
       "without the archive\n"},
      {"an archive neither of whose files is there", &OpenMissingArchive,
       "[quillrun] archive: \"cdrom0:\\x5CZORBI6\\x5CNONE.BD\" is not read without its index; files are read "
       "without the archive\n"},
  };
  ReaderStorage* s0 = Storage(0);
  StreamFile* stream = s0->stream;
  for (const Case& c : cases) {
    const u32 opens = qt::Calls("orve_stream_open_file");
    const u32 closes = qt::Calls("orve_stream_close_file");
    const u32 lines = qt::Calls("orve_system_kputs");
    c.queue(s0);
    LoadQueuedSectionsIntoMemory_();
    bool ok = qt::Calls("orve_stream_open_file") > opens;  // the reader did open
    ok = ok && qt::Calls("orve_stream_open_file") - opens == qt::Calls("orve_stream_close_file") - closes;
    ok = ok && stream->file_id == -1 && stream->archive_state == kArchivePlain;
    const u32 said = qt::Calls("orve_system_kputs");
    const u32 at = said > lines ? static_cast<u32>(qt::CallArg("orve_system_kputs", said - 1, 0)) : 0;
    const char* last = at != 0 ? GuestPointer<const char>(at) : "";
    if (c.line != nullptr) {
      ok = ok && strcmp(last, c.line) == 0;
    } else {
      ok = ok && strncmp(last, "[quillrun] archive:", 19) != 0;
    }
    // The next file opens, whole.
    ok = ok && StreamOpenFile(stream, loading_test::kStreamName) == 1;
    ok = ok && stream->file_size == loading_test::kStreamBytes;
    StreamCloseFile(stream);
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(LoadQueue, AnRm2IsQueuedUnderItsExtension) {
  Storage(0);
  struct Rm2Head {
    ItemInterface base;
    u32 flags;
    GameString name;
  };
  auto* rm2 = qt::NewRecord<Rm2Head>();
  rm2->base.table = qt::NewRecordingOwner(1)->base.table;
  CopyToString(&rm2->name, "cdrom0:\\PACK\\EXAMPLE.BIN;1");
  AddRm2ToLoadQueue(&rm2->base, 0, 1);
  QT_EXPECT_EQ(qr::guest::Rm2Queued(), 1);
  ReaderStorage* s0 = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  QT_ASSERT_EQ(s0->count, 2u);  // the package and the reader that closes it
  const auto* package = GuestPointer<SubSectionsReader>(GuestPointer<u32>(s0->ring)[0]);
  QT_EXPECT_EQ(strcmp(TextOf(&package->name), "cdrom0:\\PACK\\EXAMPLE.BIN;1.rm2"), 0);
  QT_EXPECT_EQ(package->mode, 0x188u);
  AddRm2ToLoadQueue(&rm2->base, 1, 0);  // load now: the missing file queues nothing more
  QT_EXPECT_EQ(s0->count, 0u);
}
