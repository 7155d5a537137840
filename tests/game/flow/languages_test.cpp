// The game languages and the text banks' line tables.
#include "game/core/heap.h"
#include "game/flow/game_texts.h"
#include "game/flow/languages.h"
#include "game/flow/save_messages.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

// Five languages whose tables hold 0x100 + language (bank 0) and 0x200 + language (bank 1).
void FiveLanguages() {
  InitAGlobalRelatedToLanguages(5, 0);
  for (u32 i = 0; i < 5; ++i) {
    GuestPointer<u32>(qr::guest::TextTables())[i] = 0x100 + i;
    GuestPointer<u32>(qr::guest::ScriptTextTables())[i] = 0x200 + i;
  }
}

// The game context's language hook sets the memory-card messages' text ids while a save manager
// exists: a table back at its defaults shows the hook has not run since.
void ForgetContextTold() {
  qr::guest::SaveManager() = GuestAddress(qt::NewBlock(16));
  ResetSaveMessageIds();
}
bool ContextTold() { return qr::guest::SaveMessageIds()[1] == 39; }

char* GuestText(const char* text) {
  const u32 n = static_cast<u32>(strlen(text));
  char* copy = static_cast<char*>(MemoryAllocate(n + 1));
  memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

QT_TEST(GameLanguages, ConsoleLanguages) {
  const s32 console[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
  const u32 game[] = {0, 0, 1, 3, 2, 4, 0, 0, 0};
  for (u32 i = 0; i < 9; ++i) QT_EXPECT_EQ(GameLanguageOf(console[i]), game[i]);
}

// A text language past the table uses the speech language; each change tells the game context.
QT_TEST(GameLanguages, SpeechAndTextLanguages) {
  FiveLanguages();
  struct Case {
    u32 speech, text, used;
  };
  const Case cases[] = {{1, 3, 3}, {2, 4, 4}, {2, 5, 2}, {4, 0xFFFFFFFFu, 4}, {0, 0, 0}};
  for (const Case& c : cases) {
    ForgetContextTold();
    SetGameLanguages(c.speech, c.text);
    QT_EXPECT_EQ(qr::guest::CurrentLanguageIndex(), c.speech);
    QT_EXPECT_EQ(TextLanguage(), c.used);
    QT_EXPECT_EQ(qr::guest::CurrentTextTable(), 0x100 + c.used);
    QT_EXPECT_EQ(qr::guest::ScriptTexts(), 0x200 + c.used);
    QT_EXPECT_TRUE(ContextTold());
  }
  SetGameLanguage(3);
  QT_EXPECT_EQ(TextLanguage(), 3u);
  QT_EXPECT_EQ(qr::guest::CurrentTextTable(), 0x103u);
}

// With no languages the current tables stay and the context is not told.
QT_TEST(GameLanguages, NoLanguages) {
  FiveLanguages();
  SetGameLanguage(2);
  InitAGlobalRelatedToLanguages(0, 0);
  ForgetContextTold();
  SetGameLanguages(1, 4);
  SetGameLanguage(3);
  QT_EXPECT_EQ(TextLanguage(), 3u);
  QT_EXPECT_EQ(qr::guest::CurrentTextTable(), 0x102u);
  QT_EXPECT_FALSE(ContextTold());
}

// The host's text bank -1 means the speech language; the console language gives the speech one.
QT_TEST(GameLanguages, HostChoiceApplied) {
  FiveLanguages();
  qt::Fake("orve_system_language");
  qt::Fake("orve_system_language_text_bank");
  struct Case {
    s32 console, bank;
    u32 speech, text;
  };
  const Case cases[] = {{3, 1, 3, 1}, {4, -1, 2, 2}, {5, 7, 4, 4}};
  for (const Case& c : cases) {
    qt::SetReturn("orve_system_language", static_cast<u64>(c.console));
    qt::SetReturn("orve_system_language_text_bank", static_cast<u64>(static_cast<u32>(c.bank)));
    ApplyLanguages(0);
    QT_EXPECT_EQ(qr::guest::CurrentLanguageIndex(), c.speech);
    QT_EXPECT_EQ(TextLanguage(), c.text);
  }
}

// Each line end (CR LF and LF CR as one) ends a line with NULs; a line starts right after the
// previous line end, so an empty line gets an empty entry and no entry points past the text; the
// text after the last line end gets none.
QT_TEST(GameLanguages, LineTables) {
  FiveLanguages();
  struct Case {
    const char* label;
    const char* text;
    u32 lines;
    const char* starts[4];
  };
  const Case cases[] = {
      {"mixed line ends", "A\r\nB\nC\n\rD", 3, {"A", "B", "C"}},
      {"empty lines", "A\n\nB\r\r", 4, {"A", "", "B", ""}},
      {"no line end", "ABC", 0, {}},
      {"ends in CR LF", "A\r\n", 1, {"A"}},
      {"LF LF is two", "\n\n", 2, {"", ""}},
  };
  for (const Case& c : cases) {
    char* text = GuestText(c.text);
    const u32 n = static_cast<u32>(strlen(c.text));
    ReadTextFile(1, 2, text);
    if (qr::guest::ScriptTextCount() != c.lines) QT_FAIL(c.label);
    const u32* table = GuestPointer<u32>(qr::guest::ScriptTexts());
    if (GuestPointer<u32>(qr::guest::ScriptTextTables())[2] != qr::guest::ScriptTexts()) QT_FAIL(c.label);
    for (u32 k = 0; k < c.lines; ++k) {
      if (table[k] < GuestAddress(text) || table[k] > GuestAddress(text) + n) QT_FAIL(c.label);
      if (strcmp(GuestPointer<const char>(table[k]), c.starts[k]) != 0) QT_FAIL(c.label);
    }
  }
  // Bank 0's count is its own.
  ReadTextFile(0, 0, GuestText("x\ny\n"));
  QT_EXPECT_EQ(qr::guest::TextLineCount(), 2u);
  QT_EXPECT_EQ(GuestPointer<u32>(qr::guest::TextTables())[0], qr::guest::CurrentTextTable());
}

// A text id is looked up only inside the current table's lines: a short text file from the disc or
// a pack gives no text for the ids past its end, and never reads past the table.
QT_TEST(GameLanguages, TextLinesInsideTheTable) {
  FiveLanguages();
  ReadTextFile(0, 0, GuestText("first\nsecond\n"));
  QT_EXPECT_EQ(strcmp(GameTextLine(0), "first"), 0);
  QT_EXPECT_EQ(strcmp(GameTextLine(1), "second"), 0);
  QT_EXPECT_TRUE(GameTextLine(2) == nullptr);
  QT_EXPECT_TRUE(GameTextLine(0xFFF) == nullptr);
  QT_EXPECT_TRUE(GameTextLine(-1) == nullptr);
  qr::guest::CurrentTextTable() = 0;
  QT_EXPECT_TRUE(GameTextLine(0) == nullptr);
}

// Without a pack and without folder words nothing is loaded, and the text language's tables are
// made current.
QT_TEST(GameLanguages, LoadingWithNothingToRead) {
  FiveLanguages();
  SetGameLanguages(1, 3);
  u8* controller = qt::NewBlock(16);
  qt::ClearCalls();
  ForgetContextTold();
  GameController_LoadTexts(controller);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(controller), 0u);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(controller + 4), 0u);
  QT_EXPECT_EQ(qr::guest::CurrentTextTable(), 0x103u);
  QT_EXPECT_TRUE(ContextTold());
}
