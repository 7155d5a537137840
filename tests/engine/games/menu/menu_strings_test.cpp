/*
 * Checks the menu's text lookup by row id and language name. A name that matches no column
 * exactly, such as "french" in lower case, falls back to English, and an id at or past kCount
 * gives an empty string instead of a null pointer. The second test then walks the whole table.
 */
#include "engine/games/slus_20000_zorbi_velkorn/menu/menu_strings.h"

#include <gtest/gtest.h>

#include <string>

namespace title {
namespace {

TEST(MenuStrings, ColumnsByExactName) {
  const struct {
    uint32_t id;
    const char* language;
    const char* text;
  } cases[] = {
      {MenuStrings::kOff, "French", "non"},
      {MenuStrings::kOff, "German", "aus"},
      {MenuStrings::kOffUncapped, "Spanish", "no (ilimitada)"},
      {MenuStrings::kAspectNormal, "Italian", "normale"},
      {MenuStrings::kAspectRatio, "English", "aspect ratio"},
      {MenuStrings::kAspectRatio, "American", "aspect ratio"},
      {MenuStrings::kAspectRatio, "french", "aspect ratio"},  // not a column name
      {MenuStrings::kAspectRatio, "Portuguese", "aspect ratio"},
      {MenuStrings::kGameRateHelp, "German", "das spieltempo aendert sich beim naechsten start"},
      {MenuStrings::kCount, "English", ""},
      {1000, "French", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(MenuStrings::Text(c.id, c.language), c.text) << c.id;
}

TEST(MenuStrings, EveryTextIsLowerCaseAsciiAndTheUnaskedRowsAreEnglish) {
  uint32_t count = 0;
  const char* const* languages = MenuStrings::Languages(&count);
  ASSERT_EQ(count, 6u);
  EXPECT_STREQ(languages[0], "American");
  // Rows whose text must be the same in all six columns; an id added here demands that no column
  // translates it.
  const uint32_t unasked[] = {0, 1, 4, 10, 22, 23, 24, 29, 30, 32, 33, 34, 35, 44};
  for (uint32_t id = 0; id < MenuStrings::kCount; ++id) {
    const std::string english = MenuStrings::Text(id, "English");
    EXPECT_FALSE(english.empty()) << id;
    EXPECT_EQ(MenuStrings::Text(id, "American"), english) << id;
    for (uint32_t l = 0; l < count; ++l) {
      const std::string text = MenuStrings::Text(id, languages[l]);
      // A byte of 0x80 or more fails whether char is signed or not: signed it is negative and
      // below 0x20, unsigned it is above 0x7E. So an accented letter cannot pass.
      for (const char ch : text)
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7F && !(ch >= 'A' && ch <= 'Z')) << id << " " << text;
    }
    bool is_unasked = false;
    for (const uint32_t u : unasked) is_unasked = is_unasked || u == id;
    if (!is_unasked) continue;
    for (uint32_t l = 0; l < count; ++l) {
      EXPECT_EQ(MenuStrings::Text(id, languages[l]), english) << id;
    }
  }
}

}  // namespace
}  // namespace title
