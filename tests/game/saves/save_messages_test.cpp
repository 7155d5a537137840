// The memory-card message texts: defaults until the language step, the language's ids after it,
// the placeholders, and the slot files' names.
#include "game/core/heap.h"
#include "game/flow/save_messages.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

namespace {

u32 Put(const char* text) {
  const u32 n = static_cast<u32>(strlen(text)) + 1;
  char* at = static_cast<char*>(MemoryAllocate(n));
  memcpy(at, text, n);
  return GuestAddress(at);
}

void PutAt(u32 address, const char* text) { memcpy(GuestPointer<void>(address), text, strlen(text) + 1); }

}  // namespace

QT_TEST(SaveMessages, DefaultsUntilTheLanguageStep) {
  for (u32 i = 0; i < kSaveMessages; ++i) qr::guest::SaveMessageDefaults()[i] = Put(i == 0 ? "zero" : "default");
  u32* lines = static_cast<u32*>(MemoryAllocate(4 * 300));
  memset(lines, 0, 4 * 300);
  lines[39] = Put("language 39");
  lines[2] = Put("language 2");
  qr::guest::CurrentTextTable() = GuestAddress(lines);
  qr::guest::TextLineCount() = 300;

  ResetSaveMessageIds();
  for (u32 i = 0; i < kSaveMessages; ++i) {
    QT_EXPECT_EQ(qr::guest::SaveMessageIds()[i], -1);
    QT_EXPECT_EQ(strcmp(SaveMessage(i), i == 0 ? "zero" : "default"), 0);
  }
  TakeSaveMessageIds();
  QT_EXPECT_EQ(qr::guest::SaveMessageIds()[0], -1);
  QT_EXPECT_EQ(strcmp(SaveMessage(0), "zero"), 0);
  QT_EXPECT_EQ(strcmp(SaveMessage(1), "language 39"), 0);
  QT_EXPECT_EQ(strcmp(SaveMessage(37), "language 2"), 0);
  QT_EXPECT_TRUE(SaveMessage(38) == nullptr);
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
    BankFileName(&name, i);
    QT_EXPECT_EQ(strcmp(TextOf(&name), names[i]), 0);
  }
}
