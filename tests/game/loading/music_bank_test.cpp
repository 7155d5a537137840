// Music banks over the product's stream service reading the test disc (host/loading_host.cpp):
// the header read on a stream file of its own, the data file opened, entries clamped to the header.
#include "game/loading/music_bank.h"
#include "game/loading/stream_file.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

namespace {

MusicBank Loaded(const char* name, s32* data = nullptr) {
  MusicBank bank = {0, -1};
  const s32 id = LoadMusicBank(&bank, name);
  if (data != nullptr) *data = id;
  return bank;
}

u32 FirstWord(u32 entry) { return entry != 0 ? *GuestPointer<u32>(entry) : 0; }

}  // namespace

QT_TEST(MusicBank, LoadsTheHeaderAndOpensTheData) {
  InitStreamSystem(9);
  s32 data = -1;
  MusicBank bank = Loaded("cdrom0:\\MUSIC\\SONG", &data);
  QT_ASSERT_NE(bank.header, 0u);
  QT_EXPECT_GE(data, 0);
  QT_EXPECT_EQ(bank.data_file, data);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_stream_open_file", 1, 0))),
                      "cdrom0:\\MUSIC\\SONG.mb"),
               0);
  struct Case {
    u32 index, first_word;
  };
  static const Case cases[] = {{0, 0xE0}, {1, 0xE1}, {2, 0xE2}, {3, 0xE2}, {0xFFFFFFFFu, 0xE2}};
  for (const Case& c : cases) {
    const u32 entry = GetMusicBankEntry(&bank, c.index);
    QT_EXPECT_EQ(FirstWord(entry), c.first_word);
  }
  QT_EXPECT_EQ(GetMusicBankEntry(&bank, 1), bank.header + 8 + 20);
  // The stream file of the header read is gone: its channel is handed out again.
  QT_EXPECT_EQ(OpenStreamFile(TheGameStreamService(), 0, 0, 0)->channel, 0u);

  // Loading again closes the old data file.
  QT_EXPECT_GE(LoadMusicBank(&bank, "cdrom0:\\MUSIC\\BRAG"), 0);
  QT_EXPECT_NE(bank.header, 0u);
  const u32 closes = qt::Calls("orve_stream_close_file");
  QT_ASSERT_GE(closes, 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_stream_close_file", closes - 1, 0), u64{static_cast<u32>(data)});
  // A header that claims more entries than it holds answers only entries it holds.
  QT_EXPECT_EQ(FirstWord(GetMusicBankEntry(&bank, 500)), 0xE1u);
}

QT_TEST(MusicBank, BanksWithoutEntries) {
  InitStreamSystem(9);
  MusicBank none = {0, -1};
  QT_EXPECT_EQ(GetMusicBankEntry(&none, 0), 0u);
  MusicBank empty = Loaded("cdrom0:\\MUSIC\\EMPTY");
  QT_ASSERT_NE(empty.header, 0u);
  QT_EXPECT_EQ(GetMusicBankEntry(&empty, 0), 0u);
  MusicBank missing = Loaded("cdrom0:\\MUSIC\\NONE");
  QT_EXPECT_EQ(missing.header, 0u);
  QT_EXPECT_EQ(GetMusicBankEntry(&missing, 2), 0u);
}

QT_TEST(MusicBank, ANameThatDoesNotFitOpensNoData) {
  InitStreamSystem(9);
  static char name[300];
  memset(name, 'M', 253);  // with ".mb" and the terminator: 257 bytes
  s32 data = 0;
  MusicBank bank = Loaded(name, &data);
  QT_EXPECT_EQ(data, -1);
  QT_EXPECT_EQ(bank.data_file, -1);
  QT_EXPECT_EQ(qt::Calls("orve_stream_open_file"), 1u);  // the header's only
  memset(name, 'M', 252);  // 256 bytes: fits
  name[252] = 0;
  QT_EXPECT_GE(LoadMusicBank(&bank, name), 0);
}
