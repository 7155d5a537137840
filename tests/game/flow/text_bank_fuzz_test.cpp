// The fuzz entry of the text bank reader (tests/fuzz/text_bank_module_fuzz.cpp feeds it): the
// input is a language's text file as the load hands it over (its bytes, then a NUL), read as the
// game's texts and as the scripts' texts; the game's lines are then looked up, inside the table
// and past it. Outside a fuzz run the input is empty and nothing is read.
#include "game/core/heap.h"
#include "game/flow/game_texts.h"
#include "game/flow/languages.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

QT_TEST(ReaderFuzz, TextBank) {
  const u32 size = qt::FuzzInputSize();
  char* texts[2] = {size != 0 ? static_cast<char*>(MemoryAllocate(size + 1)) : nullptr,
                    size != 0 ? static_cast<char*>(MemoryAllocate(size + 1)) : nullptr};
  if (texts[0] == nullptr || texts[1] == nullptr) return;
  for (u32 bank = 0; bank < 2; ++bank) {
    qt::CopyFuzzInput(texts[bank], size);
    texts[bank][size] = 0;
    ReadTextFile(bank, bank, texts[bank]);
  }
  u32 characters = 0;
  for (s32 id = -1; id < 300; ++id) {
    if (const char* line = GameTextLine(id)) characters += static_cast<u32>(strlen(line));
  }
  if (characters > size) qt::FuzzCrash("the game's lines hold more characters than the file");
}
