// The fuzz entry of the music bank reader (tests/fuzz/music_bank_module_fuzz.cpp feeds it): the
// input is the bank's header file (".mh") on the disc the fuzz program's set-up makes, read over
// the product's stream service; every entry the header holds, and two past it, are then asked for.
// Outside a fuzz run there is no disc and the read fails.
#include "game/loading/music_bank.h"
#include "game/loading/stream_file.h"
#include "game/testkit/qtest.h"

QT_TEST(ReaderFuzz, MusicBank) {
  if (qt::FuzzInputSize() == 0) return;
  InitStreamSystem(9);
  MusicBank bank = {0, -1};
  LoadMusicBank(&bank, "cdrom0:\\ZORBI6\\MUSIC");
  for (u32 i = 0; i < 66; ++i) GetMusicBankEntry(&bank, i);
  GetMusicBankEntry(&bank, 0xFFFFFFFFu);
}
