// The memory-card message texts: defaults until the language step, the language's ids after it,
// the placeholders, and the slot files' names.
#include "game/core/heap.h"
#include "game/flow/save_messages.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

namespace {

// Copies the text with its terminator into a heap block and returns the block's guest address,
// because the default and line tables hold 32-bit guest addresses. Nothing here frees the block,
// so a table entry stays readable for the rest of the test.
u32 Put(const char* text) {
  const u32 n = static_cast<u32>(strlen(text)) + 1;
  char* at = static_cast<char*>(MemoryAllocate(n));
  memcpy(at, text, n);
  return GuestAddress(at);
}

// "line N": the text the test gives the language's line of id N.
const char* LineText(u32 id, char (&text)[16]) {
  char digits[8];
  u32 n = 0;
  do {
    digits[n++] = static_cast<char>('0' + id % 10);
    id /= 10;
  } while (id != 0);
  memcpy(text, "line ", 5);
  for (u32 i = 0; i < n; ++i) text[5 + i] = digits[n - 1 - i];
  text[5 + n] = 0;
  return text;
}

// Writes the terminator too and checks no size, so the caller must name an address with room for
// the whole text.
void PutAt(u32 address, const char* text) { memcpy(GuestPointer<void>(address), text, strlen(text) + 1); }

}  // namespace

QT_TEST(SaveMessages, DefaultsUntilTheLanguageStep) {
  for (u32 i = 0; i < kSaveMessages; ++i) qr::guest::SaveMessageDefaults()[i] = Put(i == 0 ? "zero" : "default");
  u32* lines = static_cast<u32*>(MemoryAllocate(4 * 300));
  // Lines that get no text keep address 0.
  memset(lines, 0, 4 * 300);
  lines[39] = Put("language 39");
  lines[2] = Put("language 2");
  qr::guest::CurrentTextTable() = GuestAddress(lines);
  qr::guest::TextLineCount() = 300;

  ResetSaveMessageIds();
  // The language table is already in place here, yet every message must still read its default:
  // the ids decide, not the table.
  for (u32 i = 0; i < kSaveMessages; ++i) {
    QT_EXPECT_EQ(qr::guest::SaveMessageIds()[i], -1);
    QT_EXPECT_EQ(strcmp(SaveMessage(i), i == 0 ? "zero" : "default"), 0);
  }
  TakeSaveMessageIds();
  // Message 0 has no language line, so its id stays -1 and its default shows even after the step.
  QT_EXPECT_EQ(qr::guest::SaveMessageIds()[0], -1);
  QT_EXPECT_EQ(strcmp(SaveMessage(0), "zero"), 0);
  QT_EXPECT_EQ(strcmp(SaveMessage(1), "language 39"), 0);
  QT_EXPECT_EQ(strcmp(SaveMessage(37), "language 2"), 0);
  // Index 38 follows the last message, 37, and must give null.
  QT_EXPECT_TRUE(SaveMessage(38) == nullptr);
}

// After the language step each of messages 1-37 reads the current language's line of its own id.
QT_TEST(SaveMessages, EachMessageReadsItsLanguageLine) {
  static const s32 ids[kSaveMessages] = {-1,  39, 40,  41,  42,  43, 44, 45, 46,  47,
                                         48,  49, 183, 50,  95,  51, 52, 53, 54,  55,
                                         184, 180, 181, 182, 56, 57, 58, 185, 59, 60,
                                         61,  62, 5,   63,  204, 65, 3,  2};
  qr::guest::SaveMessageDefaults()[0] = Put("default");
  u32* lines = static_cast<u32*>(MemoryAllocate(4 * 300));
  char text[16];
  for (u32 id = 0; id < 300; ++id) {
    // Each line has its own text, so a wrong id shows as a wrong string. Put copies, which lets
    // one buffer serve every line.
    lines[id] = Put(LineText(id, text));
  }
  qr::guest::CurrentTextTable() = GuestAddress(lines);
  qr::guest::TextLineCount() = 300;

  ResetSaveMessageIds();
  TakeSaveMessageIds();
  for (u32 i = 0; i < kSaveMessages; ++i) {
    QT_EXPECT_EQ(qr::guest::SaveMessageIds()[i], ids[i]);
    // An id of -1 must be caught before the cast below, which would turn it into a huge line
    // number.
    if (ids[i] < 0) {
      QT_EXPECT_EQ(strcmp(SaveMessage(i), "default"), 0);
    } else {
      QT_EXPECT_EQ(strcmp(SaveMessage(i), LineText(static_cast<u32>(ids[i]), text)), 0);
    }
  }
}

// The size is given in whole kilobytes, rounded up: a save of exactly n KB reads n, a byte more n + 1.
QT_TEST(SaveMessages, TheSizeRoundsUpToWholeKilobytes) {
  struct Case {
    u32 bytes;
    const char* expected;
  };
  static const Case cases[] = {
      {1, "1 KB"}, {1024, "1 KB"}, {1025, "2 KB"}, {62464, "61 KB"}, {62465, "62 KB"}, {63488, "62 KB"},
  };
  PutAt(qr::guest::kSaveSizePlaceholder, "%K");
  PutAt(qr::guest::kSaveNamePlaceholder, "%N");
  // Puts message 7 back on its default, which the next line sets; an id left by an earlier test
  // would select a language line instead.
  ResetSaveMessageIds();
  qr::guest::SaveMessageDefaults()[7] = Put("%K KB");
  for (const Case& c : cases) {
    GameString out = {0, 0, 0};
    SaveMessageText(&out, 7, c.bytes, "Game");
    QT_EXPECT_EQ(strcmp(TextOf(&out), c.expected), 0);
  }
}

QT_TEST(SaveMessages, EveryPlaceholderIsReplaced) {
  struct Case {
    const char* text;
    const char* expected;
  };
  static const Case cases[] = {
      {"no placeholders", "no placeholders"},
      {"need %K KB (%K) for %N", "need 62 KB (62) for Game"},
      {"%N%N", "GameGame"},
  };
  PutAt(qr::guest::kSaveSizePlaceholder, "%K");
  PutAt(qr::guest::kSaveNamePlaceholder, "%N");
  ResetSaveMessageIds();
  for (const Case& c : cases) {
    qr::guest::SaveMessageDefaults()[5] = Put(c.text);
    GameString out = {0, 0, 0};
    // 62465 is 61 * 1024 + 1, so %K becomes 62 at both places in the second case.
    SaveMessageText(&out, 5, 62465, "Game");
    QT_EXPECT_EQ(strcmp(TextOf(&out), c.expected), 0);
  }
}

QT_TEST(SaveMessages, BankFilesCarryTheirDigit) {
  PutAt(qr::guest::kBankFileNameStart, "BANK");
  PutAt(qr::guest::kBankFileNameEnd, ".DAT");
  static const char* const names[4] = {"BANK0.DAT", "BANK1.DAT", "BANK2.DAT", "BANK3.DAT"};
  for (u32 i = 0; i < 4; ++i) {
    GameString name = {0, 0, 0};
    // The index becomes one digit between the two parts written above: 2 gives "BANK2.DAT".
    BankFileName(&name, i);
    QT_EXPECT_EQ(strcmp(TextOf(&name), names[i]), 0);
  }
}
