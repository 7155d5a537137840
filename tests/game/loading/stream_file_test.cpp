// The game's stream service and stream files over the product's stream service reading the test
// disc (host/loading_host.cpp): start-up with and without a disc, channels from the handle pool,
// host buffers, opening and closing files, and the archive states.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/stream_file.h"
#include "game/testkit/qtest.h"
#include "tests/game/loading/loading_test.h"

namespace {

GameStreamService* Started() {
  InitStreamSystem(9);
  return TheGameStreamService();
}

bool Named(const StreamFile* f, const char* name) { return strcmp(TextOf(&f->file_name), name) == 0; }

}  // namespace

QT_TEST(StreamServiceNoDisc, StartIsRefused) {
  QT_EXPECT_EQ(InitStreamSystem(9), -1);
  GameStreamService* service = TheGameStreamService();
  QT_ASSERT_TRUE(service != nullptr);
  QT_EXPECT_EQ(service->host_state, 0);
  QT_EXPECT_EQ(UpdateStreamSystem(service), 0);
  QT_EXPECT_EQ(service->host_state, 0);
}

QT_TEST(StreamService, StartsWithTheDisc) {
  QT_EXPECT_EQ(InitStreamSystem(9), 0);
  GameStreamService* service = TheGameStreamService();
  QT_EXPECT_EQ(service->host_state, 1);
  QT_EXPECT_EQ(service->pool.table, qr::guest::kHandlePoolMethods);
  QT_EXPECT_EQ(service->pool.pool.capacity, 10);
  QT_EXPECT_EQ(service->pool.pool.step, 12);
  QT_EXPECT_EQ(UpdateStreamSystem(service), 0);
  QT_EXPECT_EQ(service->host_state, 1);
  QT_EXPECT_EQ(qt::CallArg("orve_stream_initialise", 0, 0), 9u);
}

// The menus read the host state at +20 of the record the word at guest 0x30AAC8 addresses.
QT_TEST(StreamService, TheRecordIsWhereTheGameReadsIt) {
  QT_EXPECT_EQ(*GuestPointer<u32>(0x0030AAC8u), 0u);
  InitStreamSystem(9);
  const u32 record = *GuestPointer<u32>(0x0030AAC8u);
  QT_ASSERT_NE(record, 0u);
  QT_EXPECT_EQ(record, GuestAddress(TheGameStreamService()));
  QT_EXPECT_EQ(*GuestPointer<s32>(record + 20), 1);
  QT_EXPECT_EQ(sizeof(GameStreamService), 28u);
}

QT_TEST(StreamService, ChannelsComeFromThePool) {
  GameStreamService* service = Started();
  StreamFile* files[11];
  for (u32 i = 0; i < 10; ++i) {
    files[i] = OpenStreamFile(service, 0, 0, 0);
    QT_EXPECT_EQ(files[i]->channel, i);
    QT_EXPECT_EQ(HandlePoolWord(&service->pool, i), GuestAddress(files[i]));
  }
  QT_EXPECT_EQ(service->pool.pool.capacity, 10);
  files[10] = OpenStreamFile(service, 0, 0, 0);
  QT_EXPECT_EQ(files[10]->channel, 10u);
  QT_EXPECT_EQ(service->pool.pool.capacity, 22);
  for (u32 i = 0; i < 11; ++i) QT_EXPECT_EQ(HandlePoolWord(&service->pool, i), GuestAddress(files[i]));
  DestroyStreamFile(service, files[4]);
  StreamFile* again = OpenStreamFile(service, 0, 0, 0);
  QT_EXPECT_EQ(again->channel, 4u);  // the freed channel is the next one handed out
  StreamFile* next = OpenStreamFile(service, 0, 0, 0);
  QT_EXPECT_EQ(next->channel, 11u);
}

QT_TEST(StreamService, HostBuffers) {
  GameStreamService* service = Started();
  const s32 all = GetStreamBufferMemory();
  StreamFile* f = OpenStreamFile(service, 0x10000, 0, 0);
  QT_EXPECT_EQ(f->flags & kStreamBufferAttached, kStreamBufferAttached);
  QT_EXPECT_EQ(GetStreamBufferMemory(), all - 0x10000);
  AttachStreamBuffer(f, 0x20000, 0, 0);  // replaces the first
  QT_EXPECT_EQ(GetStreamBufferMemory(), all - 0x20000);
  AttachStreamBuffer(f, 0, 0, 0);  // size 0: detached, nothing attached
  QT_EXPECT_EQ(f->flags & kStreamBufferAttached, 0);
  QT_EXPECT_EQ(GetStreamBufferMemory(), all);
  AttachStreamBuffer(f, 2048, 0, 0);
  DestroyStreamFile(service, f);
  QT_EXPECT_EQ(GetStreamBufferMemory(), all);
}

QT_TEST(StreamService, OpeningAndClosingPlainFiles) {
  GameStreamService* service = Started();
  StreamFile* f = OpenStreamFile(service, 0, 0, 0);
  QT_EXPECT_TRUE(Named(f, "Initialising"));
  QT_EXPECT_EQ(f->file_id, -1);

  QT_EXPECT_EQ(StreamOpenFile(f, "cdrom0:\\DATA\\NONE.BIN;1"), 0);
  QT_EXPECT_TRUE(Named(f, "Nothing"));
  QT_EXPECT_NE(f->file_id, -1);  // the host's id stays until the next close
  StreamCloseFile(f);
  QT_EXPECT_EQ(f->file_id, -1);

  QT_EXPECT_EQ(StreamOpenFile(f, loading_test::kStreamName), 1);
  QT_EXPECT_TRUE(Named(f, loading_test::kStreamName));
  QT_EXPECT_EQ(f->file_size, loading_test::kStreamBytes);
  QT_EXPECT_EQ(f->start_offset, 0u);
  const s32 id = f->file_id;
  // Another file while one is open: refused, the open file stays current.
  QT_EXPECT_EQ(StreamOpenFile(f, loading_test::kOtherName), 0);
  QT_EXPECT_TRUE(Named(f, loading_test::kStreamName));
  QT_EXPECT_EQ(f->file_id, id);
  QT_EXPECT_EQ(StreamOpenFile(f, loading_test::kStreamName), 1);  // the same file again
  StreamCloseFile(f);
  QT_EXPECT_EQ(f->file_id, -1);
  QT_EXPECT_TRUE(Named(f, "Nothing"));
  QT_EXPECT_EQ(f->flags & kStreamBusy, 0);
  QT_EXPECT_EQ(StreamOpenFile(f, loading_test::kOtherName), 1);
  QT_EXPECT_EQ(f->file_size, loading_test::kShortBytes);
  DestroyStreamFile(service, f);
  QT_EXPECT_EQ(qt::Calls("orve_stream_close_file"), 3u);  // the destroy closed the last
}

QT_TEST(StreamService, ArchiveStatesKeepTheDataFileOpen) {
  GameStreamService* service = Started();
  StreamFile* f = OpenStreamFile(service, 0, 0, 0);
  f->archive_state = kArchiveAsked;
  QT_EXPECT_EQ(StreamOpenFile(f, loading_test::kOtherName), 1);  // the index
  QT_EXPECT_EQ(f->archive_state, kArchiveIndexOpen);
  StreamCloseFile(f);
  QT_EXPECT_EQ(StreamOpenFile(f, loading_test::kStreamName), 1);  // the data file
  QT_EXPECT_EQ(f->archive_state, kArchiveOpen);
  const s32 data = f->archive_file_id;
  QT_EXPECT_NE(data, -1);
  QT_EXPECT_EQ(f->file_id, data);
  QT_EXPECT_TRUE(Named(f, "Nothing"));
  const u32 closes = qt::Calls("orve_stream_close_file");
  StreamCloseFile(f);
  QT_EXPECT_EQ(qt::Calls("orve_stream_close_file"), closes);
  QT_EXPECT_EQ(f->file_id, data);

  auto* table = InitMemoryFileTable(static_cast<MemoryFileTable*>(MemoryAllocate(sizeof(MemoryFileTable))), 64);
  const u32 member[2] = {0x100, 64};
  GameString name{};
  CopyToString(&name, "MEMBER.DAT");
  LoadFileIntoMemory(table, member, &name);
  f->archive_table = table;
  QT_EXPECT_EQ(StreamOpenFile(f, ""), 1);  // empty name: nothing changes, nothing looked up
  QT_EXPECT_EQ(table->names_used, 0u);
  QT_EXPECT_EQ(StreamOpenFile(f, "MISSING.DAT"), 0);
  QT_EXPECT_TRUE(Named(f, "Nothing"));
  QT_EXPECT_EQ(StreamOpenFile(f, "MEMBER.DAT"), 1);
  QT_EXPECT_TRUE(Named(f, "MEMBER.DAT"));
  QT_EXPECT_EQ(f->start_offset, 0x100u);
  QT_EXPECT_EQ(f->file_size, 64u);
  u8* into = static_cast<u8*>(loading_test::Scratch());
  u32 length = 0;
  QT_EXPECT_EQ(StreamRead(f, 8, 16, into, 1, &length), 1);  // a member read lands at its offset
  QT_EXPECT_EQ(length, 16u);
  QT_EXPECT_TRUE(loading_test::HoldsPattern(into, 0x108, 16));
  DestroyStreamFile(service, f);
  QT_EXPECT_EQ(qt::Calls("orve_stream_close_file"), closes + 1);  // the data file, at last
}
