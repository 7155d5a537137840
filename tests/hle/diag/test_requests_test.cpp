// The test requests: the QR_TEST_ACTIONS grammar and its errors, the log texts, the "test requests"
// hook over guest game states, and the import serving the queue into guest records.
#include "hle/diag/test_requests.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>

#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/diag/cutscenes.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::test_requests {
namespace {

// The usage texts double as the start of Parse's error text, so a reworded message in the parser
// has to be changed here too.
constexpr const char* kTeleportUsage = "teleport X Y Z [NAME]";
constexpr const char* kCounterUsage = "counter N V [NAME] (N 0..999)";
// A counter with a name has tighter ranges than one without: N 0..3 and V 0..255 instead of N
// 0..999 and a 32-bit V.
constexpr const char* kInstanceCounterUsage = "counter N V NAME: an object's instance, N 0..3, V 0..255";
constexpr const char* kMessageUsage = "message NAME ID [FROM] (ID 0..65535)";
constexpr const char* kHitPointsUsage = "hitpoints N [NAME] (N 0..255)";

// Rows with a fault leave the remaining fields at their defaults, since a failed parse is checked
// for its error text and an untouched name alone. The name "player" parses to an empty name, the
// same as leaving it out. A counter value may be written signed or unsigned in 32 bits: 4294967295
// becomes -1, while 4294967296 no longer fits. The 0..999 limit on N is reported ahead of the
// named form's 0..3, so "counter 1000 1 crate" gets the plain counter's usage text.
TEST(TestRequestGrammar, RequestsAndTheirErrors) {
  const struct {
    const char* text;
    const char* fault;  // nullptr: parses
    int32_t kind = 0;
    const char* name = "";
    const char* from = "";
    uint32_t n = 0;
    int32_t value = 0;
    float x = 0, y = 0, z = 0;
  } cases[] = {
      {"teleport 1 2 3", nullptr, kTeleport, "", "", 0, 0, 1, 2, 3},
      {"teleport 1.5 -2 3e1 crate", nullptr, kTeleport, "crate", "", 0, 0, 1.5f, -2, 30},
      {"  teleport\t.5 +2 3 player ", nullptr, kTeleport, "", "", 0, 0, 0.5f, 2, 3},
      {"teleport 1 2", kTeleportUsage},
      {"teleport 1 2 z", kTeleportUsage},
      {"teleport 1 2 nan", kTeleportUsage},
      {"teleport 1 2 1e99", kTeleportUsage},
      {"teleport 0x10 2 3", kTeleportUsage},
      {"teleport 1 2 3 a b", "more words than the request takes"},
      {"message player 7 box", nullptr, kMessage, "", "box", 0, 7, 0, 0, 0},
      {"message door 65535", nullptr, kMessage, "door", "", 0, 65535, 0, 0, 0},
      {"message box 7 player", "message FROM is an object's instance, not the player"},
      {"message box 65536", kMessageUsage},
      {"message box -1", kMessageUsage},
      {"message box", kMessageUsage},
      {"message a 1 b c", "more words than the request takes"},
      {"counter 5 7", nullptr, kCounter, "", "", 5, 7, 0, 0, 0},
      {"counter 999 -5", nullptr, kCounter, "", "", 999, -5, 0, 0, 0},
      {"counter 1 4294967295", nullptr, kCounter, "", "", 1, -1, 0, 0, 0},
      {"counter 1 4294967296", kCounterUsage},
      {"counter 1000 1", kCounterUsage},
      {"counter 5", kCounterUsage},
      {"counter 3 255 crate", nullptr, kInstanceCounter, "crate", "", 3, 255, 0, 0, 0},
      {"counter 5 7 crate", kInstanceCounterUsage},
      {"counter 2 300 crate", kInstanceCounterUsage},
      {"counter 2 -1 crate", kInstanceCounterUsage},
      {"counter 2 1 player", kInstanceCounterUsage},
      {"counter 1000 1 crate", kCounterUsage},
      {"counter 1 1 crate more", "more words than the request takes"},
      {"hitpoints 0 crate", nullptr, kHitPoints, "crate", "", 0, 0, 0, 0, 0},
      {"hitpoints 255", nullptr, kHitPoints, "", "", 0, 255, 0, 0, 0},
      {"hitpoints 256", kHitPointsUsage},
      {"hitpoints", kHitPointsUsage},
      {"hitpoints 1 player", nullptr, kHitPoints, "", "", 0, 1, 0, 0, 0},
      {"", "an empty test request"},
      {" \t", "an empty test request"},
      {"jump 1", "unknown test request (teleport, message, counter, hitpoints)"},
      {"Teleport 1 2 3", "unknown test request (teleport, message, counter, hitpoints)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Request r;
    // A marker value: a failed parse must leave it in place, and a successful one must replace it
    // even when the text names nobody.
    r.name = "untouched";
    std::string error;
    const bool ok = Parse(c.text, &r, &error);
    if (c.fault != nullptr) {
      EXPECT_FALSE(ok);
      // The input is quoted exactly as it was passed, blanks included, after the fault text.
      EXPECT_EQ(error, std::string(c.fault) + ": '" + c.text + "'");
      EXPECT_EQ(r.name, "untouched");
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.from, c.from);
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(r.value, c.value);
    // Exact float comparison works here because the coordinates in the table, such as 1.5, 0.5 and
    // 30, have exact binary forms.
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.z, c.z);
  }
  Request r;
  EXPECT_FALSE(Parse("teleport 1", &r, nullptr));  // no error text asked for
}

// Spec turns a parsed request back into text with four decimals for coordinates. The player is
// left out as the target of a teleport, counter or hitpoints request, but a message spells it out,
// because its target word cannot be omitted.
TEST(TestRequestGrammar, SpecTexts) {
  const struct {
    const char* text;
    const char* spec;
  } cases[] = {
      {"teleport 1 2 3", "teleport 1.0000 2.0000 3.0000"},
      {"teleport -0.5 2 3.25 crate", "teleport -0.5000 2.0000 3.2500 crate"},
      {"message player 7 box", "message player 7 box"},
      {"message door 12", "message door 12"},
      {"counter 5 -7", "counter 5 -7"},
      {"counter 2 9 crate", "counter 2 9 crate"},
      {"hitpoints 4", "hitpoints 4"},
      {"hitpoints 4 crate", "hitpoints 4 crate"},
  };
  for (const auto& c : cases) {
    Request r;
    ASSERT_TRUE(Parse(c.text, &r, nullptr)) << c.text;
    EXPECT_EQ(Spec(r), c.spec);
  }
  Request r;
  // The name alone is 400 characters, so the text is cut at 255 instead of growing with the name.
  ASSERT_TRUE(Parse("teleport 1 2 3 " + std::string(400, 'n'), &r, nullptr));
  EXPECT_EQ(Spec(r).size(), 255u);
  // A request that was not filled in has no known kind and gives an empty text.
  EXPECT_EQ(Spec(Request{}), "");
}

// Drives both ends of the queue by hand: AskAt plays the clock and moves due requests into the
// queue, and Next plays the guest and takes them out. The request state lives outside the fixture,
// so it is reset before and after a test to keep leftovers from reaching the next one.
class TestRequests : public diagtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    testing::Reset();
  }
  void TearDown() override { testing::Reset(); }
  // Installs `spec` on the test's clock: the error text, "" when it installed.
  std::string Install(const std::string& spec) {
    std::string error;
    const bool ok = InstallFromSpec(spec, &error, &clock_);
    return ok ? "" : error;
  }
  // Runs the clock's last hook (the test requests') at `boundary` in game state `state`.
  void AskAt(uint64_t boundary, uint32_t state) {
    w().SetGameState(state);
    // Relies on Install having added the newest hook. The boundary is simply the number passed in;
    // the clock itself is not advanced.
    clock_.hooks().back().fn(boundary);
  }
  // One call of the import with a record at kRecord: the answer and what it printed.
  uint32_t Next(std::string* printed, uint32_t address = kRecord) {
    uint32_t answer = 0;
    *printed = Printed([&] { answer = orve_system_next_test_request(address); });
    return answer;
  }
  // Words of the record as the tests read them: 0 the kind, 1 the target instance (0 for the
  // player), 2 the sender, 3 N, 4 the value, 5 to 7 the coordinates as float bits.
  uint32_t Word(int i) { return image().ReadU32(kRecord + 4 * i); }
  // A loaded chunk with the instances "crate" and "door".
  void BuildObjects() {
    testkit::GuestWorld::Chunk hall = w().AddChunk("Hall", 1);
    // The first word of the node is the instance address, which is what the finder returns and the
    // record carries.
    crate_ = image().ReadU32(w().AddObjectNode(hall, "crate"));
    door_ = image().ReadU32(w().AddObjectNode(hall, "door"));
  }
  // Eight upper-case digits padded with zeros, to match the addresses in the log lines.
  static std::string Hex(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
  }

  static Settings Deterministic() {
    Settings settings;
    settings.deterministic = true;
    return settings;
  }

  static constexpr uint32_t kRecord = 0x100000;
  Clock clock_{Deterministic()};
  uint32_t crate_ = 0, door_ = 0;
};

// Blank items between semicolons are skipped, so a trailing semicolon does no harm. The last @
// splits request from boundary, which is why "a@b@12" reports 'a@b'. A bad item after a good one
// still rejects the whole list: no hook is added and no "on" line is printed.
TEST_F(TestRequests, InstallingReadsEveryItemOrNothing) {
  const struct {
    const char* spec;
    const char* error;  // "" when it installs
    const char* line;
  } cases[] = {
      {"teleport 1 2 3@100", "", "[qr.test] on: 1 test requests (QR_TEST_ACTIONS)\n"},
      {"teleport 1 2 3@100;", "", "[qr.test] on: 1 test requests (QR_TEST_ACTIONS)\n"},
      {" ;\t; hitpoints 1@5 ; counter 1 2@ 7x;", "", "[qr.test] on: 2 test requests (QR_TEST_ACTIONS)\n"},
      {"", "", "[qr.test] on: 0 test requests (QR_TEST_ACTIONS)\n"},
      {"teleport 1 2@100", "teleport X Y Z [NAME]: 'teleport 1 2'", ""},
      {"a@b@12", "unknown test request (teleport, message, counter, hitpoints): 'a@b'", ""},
      {"hitpoints 1@5;teleport 1 2 3", "QR_TEST_ACTIONS: 'teleport 1 2 3' has no @BOUNDARY", ""},
      {"hitpoints 1@5;@9", "an empty test request: ''", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    // The rows share one clock and hooks pile up, so the count is compared with the one taken just
    // before this row.
    const size_t hooks = clock_.hooks().size();
    std::string error;
    const std::string printed = Printed([&] { error = Install(c.spec); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(printed, c.line);
    // An empty list is a success too and adds its hook, with 0 requests.
    EXPECT_EQ(clock_.hooks().size(), hooks + (*c.error ? 0 : 1));
    if (!*c.error) {
      EXPECT_EQ(clock_.hooks().back().name, "test requests");
    }
  }
}

// The list is worked strictly from the front: a request that is not yet due holds back those
// behind it, even when their own boundary has passed. State 12 counts as playing; in states 7 and
// 15 due requests stay in the list.
TEST_F(TestRequests, RequestsAreAskedInOrderOnceDueAndPlaying) {
  // The last boundary text reads up to its first other character ("7x" is 7).
  ASSERT_EQ(Printed([&] { Install("teleport 1 2 3@100;hitpoints 5@120;hitpoints 6@110;counter 1 2@ 7x"); }),
            "[qr.test] on: 4 test requests (QR_TEST_ACTIONS)\n");
  std::string printed;
  AskAt(99, 12);
  EXPECT_EQ(Next(&printed), 0u);
  EXPECT_EQ(printed, "");
  AskAt(100, 7);   // due, but not playing
  AskAt(104, 15);  // paused
  EXPECT_EQ(Next(&printed), 0u);
  AskAt(105, 12);  // made up at the next playing boundary
  ASSERT_EQ(Next(&printed), 1u);
  // The log shows boundary 105, where the request was asked, not the 100 it was due at.
  EXPECT_EQ(printed, "[qr.test] b 105: teleport 1.0000 2.0000 3.0000\n");
  EXPECT_EQ(Word(0), 1u);
  EXPECT_EQ(Word(1), 0u);  // the player
  EXPECT_EQ(Word(2), 0u);
  // Coordinates are compared as raw bits because the record is read back as 32-bit words.
  EXPECT_EQ(Word(5), std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(Word(6), std::bit_cast<uint32_t>(2.0f));
  EXPECT_EQ(Word(7), std::bit_cast<uint32_t>(3.0f));
  EXPECT_EQ(Next(&printed), 0u);
  // hitpoints 6@110 waits for hitpoints 5@120 before it; both come at 120, one per call.
  AskAt(115, 12);
  // Boundary 115 is past 110, but the request for 120 stands in front, so nothing is handed out
  // yet.
  EXPECT_EQ(Next(&printed), 0u);
  AskAt(120, 12);
  ASSERT_EQ(Next(&printed), 1u);
  EXPECT_EQ(printed, "[qr.test] b 120: hitpoints 5\n");
  EXPECT_EQ(Word(0), 5u);
  EXPECT_EQ(Word(4), 5u);
  ASSERT_EQ(Next(&printed), 1u);
  EXPECT_EQ(printed, "[qr.test] b 120: hitpoints 6\n");
  EXPECT_EQ(Word(4), 6u);
  // counter 1 2@7 came after them in the list.
  ASSERT_EQ(Next(&printed), 1u);
  EXPECT_EQ(printed, "[qr.test] b 120: counter 1 2\n");
  EXPECT_EQ(Word(0), 3u);
  EXPECT_EQ(Word(3), 1u);
  EXPECT_EQ(Word(4), 2u);
  // Each is asked once.
  AskAt(200, 12);
  EXPECT_EQ(Next(&printed), 0u);
}

// Without a game controller the state cannot be read, and the hook treats that as not playing. The
// request due at 0 is kept and asked at boundary 6, once a playing state exists.
TEST_F(TestRequests, NoGameStateAsksNothing) {
  Printed([&] { Install("hitpoints 1@0"); });
  clock_.hooks().back().fn(5);  // no game controller in guest memory
  std::string printed;
  EXPECT_EQ(Next(&printed), 0u);
  AskAt(6, 12);
  EXPECT_EQ(Next(&printed), 1u);
}

// Names are looked up when a request is served, not when it is asked. A name that matches nothing
// costs its request, and the same call goes on to the next one in the queue.
TEST_F(TestRequests, NamesResolveThroughTheFinder) {
  BuildObjects();
  SetFinder(cutscenes::FindInstance);
  Request r;
  for (const char* text : {"message ghost 7", "counter 2 9 crate", "message player 87 ghost",
                           "message door 87 crate", "hitpoints 3 crate"}) {
    ASSERT_TRUE(Parse(text, &r, nullptr));
    // Puts the request straight into the queue, past the hook and its due check; 40 is the
    // boundary the log lines will show.
    Ask(r, 40);
  }
  std::string printed;
  // The unknown target and the unknown sender are dropped within the one call.
  ASSERT_EQ(Next(&printed), 1u);
  EXPECT_EQ(printed, "[qr.test] b 40: message ghost 7\n"
                     "[qr.test]   no loaded instance of ghost: not done\n"
                     "[qr.test] b 40: counter 2 9 crate\n"
                     "[qr.test]   instance 0x" + Hex(crate_) + "\n");
  EXPECT_EQ(Word(0), 4u);
  EXPECT_EQ(Word(1), crate_);
  EXPECT_EQ(Word(3), 2u);
  EXPECT_EQ(Word(4), 9u);
  // The player as target needs no lookup, but the sender ghost does, so this message is dropped as
  // well and the one to the door is served.
  ASSERT_EQ(Next(&printed), 1u);
  EXPECT_EQ(printed, "[qr.test] b 40: message player 87 ghost\n"
                     "[qr.test]   no loaded instance of ghost: not done\n"
                     "[qr.test] b 40: message door 87 crate\n"
                     "[qr.test]   instance 0x" + Hex(door_) + " from 0x" + Hex(crate_) + "\n");
  EXPECT_EQ(Word(0), 2u);
  EXPECT_EQ(Word(1), door_);
  EXPECT_EQ(Word(2), crate_);
  EXPECT_EQ(Word(4), 87u);
  // Without a finder no name resolves.
  SetFinder(nullptr);
  // This request was queued while the finder was still set. It fails now because the lookup
  // happens in this call, and 0 is the answer since the queue is then empty.
  EXPECT_EQ(Next(&printed), 0u);
  EXPECT_EQ(printed, "[qr.test] b 40: hitpoints 3 crate\n[qr.test]   no loaded instance of crate: not done\n");
}

// A request is taken off the queue and logged before its record address is checked, so a bad
// address loses it instead of leaving it for a second try.
TEST_F(TestRequests, ARecordPastGuestMemoryDropsTheRequest) {
  Request r;
  ASSERT_TRUE(Parse("hitpoints 1", &r, nullptr));
  Ask(r, 3);
  r.value = 2;
  Ask(r, 4);
  std::string printed;
  // The highest address at which a whole record still fits; one byte further and its end lies
  // outside guest memory.
  const uint32_t last = uint32_t(MainMemory::kSize - kRecordBytes);
  EXPECT_EQ(Next(&printed, last + 1), 0u);
  EXPECT_EQ(printed, "[qr.test] b 3: hitpoints 1\n");
  // The record spans at least the 32 bytes of words 0 to 7, so a 32-bit sum would come out near
  // 0x10 and look in range. The bounds check must not wrap like that.
  EXPECT_EQ(Next(&printed, 0xFFFFFFF0u), 0u);  // wraps past 2^32
  // Both requests are gone, so even a good address gets nothing.
  EXPECT_EQ(Next(&printed), 0u);
  // A record that ends at the end of guest memory is written.
  Ask(r, 5);
  ASSERT_EQ(Next(&printed, last), 1u);
  // Byte 16 is word 4, the value, which was set to 2 above.
  EXPECT_EQ(image().ReadU32(last + 16), 2u);
}

}  // namespace
}  // namespace qr::test_requests
