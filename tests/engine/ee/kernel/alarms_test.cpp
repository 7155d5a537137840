/*
 * Checks when alarms come due, in what order they fire, how they are released and where their ids
 * end. Time is driven by hand: SetAlarm takes the current tick, a delay, a handler and an
 * argument, and FireDue takes a tick and returns how many alarms were due. All alarms live in one
 * shared instance, so the fixture resets it around each test; handlers append to a list of strings
 * that the tests compare.
 */
#include "engine/ee/kernel/alarms.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvo::ee {
namespace {

class AlarmsTest : public ::testing::Test {
 protected:
  void SetUp() override { alarms().ResetForTest(); }
  void TearDown() override { alarms().ResetForTest(); }
  static Alarms& alarms() { return Alarms::Instance(); }
  // A handler that notes "<name> <id> <ticks> <arg>".
  Alarms::Handler Noting(const std::string& name) {
    // The handler holds a pointer to the fixture, so it must not stay armed after the test; the
    // reset in TearDown drops it.
    return [this, name](int32_t id, uint32_t ticks, uint32_t arg) {
      fired_.push_back(name + " " + std::to_string(id) + " " + std::to_string(ticks) + " " + std::to_string(arg));
    };
  }
  std::vector<std::string> fired_;
};

TEST_F(AlarmsTest, ADelayOfZeroIsOneTick) {
  EXPECT_EQ(alarms().SetAlarm(100, 0, Noting("a"), 9), 1);
  EXPECT_EQ(alarms().FireDue(100), 0);
  EXPECT_EQ(alarms().FireDue(101), 1);
  // The handler receives the delay as it was passed, 0, although the alarm waited one tick.
  EXPECT_EQ(fired_, (std::vector<std::string>{"a 1 0 9"}));
  EXPECT_EQ(alarms().ArmedCount(), 0u);
}

TEST_F(AlarmsTest, DueAlarmsFireInTheOrderTheyWereSet) {
  alarms().SetAlarm(0, 500, Noting("A"), 1);
  alarms().SetAlarm(0, 300, Noting("B"), 2);
  alarms().SetAlarm(0, 900, Noting("C"), 3);
  alarms().SetAlarm(0, 100, nullptr, 4);  // no handler: still due and counted
  EXPECT_EQ(alarms().FireDue(600), 3);
  // B was due at 300 and A at 500, yet A comes first because it was set first.
  EXPECT_EQ(fired_, (std::vector<std::string>{"A 1 500 1", "B 2 300 2"}));
  EXPECT_EQ(alarms().ArmedCount(), 1u);
}

TEST_F(AlarmsTest, AnAlarmSetByAHandlerWaitsForTheNextCall) {
  alarms().SetAlarm(10, 5, [this](int32_t, uint32_t, uint32_t) {
    fired_.push_back("outer");
    Alarms::Instance().SetAlarm(0, 1, Noting("inner"), 0);  // already due at 15
  }, 0);
  // The inner alarm is due at tick 1, but this call neither fires nor counts it, so a handler that
  // keeps setting alarms cannot hold FireDue in a loop.
  EXPECT_EQ(alarms().FireDue(15), 1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"outer"}));
  EXPECT_EQ(alarms().FireDue(15), 1);
  EXPECT_EQ(fired_.back(), "inner 2 1 0");
}

TEST_F(AlarmsTest, ReleaseRemovesAnArmedAlarmOnly) {
  const int32_t fired = alarms().SetAlarm(0, 1, Noting("fired"), 0);
  const int32_t released = alarms().SetAlarm(0, 1, Noting("released"), 0);
  EXPECT_EQ(alarms().ReleaseAlarm(released), 0);
  EXPECT_EQ(alarms().ReleaseAlarm(released), -1);
  EXPECT_EQ(alarms().FireDue(1), 1);
  EXPECT_EQ(alarms().ReleaseAlarm(fired), -1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"fired 1 1 0"}));
}

TEST_F(AlarmsTest, IdsStopAtTheLargestSignedValue) {
  alarms().SetNextIdForTest(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(alarms().SetAlarm(0, 1, nullptr, 0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(alarms().SetAlarm(0, 1, Noting("never"), 0), -1);
  EXPECT_EQ(alarms().ArmedCount(), 1u);
  // A due tick past the counter's range stays at its end instead of wrapping.
  alarms().ResetForTest();
  alarms().SetAlarm(std::numeric_limits<uint64_t>::max() - 1, 10, Noting("late"), 0);
  EXPECT_EQ(alarms().FireDue(5), 0);
  EXPECT_EQ(alarms().FireDue(std::numeric_limits<uint64_t>::max()), 1);
}

}  // namespace
}  // namespace orvo::ee
