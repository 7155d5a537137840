/*
 * Checks the readers of environment variables by driving them all through one variable,
 * QR_TEST_SWITCH. SetSwitch changes the variable and drops the cache together, because a value
 * once read is kept for the whole process. The tables show how the readers differ on the same
 * text, and the last test changes the variable without the reset to prove that the first reading
 * stays in force.
 */
#include "engine/base/env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace orvo;

// Sets (or, for nullopt, unsets) QR_TEST_SWITCH and forgets the cache.
void SetSwitch(const std::optional<std::string>& value) {
  if (value) setenv("QR_TEST_SWITCH", value->c_str(), 1);
  else unsetenv("QR_TEST_SWITCH");
  // Without this reset, later rows of a table would still see the value of the first row.
  env::ResetCacheForTesting();
}

class Env : public ::testing::Test {
 protected:
  // Both the variable and the cache outlive a test, so each one ends with the switch unset.
  void TearDown() override { SetSwitch(std::nullopt); }
};

// DefaultOn looks at the first character, while NotEmptyNorZero compares the whole text: "00"
// turns the former off yet counts as true for the latter. PresentOnUnlessZero adds a third answer,
// no value, for an unset variable.
TEST_F(Env, SwitchKindsOverATableOfValues) {
  struct Case {
    std::optional<std::string> value;
    bool is_set, default_on, begins_1, exactly_1, not_empty_nor_zero;
    std::optional<bool> present;
  };
  const Case cases[] = {
      {std::nullopt, false, true, false, false, false, std::nullopt},
      {"", true, true, false, false, false, true},
      {"0", true, false, false, false, false, false},
      {"00", true, false, false, false, true, false},
      {"0yes", true, false, false, false, true, false},
      {"1", true, true, true, true, true, true},
      {"10", true, true, true, false, true, true},
      {"1 ", true, true, true, false, true, true},
      {"true", true, true, false, false, true, true},
      {"false", true, true, false, false, true, true},
      {" 1", true, true, false, false, true, true},
  };
  const char* n = "QR_TEST_SWITCH";
  for (const Case& c : cases) {
    SetSwitch(c.value);
    SCOPED_TRACE(c.value ? "'" + *c.value + "'" : std::string("unset"));
    EXPECT_EQ(env::IsSet(n), c.is_set);
    EXPECT_EQ(env::DefaultOn(n), c.default_on);
    EXPECT_EQ(env::BeginsWith1(n), c.begins_1);
    EXPECT_EQ(env::Exactly1(n), c.exactly_1);
    EXPECT_EQ(env::NotEmptyNorZero(n), c.not_empty_nor_zero);
    EXPECT_EQ(env::PresentOnUnlessZero(n), c.present);
    EXPECT_EQ(env::Text(n), c.value);
  }
}

// The fallback is for an unset variable only: "abc" and "" give 0, not -7. Reading stops at the
// first character that does not fit, so "1e3" is 1 as an integer but 1000 as a number.
TEST_F(Env, NumbersReadFromTheValuesStart) {
  struct Case {
    std::optional<std::string> value;
    int64_t integer;
    double number;
    bool holds_number;  // IntegerIfAny and NumberIfAny give a value
  };
  const Case cases[] = {
      {std::nullopt, -7, -1.5, false}, {"1000", 1000, 1000, true}, {"  -3", -3, -3, true},
      {"+12kb", 12, 12, true},         {"abc", 0, 0, false},       {"", 0, 0, false},
      {"2.75", 2, 2.75, true},         {"1e3", 1, 1000, true},     {"-", 0, 0, false},
  };
  for (const Case& c : cases) {
    SetSwitch(c.value);
    SCOPED_TRACE(c.value ? *c.value : std::string("unset"));
    EXPECT_EQ(env::Integer("QR_TEST_SWITCH", -7), c.integer);
    EXPECT_DOUBLE_EQ(env::Number("QR_TEST_SWITCH", -1.5), c.number);
    const std::optional<int64_t> integer = env::IntegerIfAny("QR_TEST_SWITCH");
    EXPECT_EQ(integer, c.holds_number ? std::optional<int64_t>(c.integer) : std::nullopt);
    const std::optional<double> number = env::NumberIfAny("QR_TEST_SWITCH");
    // An assertion, since the value is dereferenced next.
    ASSERT_EQ(number.has_value(), c.holds_number);
    if (number) {
      EXPECT_DOUBLE_EQ(*number, c.number);
    }
  }
}

TEST_F(Env, ReadOnceAndCachedUntilReset) {
  SetSwitch("0");
  EXPECT_FALSE(env::DefaultOn("QR_TEST_SWITCH"));
  setenv("QR_TEST_SWITCH", "1", 1);  // changed behind the cache's back
  EXPECT_FALSE(env::DefaultOn("QR_TEST_SWITCH")) << "the first reading holds";
  EXPECT_EQ(env::ReadNow("QR_TEST_SWITCH"), std::optional<std::string>("1"));
  EXPECT_FALSE(env::DefaultOn("QR_TEST_SWITCH")) << "ReadNow leaves the cache alone";
  unsetenv("QR_TEST_SWITCH");
  EXPECT_TRUE(env::IsSet("QR_TEST_SWITCH")) << "an unset after the first read is not seen either";
  env::ResetCacheForTesting();
  EXPECT_FALSE(env::IsSet("QR_TEST_SWITCH"));
  // A null name is answered as unset.
  EXPECT_FALSE(env::IsSet(nullptr));
  EXPECT_EQ(env::FirstChar("QR_TEST_SWITCH"), '\0');
}

}  // namespace
