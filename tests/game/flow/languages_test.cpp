// The game languages and the text banks' line tables.
#include "game/core/heap.h"
#include "game/flow/game_texts.h"
#include "game/flow/languages.h"
#include "game/flow/save_messages.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/music_bank.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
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

// The bytes the game heap's cache hands out for the item at `p` (its page's size class), 0 outside
// the cache's pages.
u32 ItemBytes(const void* p) {
  const AllocatorCache& cache = GetHeapManager_()->cache;
  const u32 a = GuestAddress(p);
  if (a < cache.pages || (a - cache.pages) / kCachePageSize >= cache.page_count) return 0;
  return GuestPointer<CachePage>(cache.records + (a - cache.pages) / kCachePageSize * 32)->item_size;
}
// The same for a block of `bytes` asked for now.
u32 BlockBytes(u32 bytes) {
  void* block = MemoryAllocate2(bytes);
  const u32 n = ItemBytes(block);
  MemoryDeallocate2_(block);
  return n;
}

char* GuestText(const char* text) {
  const u32 n = static_cast<u32>(strlen(text));
  char* copy = static_cast<char*>(MemoryAllocate(n + 1));
  memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

// The set-up's two arrays hold a word a language, every one zeroed over what the heap gave back,
// and it returns the second; with no room for them there are no languages.
QT_TEST(GameLanguages, TheSetUpsArrays) {
  void* stale[2] = {MemoryAllocate2(20), MemoryAllocate2(20)};
  for (void* block : stale) memset(block, 0xA5, 20);
  MemoryDeallocate2_(stale[1]);
  MemoryDeallocate2_(stale[0]);
  QT_EXPECT_EQ(InitAGlobalRelatedToLanguages(5, 0x1230), qr::guest::ScriptTextTables());
  QT_EXPECT_EQ(qr::guest::GlobalLanguagesAmount(), 5u);
  QT_EXPECT_EQ(qr::guest::LanguageFolders(), 0x1230u);
  const u32 arrays[2] = {qr::guest::TextTables(), qr::guest::ScriptTextTables()};
  for (u32 array : arrays) {
    QT_ASSERT_NE(array, 0u);
    QT_EXPECT_EQ(ItemBytes(GuestPointer<void>(array)), BlockBytes(20));
    for (u32 i = 0; i < 5; ++i) QT_EXPECT_EQ(GuestPointer<u32>(array)[i], 0u);
  }
  QT_EXPECT_TRUE(GuestPointer<void>(arrays[0]) == stale[0] || GuestPointer<void>(arrays[1]) == stale[0]);

  InitAGlobalRelatedToLanguages(0x08000000u, 0);  // 512 MiB a bank: refused
  QT_EXPECT_EQ(qr::guest::GlobalLanguagesAmount(), 0u);
  QT_EXPECT_EQ(qr::guest::TextTables(), 0u);
  QT_EXPECT_EQ(qr::guest::ScriptTextTables(), 0u);
}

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
  QT_EXPECT_EQ(qr::guest::CurrentLanguageIndex(), 3u);
  QT_EXPECT_EQ(TextLanguage(), 3u);
  QT_EXPECT_EQ(qr::guest::CurrentTextTable(), 0x103u);
  // With one language only language 0 is a text language.
  InitAGlobalRelatedToLanguages(1, 0);
  SetGameLanguages(0, 1);
  QT_EXPECT_EQ(TextLanguage(), 0u);
}

// A language past the five has no tables: the current ones stay, and the context is told.
QT_TEST(GameLanguages, ALanguagePastTheTableKeepsTheCurrentTables) {
  FiveLanguages();
  SetGameLanguage(2);
  ForgetContextTold();
  SetGameLanguage(5);
  QT_EXPECT_EQ(TextLanguage(), 5u);
  QT_EXPECT_EQ(qr::guest::CurrentTextTable(), 0x102u);
  QT_EXPECT_EQ(qr::guest::ScriptTexts(), 0x202u);
  QT_EXPECT_TRUE(ContextTold());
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
  const Case cases[] = {{3, 1, 3, 1}, {4, -1, 2, 2}, {5, 7, 4, 4}, {2, 0, 1, 0}};
  for (const Case& c : cases) {
    qt::SetReturn("orve_system_language", static_cast<u64>(c.console));
    qt::SetReturn("orve_system_language_text_bank", static_cast<u64>(static_cast<u32>(c.bank)));
    ApplyLanguages(0);
    QT_EXPECT_EQ(qr::guest::CurrentLanguageIndex(), c.speech);
    QT_EXPECT_EQ(TextLanguage(), c.text);
  }
  // Even with no languages, -1 is the speech language, as such.
  InitAGlobalRelatedToLanguages(0, 0);
  qt::SetReturn("orve_system_language", 4);
  qt::SetReturn("orve_system_language_text_bank", 0xFFFFFFFFu);
  ApplyLanguages(0);
  QT_EXPECT_EQ(TextLanguage(), 2u);
}

// Each line end (CR LF and LF CR as one) ends a line with NULs; a line starts right after the
// previous line end, so an empty line gets an empty entry and no entry points past the text; the
// text after the last line end gets none. The table is one word a line end (one word when there is
// none): its block is the size class of that many words.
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
    if (ItemBytes(table) != BlockBytes(4 * (c.lines != 0 ? c.lines : 1))) QT_FAIL(c.label);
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

// A host pack's text of n bytes (n from 1 to just under 16 MiB) is read into a stream of its own:
// a block of n + 1 bytes aligned to 64 that the stream owns and may not grow, the text's bytes,
// then a NUL at byte n. A size of 0, a negative one or one of 16 MiB and more reads the disc's file
// instead (here none: no folder words).
QT_TEST(GameLanguages, PackTextsReadIntoStreamsOfTheirOwn) {
  struct Case {
    const char* label;
    s32 sizes[2];
    const char* texts[2];
    u32 lines[2];  // 0xFF: the bank is not read
  };
  const Case cases[] = {
      {"both packs", {12, 10}, {"Start\r\nQuit\n", "Agent\nrest"}, {2, 1}},
      {"no bank 1 pack", {6, 0}, {"\n\nA\nB\n", nullptr}, {4, 0xFF}},
      {"sizes refused", {0x01000000, -1}, {nullptr, nullptr}, {0xFF, 0xFF}},
      {"just under 16 MiB refused by the heap", {0x00FFFFFF, 3}, {nullptr, "X\nY"}, {0xFF, 1}},
  };
  qt::Fake("orve_system_language_text_size");
  qt::Fake("orve_system_language_text");
  for (const Case& c : cases) {
    InitAGlobalRelatedToLanguages(5, 0);
    SetGameLanguages(1, 1);
    qr::guest::TextLineCount() = 0xFF;
    qr::guest::ScriptTextCount() = 0xFF;
    u8* controller = qt::NewBlock(16);
    qt::ClearCalls();
    for (u32 bank = 0; bank < 2; ++bank) {
      qt::Answer("orve_system_language_text_size", static_cast<u64>(static_cast<u32>(c.sizes[bank])));
      if (c.texts[bank] != nullptr)
        qt::AnswerWith("orve_system_language_text", 0, 1, c.texts[bank], static_cast<u32>(c.sizes[bank]));
    }
    GameController_LoadTexts(controller);
    const u32 counts[2] = {qr::guest::TextLineCount(), qr::guest::ScriptTextCount()};
    u32 copies = 0;
    for (u32 bank = 0; bank < 2; ++bank) {
      const auto* reader = GuestPointer<BinaryReader>(reinterpret_cast<u32*>(controller)[bank]);
      if (counts[bank] != c.lines[bank]) QT_FAIL(c.label);
      if (c.lines[bank] == 0xFF) {
        if (reader != nullptr) QT_FAIL(c.label);
        continue;
      }
      const u32 n = static_cast<u32>(c.sizes[bank]);
      if (reader == nullptr || reader->size != n + 1 || reader->alignment != 64 ||
          reader->flags != kReaderOwnsBlock || reader->start % 64 != 0 ||
          GuestPointer<char>(reader->start)[n] != 0)
        QT_FAIL(c.label);
      if (qt::CallArg("orve_system_language_text", copies, 0) != bank ||
          qt::CallArg("orve_system_language_text", copies, 1) != reader->start ||
          qt::CallArg("orve_system_language_text", copies, 2) != n)
        QT_FAIL(c.label);
      ++copies;
    }
    QT_EXPECT_EQ(qt::Calls("orve_system_language_text"), copies);
  }
}

namespace {

bool Holds(const char* line, const char* part) {
  const size_t n = strlen(part);
  for (const char* p = line; *p != 0; ++p) {
    if (strncmp(p, part, n) == 0) return true;
  }
  return n == 0;
}

// The notices said since the calls were cleared that hold both `a` and `b`.
u32 NoticesWith(const char* a, const char* b) {
  u32 n = 0;
  for (u32 i = 0; i < qt::Calls("orve_system_kputs"); ++i) {
    const char* line = GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", i, 0)));
    if (Holds(line, a) && Holds(line, b)) ++n;
  }
  return n;
}

// The disc's archive open for reading files, and the language prefix its text files lie under.
bool OpenTheDisc() {
  InitStreamSystem(9);
  ReaderStorage* storage = InitReadersStorage(1);
  if (storage == nullptr) return false;
  FileStreamOpenArchive(storage->stream, "cdrom0:\\ZORBI6\\ZORBI", 1, storage);
  memcpy(qr::guest::LanguageFolderPrefix(), "Language\\", 10);
  return true;
}

}  // namespace

// Without a pack, each bank is read from the disc's file of the text language's folder word: the
// bank's folder under the language prefix, the word, ".txt". A file that is empty, cut by a zero
// byte or whose last line has no end is read as far as it goes and said once, naming the file; a
// missing file (or a language without a folder word) leaves its bank's stream word and tables.
QT_TEST(GameLanguageFiles, EachBankReadFromItsLanguagesFile) {
  QT_ASSERT_TRUE(OpenTheDisc());
  // A sixth word past the five languages is never read.
  const char* words[6] = {"English", "Empty", "Zeroed", "Cut", nullptr, "English"};
  u32* folders = static_cast<u32*>(MemoryAllocate(24));
  for (u32 i = 0; i < 6; ++i) folders[i] = words[i] != nullptr ? GuestAddress(GuestText(words[i])) : 0;
  struct Case {
    u32 language;
    s32 lines[2];     // each bank's line count read, -1 when its file is not read
    const char* first[2];
    const char* file;  // the file said (its backslashes escaped), with `why`
    const char* why;
  };
  const Case cases[] = {
      {0, {2, 2}, {"New Game", "Agent one"}, nullptr, nullptr},
      {1, {0, -1}, {nullptr, nullptr}, "Language\\x5CCode\\x5CEmpty.txt", "the file is empty"},
      {2, {1, -1}, {"One", nullptr}, "Language\\x5CCode\\x5CZeroed.txt", "a zero byte inside"},
      {3, {-1, 1}, {nullptr, "Agent one"}, "Language\\x5CAgentLab\\x5CCut.txt", "its last line has no line end"},
      {4, {-1, -1}, {nullptr, nullptr}, nullptr, nullptr},
      {5, {-1, -1}, {nullptr, nullptr}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    InitAGlobalRelatedToLanguages(5, GuestAddress(folders));
    SetGameLanguages(c.language, c.language);
    qr::guest::TextLineCount() = 77;
    qr::guest::ScriptTextCount() = 77;
    u8* controller = qt::NewBlock(16);
    qt::ClearCalls();
    GameController_LoadTexts(controller);
    const u32 counts[2] = {qr::guest::TextLineCount(), qr::guest::ScriptTextCount()};
    const u32 tables[2] = {qr::guest::TextTables(), qr::guest::ScriptTextTables()};
    const u32 current[2] = {qr::guest::CurrentTextTable(), qr::guest::ScriptTexts()};
    for (u32 bank = 0; bank < 2; ++bank) {
      const u32 stream = reinterpret_cast<u32*>(controller)[bank];
      const u32 table = c.language < 5 ? GuestPointer<u32>(tables[bank])[c.language] : 0;
      if (c.lines[bank] < 0) {
        if (stream != 0 || table != 0 || counts[bank] != 77) QT_FAIL(c.language < 4 ? words[c.language] : "none");
        continue;
      }
      if (stream == 0 || table == 0 || current[bank] != table) QT_FAIL(words[c.language]);
      if (counts[bank] != static_cast<u32>(c.lines[bank])) QT_FAIL(words[c.language]);
      if (c.first[bank] != nullptr && strcmp(GuestPointer<const char>(GuestPointer<u32>(table)[0]), c.first[bank]) != 0)
        QT_FAIL(words[c.language]);
    }
    QT_EXPECT_EQ(reinterpret_cast<u32*>(controller)[2], 0u);  // two banks only
    QT_EXPECT_EQ(NoticesWith("[quillrun] loading: ", ""), c.file != nullptr ? 1u : 0u);
    if (c.file != nullptr) QT_EXPECT_EQ(NoticesWith(c.file, c.why), 1u);
  }

  // English again with pack sizes: a size of 16 MiB reads the disc's file, one just under it is
  // the pack's (which the heap cannot hold: the bank is not read), a pack of one byte is read.
  qt::Fake("orve_system_language_text_size");
  qt::Fake("orve_system_language_text");
  struct Sizes {
    s32 sizes[2];
    u32 lines[2];  // 77: not read
  };
  const Sizes packs[] = {{{0x01000000, 0x00FFFFFF}, {2, 77}}, {{1, 0}, {1, 2}}};
  for (const Sizes& p : packs) {
    InitAGlobalRelatedToLanguages(5, GuestAddress(folders));
    SetGameLanguages(0, 0);
    qr::guest::TextLineCount() = 77;
    qr::guest::ScriptTextCount() = 77;
    for (s32 size : p.sizes) qt::Answer("orve_system_language_text_size", static_cast<u32>(size));
    qt::AnswerWith("orve_system_language_text", 0, 1, "\n", 1);
    GameController_LoadTexts(qt::NewBlock(16));
    QT_EXPECT_EQ(qr::guest::TextLineCount(), p.lines[0]);
    QT_EXPECT_EQ(qr::guest::ScriptTextCount(), p.lines[1]);
  }
}

// The host's choice applied: without the refresh flag the voices are set from the speech language's
// folder word ("Zorbi6\\" and the word) and the texts are not read; with it the texts are read, and
// the voices set only when the speech language changed. A speech language past the languages, or
// no folder words, sets no voices.
QT_TEST(GameLanguageFiles, TheHostsChoiceSetsTextsAndVoices) {
  QT_ASSERT_TRUE(OpenTheDisc());
  u32* folders = static_cast<u32*>(MemoryAllocate(24));
  const char* words[6] = {"English", "German", nullptr, nullptr, nullptr, "German"};
  for (u32 i = 0; i < 6; ++i) folders[i] = words[i] != nullptr ? GuestAddress(GuestText(words[i])) : 0;
  qt::Fake("orve_system_language");
  qt::Fake("orve_system_language_text_bank");
  struct Case {
    const char* label;
    u32 languages;  // the set-up's count
    bool folder_words;
    u32 previous;   // the speech language before
    u32 refresh;
    bool texts, voices;
  };
  // Console language 2 is game language 1 (German speech); the text bank is 0 (English texts).
  const Case cases[] = {
      {"no refresh", 5, true, 1, 0, false, true},
      {"refresh, the same speech", 5, true, 1, 1, true, false},
      {"refresh, another speech", 5, true, 0, 1, true, true},
      {"no folder words", 5, false, 0, 0, false, false},
      {"speech past the languages", 1, true, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    InitAGlobalRelatedToLanguages(c.languages, c.folder_words ? GuestAddress(folders) : 0);
    qr::guest::CurrentLanguageIndex() = c.previous;
    u8* controller = qt::NewBlock(16);
    qr::guest::GameContext() = GuestAddress(controller);
    auto* voices = reinterpret_cast<MusicBank*>(qr::guest::VoiceBank());
    voices->header = 0;
    voices->data_file = -1;
    qt::SetReturn("orve_system_language", 2);
    qt::SetReturn("orve_system_language_text_bank", 0);
    qt::ClearCalls();
    ApplyLanguages(c.refresh);
    if (qr::guest::CurrentLanguageIndex() != 1) QT_FAIL(c.label);
    if ((reinterpret_cast<u32*>(controller)[0] != 0) != c.texts) QT_FAIL(c.label);
    if ((voices->data_file >= 0) != c.voices) QT_FAIL(c.label);
    // The voice bank's header read names the bank (the disc holds none: said once).
    if (NoticesWith("\"Zorbi6\\x5CGerman.mh\"", "") != (c.voices ? 1u : 0u)) QT_FAIL(c.label);
    // The speech language's folder word, none without the words or past the languages.
    const char* folder = SpeechLanguageFolder();
    if (c.folder_words && c.languages > 1 ? folder == nullptr || strcmp(folder, "German") != 0 : folder != nullptr)
      QT_FAIL(c.label);
  }
}
