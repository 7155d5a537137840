// The fuzz entry of the save files' readers (tests/fuzz/save_files_module_fuzz.cpp feeds it): the
// input is a file of the card as a read gets it (its first bytes, up to the file's size, the rest
// the stream's filler), read as slot file 0 (its record given to the game's save record), as the
// header (the four summaries) and as slot file 1 for its summary alone (a header's rebuild).
// Outside a fuzz run the input is empty and nothing is read.
#include "game/flow/save_files.h"
#include "game/flow/save_manager.h"
#include "game/loading/binary_reader.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

QT_TEST(ReaderFuzz, SaveFiles) {
  const u32 size = qt::FuzzInputSize();
  if (size == 0) return;
  SaveManager* m = qt::NewKitSaveManager();
  BankFile* banks[2] = {GuestPointer<BankFile>(GuestPointer<u32>(m->banks)[0]),
                        GuestPointer<BankFile>(GuestPointer<u32>(m->banks)[1])};
  SaveFile* files[3] = {&banks[0]->file, &m->folder.file, &banks[1]->file};
  for (u32 i = 0; i < 3; ++i) {
    SaveFile* f = files[i];
    if (SaveFile::BeginRead(f) == 0) continue;
    BinaryReader* r = SaveFileStream(f);
    qt::CopyFuzzInput(GuestPointer<u8>(r->start), size < r->size ? size : r->size);
    if (i == 2) {
      EndBankSummaryRead(banks[1]);
    } else {
      SaveFile::EndRead(f);
    }
  }
}
