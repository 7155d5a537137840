// GameString over a fresh guest memory: the capacity rule, construction, assignment, editing,
// search, number and float texts, comparison and case, the visitor and the nine-line text log.
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

bool TextIs(const GameString& s, const char* expected) {
  // A string without a buffer never matches, not even "", so a test for "" also proves that a
  // buffer is there.
  return s.text != 0 && strcmp(TextOf(&s), expected) == 0 && s.length == static_cast<s32>(strlen(expected));
}

// The value is the number of free pages: it falls as the heap fills, so a leak shows as a smaller
// result.
u32 UsedHeap() { return GetHeapManager_()->cache.free_pages; }

// 32 characters are the first length that does not fit a capacity of 32, because the closing zero
// needs a byte too.
const char kThirtyTwo[] = "0123456789abcdef0123456789ABCDEF";
const char kForty[] = "0123456789012345678901234567890123456789";

// A visitor that records what it was given.
struct Visitor {
  u32 methods;
  s32 sizes[2];
  u32 size_calls;
  u32 text;
  s32 text_length;
  u32 text_calls;
};
// The mask keeps the index at 0 or 1, so a third call overwrites the first entry and stays inside
// the array.
void VisitSize(Visitor* v, s32 length) { v->sizes[v->size_calls++ & 1] = length; }
void VisitText(Visitor* v, const char* text, s32 length) {
  v->text = GuestAddress(text);
  v->text_length = length;
  v->text_calls += 1;
}

}  // namespace

QT_TEST(StringCapacity, RuleAndConstruction) {
  // The capacity is the length plus the closing zero, rounded up to a multiple of 32: 31 gives 32
  // and 32 gives 64.
  QT_EXPECT_EQ(GameStringCapacity(0), 32);
  QT_EXPECT_EQ(GameStringCapacity(31), 32);
  QT_EXPECT_EQ(GameStringCapacity(32), 64);
  QT_EXPECT_EQ(GameStringCapacity(63), 64);
  GameString s;
  CopyToString(&s, "abc");
  QT_EXPECT_TRUE(TextIs(s, "abc"));
  QT_EXPECT_EQ(s.capacity, 32);
  CopyToString(&s, kThirtyTwo);
  QT_EXPECT_EQ(s.capacity, 64);
  // Null and "" are treated alike: neither gets a buffer, and all three fields are 0.
  const char* empties[] = {nullptr, ""};
  for (const char* empty : empties) {
    CopyToString(&s, empty);
    QT_EXPECT_EQ(s.text, 0u);
    QT_EXPECT_EQ(s.length, 0);
    QT_EXPECT_EQ(s.capacity, 0);
  }
}

QT_TEST(StringAssign, OwnTextGrowthAndTheSecondForm) {
  GameString s;
  CopyToString(&s, "abc");
  const u32 buffer = s.text;
  // The source here is the string's own buffer, so it must not be released or cleared before the
  // copy.
  CreateStringFromChar(&s, TextOf(&s));
  QT_EXPECT_EQ(s.text, buffer);
  QT_EXPECT_TRUE(TextIs(s, "abc"));
  CreateStringFromChar(&s, "xy");
  QT_EXPECT_EQ(s.text, buffer);  // fits: in place
  QT_EXPECT_EQ(s.capacity, 32);
  CreateStringFromChar(&s, kForty);
  QT_EXPECT_TRUE(TextIs(s, kForty));
  QT_EXPECT_EQ(s.capacity, 0);  // grown: the next growing check always makes a buffer
  // Assigning null through this form leaves an empty text in a buffer, while FUN_00204b60 with ""
  // further down gives the buffer up and sets text to 0.
  CreateStringFromChar(&s, nullptr);
  QT_EXPECT_TRUE(TextIs(s, ""));
  FUN_00204b60(&s, "hello");
  QT_EXPECT_TRUE(TextIs(s, "hello"));
  QT_EXPECT_EQ(s.capacity, 32);
  FUN_00204b60(&s, "");
  QT_EXPECT_EQ(s.text, 0u);
  QT_EXPECT_EQ(s.capacity, 0);
  FUN_00204918(&s, "abcdef", 3);
  QT_EXPECT_TRUE(TextIs(s, "abc"));
  FUN_00204918(&s, "ab", 10);  // never past the C string's end
  QT_EXPECT_TRUE(TextIs(s, "ab"));
}

QT_TEST(StringAssign, ReplacedBuffersGoBackToTheHeap) {
  GameString s;
  CopyToString(&s, "abc");
  const u32 pages = UsedHeap();
  for (u32 i = 0; i < 200; ++i) {
    NewString(&s, 40);
    // Setting the capacity to 0 forces the next call to make a new buffer although the old one is
    // large enough. Each round replaces the buffer twice, so any that were not returned would
    // lower the page count.
    s.capacity = 0;
    FUN_00204b60(&s, kForty);
    s.capacity = 0;
  }
  QT_EXPECT_EQ(UsedHeap(), pages);
  QT_EXPECT_TRUE(TextIs(s, kForty));
  // The result says whether a buffer was made: 1 for the first call, as the capacity was 0, and 0
  // for the second, as 32 already holds 10 characters.
  QT_EXPECT_EQ(NewString(&s, 10), 1u);
  QT_EXPECT_EQ(s.capacity, 32);
  QT_EXPECT_EQ(NewString(&s, 10), 0u);
  StringDelete(&s);
  QT_EXPECT_EQ(s.text, 0u);
  QT_EXPECT_EQ(s.capacity, 0);
}

QT_TEST(StringEdit, AppendPrependTruncate) {
  GameString s;
  CopyToString(&s, "abc");
  const u32 buffer = s.text;
  ConcatenateString(&s, "d");
  QT_EXPECT_TRUE(TextIs(s, "abcd"));
  QT_EXPECT_EQ(s.text, buffer);
  QT_EXPECT_EQ(s.capacity, 32);
  ConcatenateString(&s, kForty);
  QT_EXPECT_EQ(s.capacity, 0);
  // 4 + 40 characters exceed the capacity of 32, so the text moves to a new buffer; the comparison
  // below covers the joint between old and new text.
  QT_EXPECT_EQ(s.length, 44);
  QT_EXPECT_EQ(memcmp(TextOf(&s), "abcd0123", 8), 0);
  ConcatenateString(&s, nullptr);
  QT_EXPECT_EQ(s.length, 44);
  GameString t;
  CopyToString(&t, nullptr);
  ConcatenateString(&t, "xyz");
  QT_EXPECT_TRUE(TextIs(t, "xyz"));
  ReverseStringConcatenation(&t, "<");
  QT_EXPECT_TRUE(TextIs(t, "<xyz"));
  QT_EXPECT_EQ(t.capacity, 0);  // the append above grew it
  GameString u;
  CopyToString(&u, "tail");
  // The nine characters fit in 32, so the old text is shifted up inside its buffer before the
  // prefix goes in front.
  ReverseStringConcatenation(&u, "head-");
  QT_EXPECT_TRUE(TextIs(u, "head-tail"));
  QT_EXPECT_EQ(u.capacity, 32);  // moved in place
  GameString v;
  CopyToString(&v, nullptr);
  ReverseStringConcatenation(&v, "new");
  QT_EXPECT_TRUE(TextIs(v, "new"));
  QT_EXPECT_EQ(v.capacity, 32);  // without an old text the capacity stays
  FUN_002048e0(&u, 4);
  QT_EXPECT_TRUE(TextIs(u, "head"));
  // A limit beyond the length changes nothing: truncation never lengthens the text.
  FUN_002048e0(&u, 10);
  QT_EXPECT_TRUE(TextIs(u, "head"));
}

QT_TEST(StringSearch, FindRemoveReplace) {
  GameString s;
  CopyToString(&s, "hello");
  // The result is the match's index in the whole text, not its distance from the start position.
  // Empty, null and overlong search texts give -1, and a negative start counts as 0.
  QT_EXPECT_EQ(FUN_00202360(&s, 0, "lo"), 3);
  QT_EXPECT_EQ(FUN_00202360(&s, 4, "lo"), -1);
  QT_EXPECT_EQ(FUN_00202360(&s, 0, ""), -1);
  QT_EXPECT_EQ(FUN_00202360(&s, 0, nullptr), -1);
  QT_EXPECT_EQ(FUN_00202360(&s, 0, "hello!"), -1);
  QT_EXPECT_EQ(FUN_00202360(&s, -5, "he"), 0);
  GameString r;
  CopyToString(&r, "abc");
  QT_EXPECT_EQ(StringReplace(&r, "b", "xyz"), 1u);
  QT_EXPECT_TRUE(TextIs(r, "axyzc"));
  // The match ends the string, so there is nothing behind it to move, unlike the replacement
  // above, which has to push the "c" along.
  QT_EXPECT_EQ(StringReplace(&r, "c", "!"), 1u);  // no tail
  QT_EXPECT_TRUE(TextIs(r, "axyz!"));
  QT_EXPECT_EQ(StringReplace(&r, "q", "!"), 0u);
  GameString m;
  CopyToString(&m, "cab");
  QT_EXPECT_EQ(FUN_002045c0(&m, "ab"), 1u);
  QT_EXPECT_TRUE(TextIs(m, "c"));
  QT_EXPECT_EQ(FUN_002045c0(&m, "ab"), 0u);
  GameString p;
  CopyToString(&p, "data/levels/one.bin");
  ForwardToBackSlash(&p);
  QT_EXPECT_TRUE(TextIs(p, "data\\levels\\one.bin"));
}

QT_TEST(StringNumbers, DecimalTexts) {
  GameString s;
  NumberToString(&s, 0);
  QT_EXPECT_TRUE(TextIs(s, "0"));
  QT_EXPECT_EQ(s.capacity, 32);
  NumberToString(&s, 4294967295u);
  QT_EXPECT_TRUE(TextIs(s, "4294967295"));
  // The smallest s32 is the edge case: its positive counterpart does not fit an s32, so the digits
  // cannot come from a plain negation.
  FUN_00202280(&s, -2147483647 - 1);
  QT_EXPECT_TRUE(TextIs(s, "-2147483648"));
  FUN_00202280(&s, 42);
  QT_EXPECT_TRUE(TextIs(s, "42"));
}

QT_TEST(StringNumbers, FloatTextsTruncate) {
  struct Case {
    u32 bits;
    const char* text;
  };
  // Digits are cut and not rounded: 1,234,567 gives 1.234 and drops the 567. The float nearest to
  // 0.00005 lies slightly below it and so prints as 4.999. Bit patterns are used so that the input
  // is exact.
  const Case cases[] = {
      {0x40600000u, "3.500"},        // 3.5
      {0x00000000u, "0.000"},        // 0
      {0xC0100000u, "-2.250"},       // -2.25
      {0x3DCCCCCDu, "0.100"},        // 0.1
      {0x4996B438u, "1.234x10^6"},   // 1,234,567
      {0x4B189680u, "1.000x10^7"},   // 10,000,000
      {0x38D1B717u, "0.000"},        // 0.0001
      {0x3851B717u, "4.999x10^-5"},  // 0.00005
      {0x3F7FFFFFu, "0.999"},        // just below 1
      {0x7F800000u, "inf"},          // +infinity
      {0xFF800000u, "-inf"},         // -infinity
  };
  for (const Case& c : cases) {
    GameString s;
    FloatToString_n32(&s, __builtin_bit_cast(f32, c.bits));
    // A failure reports the text that was produced, or the expected one when the string has no
    // buffer to show.
    if (!TextIs(s, c.text)) QT_FAIL(s.text != 0 ? TextOf(&s) : c.text);
    QT_EXPECT_EQ(s.capacity, 32);
  }
}

QT_TEST(StringCompare, NullsAndBytes) {
  GameString empty;
  CopyToString(&empty, nullptr);
  GameString a;
  CopyToString(&a, "a");
  GameString b;
  CopyToString(&b, "b");
  QT_EXPECT_EQ(StringsNotEqual(&empty, nullptr), 0u);
  QT_EXPECT_EQ(StringsNotEqual(&a, nullptr), 1u);
  QT_EXPECT_EQ(StringsNotEqual(&empty, "a"), 1u);
  QT_EXPECT_EQ(StringsNotEqual(&a, "a"), 0u);
  QT_EXPECT_EQ(StringsNotEqual(&a, "ab"), 1u);
  QT_EXPECT_EQ(StringLess(&a, &a), 0u);
  // A string without text sorts before any other, and equal strings are not less than each other.
  QT_EXPECT_EQ(StringLess(&empty, &a), 1u);
  QT_EXPECT_EQ(StringLess(&a, &empty), 0u);
  QT_EXPECT_EQ(StringLess(&a, &b), 1u);
  QT_EXPECT_EQ(StringLess(&b, &a), 0u);
}

QT_TEST(StringCase, TheCasingTableMarksUpperCase) {
  u8* table = qr::guest::CasingTable();
  // In this table 1 marks an upper-case letter. Characters without a mark come back unchanged, and
  // so does -1.
  for (s32 c = 'A'; c <= 'Z'; ++c) table[c] = 1;
  QT_EXPECT_EQ(ToLowerCase('Q'), 'q');
  QT_EXPECT_EQ(ToLowerCase('q'), 'q');
  QT_EXPECT_EQ(ToLowerCase('['), '[');
  QT_EXPECT_EQ(ToLowerCase(-1), -1);
  // The last argument is matched as a prefix without regard to case: a text shorter than it fails,
  // and an empty prefix fits everything.
  QT_EXPECT_EQ(StringEqualToRB(nullptr, "Levels/One", "levels"), 1u);
  QT_EXPECT_EQ(StringEqualToRB(nullptr, "Lev", "levels"), 0u);
  QT_EXPECT_EQ(StringEqualToRB(nullptr, "anything", ""), 1u);
  QT_EXPECT_EQ(StringEqualToRB(nullptr, "Levels", "LEVELX"), 0u);
}

QT_TEST(StringCase, TheCasingTableMarksLowerCase) {
  u8* table = qr::guest::CasingTable();
  for (s32 c = 'a'; c <= 'z'; ++c) table[c] = 2;
  table[0xE9] = 2;  // a letter the table marks past ASCII
  // 0xE9 becomes 0xC9, the same distance of 0x20 as in ASCII, because the table marks it. -1 and
  // 256 lie outside the byte range and must come back as they are.
  const s32 cases[][2] = {{'q', 'Q'}, {'Q', 'Q'}, {'{', '{'}, {0xE9, 0xC9}, {-1, -1}, {256, 256}};
  for (const auto& c : cases) QT_EXPECT_EQ(ToUpperCase(c[0]), c[1]);
}

QT_TEST(StringVisitor, LengthThenText) {
  // StringWrite finds these functions through the table: the length goes to entry 248 and the text
  // to entry 32.
  const u32 table = qt::ClassTable::New(32).Entry(248, &VisitSize).Entry(32, &VisitText).address();
  Visitor visitor{table, {0, 0}, 0, 0, 0, 0};
  GameString s;
  CopyToString(&s, "stream");
  StringWrite(&s, &visitor);
  QT_EXPECT_EQ(visitor.size_calls, 1u);
  QT_EXPECT_EQ(visitor.sizes[0], 6);
  QT_EXPECT_EQ(visitor.text_calls, 1u);
  // The visitor gets the string's own buffer, not a copy.
  QT_EXPECT_EQ(visitor.text, s.text);
  QT_EXPECT_EQ(visitor.text_length, 6);
  GameString empty;
  CopyToString(&empty, nullptr);
  StringWrite(&empty, &visitor);
  // A string without text still reports its length, but the text call is left out.
  QT_EXPECT_EQ(visitor.size_calls, 2u);
  QT_EXPECT_EQ(visitor.text_calls, 1u);
}

QT_TEST(TextLog, TheNinthAppendDropsTheFirstLine) {
  qt::ClassTable(qr::guest::kTextLineBufferMethods).Entry(48, &FUN_00204090);
  TextLineBuffer* log = static_cast<TextLineBuffer*>(MemoryAllocate(sizeof(TextLineBuffer)));
  log->methods = qr::guest::kTextLineBufferMethods;
  FUN_00204020(log);
  QT_EXPECT_EQ(log->count, 0u);
  const char* texts[] = {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7"};
  // The result is the index of the line just stored, so eight appends give 0 to 7.
  for (s32 i = 0; i < 8; ++i) QT_EXPECT_EQ(FUN_00203fb0(log, texts[i]), i);
  // All eight lines are taken, so "l0" is dropped, the others move down by one and the new text
  // lands at 7. The ninth line stays empty.
  QT_EXPECT_EQ(FUN_00203fb0(log, "newest"), 7);
  QT_EXPECT_EQ(log->count, 8u);
  QT_EXPECT_TRUE(TextIs(log->lines[0], "l1"));
  QT_EXPECT_TRUE(TextIs(log->lines[7], "newest"));
  QT_EXPECT_TRUE(TextIs(log->lines[8], ""));
  // A log whose count says every line is in use takes nothing more.
  log->count = 9;
  // The returned 9 equals the count and names no stored line.
  QT_EXPECT_EQ(FUN_00203fb0(log, "more"), 9);
  QT_EXPECT_EQ(log->methods, qr::guest::kTextLineBufferMethods);
  // Dropping with the flag set empties the line after the last kept one.
  FUN_002040b0(log, 1);
  // The drop lowers the count from 9 to 8 and moves the lines down again, so "l2" is now first.
  QT_EXPECT_EQ(log->count, 8u);
  QT_EXPECT_TRUE(TextIs(log->lines[0], "l2"));
  QT_EXPECT_TRUE(TextIs(log->lines[8], ""));
  log->count = 0;
  FUN_002040b0(log, 1);
  // Dropping from an empty log must leave the count at 0; an unsigned count would otherwise wrap
  // to a huge value.
  QT_EXPECT_EQ(log->count, 0u);
  const u32 pages = GetHeapManager_()->cache.free_pages;
  FUN_00203f28(log, 1);
  QT_EXPECT_GE(GetHeapManager_()->cache.free_pages, pages);
}

QT_TEST(StaticString, ConstructedEmptyByItsEntry) {
  GameString* s = reinterpret_cast<GameString*>(qr::guest::StaticGameString());
  s->text = 5;
  s->length = 5;
  FUN_002b5938(1, 0x1234);
  // The string is set up only when the second argument is 0xFFFF; with 0x1234 the leftover 5 has
  // to survive.
  QT_EXPECT_EQ(s->text, 5u);
  FUN_002b5938(1, 0xFFFF);
  QT_EXPECT_EQ(s->text, 0u);
  QT_EXPECT_EQ(s->length, 0);
  QT_EXPECT_EQ(s->capacity, 0);
}
