/*
 * Tests the save-state layer from both ends: how bytes are packed into section payloads, and how
 * owners, requests and checkpoint handlers are kept and called. Owners register a tag with capture
 * and restore callbacks; Capture turns them into blobs and Restore hands the blobs back.
 * Separately, save and load requests wait until a checkpoint handler serves them. Registrations,
 * requests and handlers are process-wide, so the fixture resets them around each test.
 */
#include "hle/savestate/savestate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ss = qr::savestate;
using orvo::savestate::Blob;
using ss::MakeTag;
using ss::PayloadReader;

// Callbacks registered by the tests capture test locals by reference. The reset in TearDown drops
// them so that no later test can call one whose locals are gone.
class QrSavestate : public ::testing::Test {
 protected:
  void SetUp() override { ss::testing::Reset(); }
  void TearDown() override { ss::testing::Reset(); }
};

// The count is written as given and need not match the bytes, which lets a test claim 9 bytes and
// supply 5.
std::vector<uint8_t> Counted(uint32_t count, const std::string& bytes) {
  std::vector<uint8_t> p;
  orvo::savestate::PutU32(p, count);
  p.insert(p.end(), bytes.begin(), bytes.end());
  return p;
}

TEST_F(QrSavestate, CountedStringsAndVectorsRoundTrip) {
  std::vector<uint8_t> p;
  ss::PutString(p, "disc.iso");
  ss::PutString(p, "");
  ss::PutVector(p, {1, 2, 3});
  // Each item is a 4-byte count followed by its bytes: 4 + 8 for the name, 4 for the empty string,
  // 4 + 3 for the vector, 23 in all.
  EXPECT_EQ(p.size(), 4u + 8 + 4 + 4 + 3);
  EXPECT_EQ(p[0], 8u);  // little-endian count, no terminator after the text
  PayloadReader r(p.data(), p.size());
  // b starts non-empty so that reading a zero count must clear it, not merely succeed.
  std::string a, b = "stale";
  std::vector<uint8_t> v;
  ASSERT_TRUE(ss::GetString(r, a, 4096));
  ASSERT_TRUE(ss::GetString(r, b, 4096));
  ASSERT_TRUE(ss::GetVector(r, v, 16));
  EXPECT_EQ(a, "disc.iso");
  EXPECT_EQ(b, "");
  EXPECT_EQ(v, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(QrSavestate, CountedReadsRefuseShortOrOversizedData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    size_t max;
    bool ok;
    size_t pos_after;  // where the reader stands afterwards
  };
  // A good read of 5 bytes ends at 4 + 5 = 9. A refused count has already been consumed, so the
  // reader stands at 4; only when the count itself is incomplete does it stay at 0. The huge count
  // runs with no useful maximum, so the bytes left are the sole limit, and 4 + 0xFFFFFFFF would
  // wrap to 3 in 32-bit arithmetic.
  const std::vector<Case> cases = {
      {"count equal to the maximum", Counted(5, "hello"), 5, true, 9},
      {"count one above the maximum", Counted(6, "hello!"), 5, false, 4},
      {"count above the bytes left", Counted(9, "hello"), 100, false, 4},
      {"count of a huge size", Counted(0xFFFFFFFFu, "x"), SIZE_MAX, false, 4},
      {"fewer than 4 bytes", {7, 0, 0}, 100, false, 0},
      {"empty payload", {}, 100, false, 0},
      {"zero count", Counted(0, ""), 0, true, 4},
  };
  for (const Case& c : cases) {
    for (bool as_vector : {false, true}) {
      PayloadReader r(c.payload.data(), c.payload.size());
      std::string s = "kept";
      std::vector<uint8_t> v = {9};
      const bool ok = as_vector ? ss::GetVector(r, v, c.max) : ss::GetString(r, s, c.max);
      EXPECT_EQ(ok, c.ok) << c.what << (as_vector ? " (vector)" : " (string)");
      EXPECT_EQ(r.pos, c.pos_after) << c.what;
      if (!ok) {  // a refused read leaves the output as it was
        EXPECT_EQ(s, "kept") << c.what;
        EXPECT_EQ(v, std::vector<uint8_t>{9}) << c.what;
      }
    }
  }
}

TEST_F(QrSavestate, PayloadReaderNeverReadsPastTheEnd) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  PayloadReader r(data, sizeof data);
  uint8_t out[8] = {};
  EXPECT_TRUE(r.Skip(2));
  // Four bytes are left, so a request for 5 fails whole: the position stays and out receives no
  // partial copy.
  EXPECT_FALSE(r.GetBytes(out, 5));
  EXPECT_EQ(r.pos, 2u);
  EXPECT_EQ(out[0], 0u);
  EXPECT_FALSE(r.Skip(5));
  EXPECT_EQ(r.pos, 2u);
  uint32_t w = 0;
  ASSERT_TRUE(r.GetU32(w));
  // Bytes 3, 4, 5, 6 read little-endian, which also uses up the data for the checks below.
  EXPECT_EQ(w, 0x06050403u);
  uint64_t q = 0;
  EXPECT_FALSE(r.GetU64(q));
  // A bounds check on the sum would be fooled here, since 6 + SIZE_MAX wraps to 5; the length has
  // to be compared with the bytes left.
  EXPECT_FALSE(r.Skip(SIZE_MAX));
  EXPECT_TRUE(r.AtEnd());
}

// A second registration of a tag is ignored as a whole. Name, required flag, capture and restore
// all stay with the first, so a section can't be written by one owner and read by another.
TEST_F(QrSavestate, FirstOwnerOfATagKeepsIt) {
  std::string restored_by;
  ss::Register(MakeTag("QRSY"), "qr::Services", true,
               [](std::vector<uint8_t>& p) { p.push_back(1); },
               [&](const Blob&, std::string&) {
                 restored_by = "first";
                 return true;
               });
  ss::Register(MakeTag("QRSY"), "other", false,
               [](std::vector<uint8_t>& p) { p.push_back(2); },
               [&](const Blob&, std::string&) {
                 restored_by = "second";
                 return true;
               });
  ASSERT_EQ(ss::Registry().specs().size(), 1u);
  const auto& spec = ss::Registry().specs()[0];
  EXPECT_STREQ(spec.name, "qr::Services");
  EXPECT_TRUE(spec.required);
  EXPECT_EQ(spec.version, 1u);
  std::vector<Blob> blobs = ss::Registry().Capture();
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].payload, std::vector<uint8_t>{1});
  EXPECT_EQ(blobs[0].flags, 1u);
  std::string error;
  ASSERT_TRUE(ss::Registry().Restore(blobs, &error)) << error;
  EXPECT_EQ(restored_by, "first");
}

// Restore runs the owners' checks over the whole state before it calls a restore callback. The
// clock section is valid and comes first, yet it must not be applied when the later head section
// is refused, or the program would be left half restored.
TEST_F(QrSavestate, AnOwnersCheckRefusesTheLoadBeforeAnySectionIsApplied) {
  int clock = 5, head_restores = 0;
  ss::Register(MakeTag("QRCK"), "qr::Clock", false,
               [&](std::vector<uint8_t>& p) { orvo::savestate::PutU32(p, uint32_t(clock)); },
               [&](const Blob& b, std::string& error) {
                 PayloadReader r(b);
                 uint32_t v = 0;
                 // The comma expression sets the message and then returns false.
                 if (!r.GetU32(v)) return error = "truncated", false;
                 clock = int(v);
                 return true;
               });
  ss::Register(
      MakeTag("QRHD"), "runner/head", true, [](std::vector<uint8_t>& p) { p.push_back(1); },
      [&](const Blob&, std::string&) { return ++head_restores, true; },
      [](const Blob& b, std::string& error) {
        if (b.payload != std::vector<uint8_t>{1}) return error = "another build", false;
        return true;
      });
  std::vector<Blob> state = ss::Registry().Capture();
  // Blobs follow registration order, so state[1] is the head section. The clock moves from the
  // captured 5 to 9 to make any restore visible.
  clock = 9;
  state[1].payload = {2};
  std::string error;
  EXPECT_FALSE(ss::Registry().Restore(state, &error));
  EXPECT_EQ(error, "section 'QRHD' rejected by runner/head: another build");
  EXPECT_EQ(clock, 9);
  EXPECT_EQ(head_restores, 0);

  state[1].payload = {1};
  ASSERT_TRUE(ss::Registry().Restore(state, &error)) << error;
  EXPECT_EQ(clock, 5);
  EXPECT_EQ(head_restores, 1);
}

// Each kind of request has one slot: a newer path replaces the older, and taking it empties the
// slot. A take that finds nothing returns false and leaves the path alone.
TEST_F(QrSavestate, LaterRequestOfAKindWinsAndTakingClearsIt) {
  std::string path = "untouched";
  EXPECT_FALSE(ss::TakeSaveRequest(path));
  EXPECT_FALSE(ss::TakeLoadRequest(path));
  EXPECT_EQ(path, "untouched");

  ss::RequestSave("slot1.ps2st");
  ss::RequestSave("slot2.ps2st");
  ss::RequestLoad("slot3.ps2st");
  ASSERT_TRUE(ss::TakeSaveRequest(path));
  EXPECT_EQ(path, "slot2.ps2st");
  EXPECT_FALSE(ss::TakeSaveRequest(path));
  ASSERT_TRUE(ss::TakeLoadRequest(path));  // the kinds are kept apart
  EXPECT_EQ(path, "slot3.ps2st");
  EXPECT_FALSE(ss::TakeLoadRequest(path));
}

TEST_F(QrSavestate, CheckpointCallsTheInstalledHandlerOnly) {
  ss::Checkpoint(1);  // nothing installed: nothing happens
  std::vector<std::string> calls;
  ss::SetCheckpointHandler([&](uint64_t b) { calls.push_back("a" + std::to_string(b)); });
  ss::Checkpoint(2);
  ss::SetCheckpointHandler([&](uint64_t b) { calls.push_back("b" + std::to_string(b)); });
  ss::Checkpoint(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b3"}));
}

TEST_F(QrSavestate, CheckpointServesASaveBeforeALoadOfTheSameBoundary) {
  std::vector<std::string> served;
  // A request slot must be emptied before its callback runs. The save of a.ps2st asks for
  // during.ps2st while being served; clearing the slot afterwards would lose that request, and
  // serving it at once would put it into boundary 10.
  ss::SetCheckpointHandler([&](uint64_t b) {
    ss::ServePending(
        [&](const std::string& p) {
          served.push_back("save " + p + " @" + std::to_string(b));
          if (p == "a.ps2st") ss::RequestSave("during.ps2st");  // waits for the next checkpoint
        },
        [&](const std::string& p) { served.push_back("load " + p + " @" + std::to_string(b)); });
  });
  // Requests come from boundary hooks, in any order, before the checkpoint ends the boundary.
  ss::RequestLoad("b.ps2st");
  ss::RequestSave("a.ps2st");
  ss::Checkpoint(10);
  EXPECT_EQ(served, (std::vector<std::string>{"save a.ps2st @10", "load b.ps2st @10"}));
  served.clear();
  ss::Checkpoint(11);
  EXPECT_EQ(served, (std::vector<std::string>{"save during.ps2st @11"}));
  served.clear();
  ss::Checkpoint(12);
  EXPECT_TRUE(served.empty());
}

// The handler overwrites the stored function while that function is still running, so Checkpoint
// must keep the running one alive until it returns. The replacement is first called at the next
// checkpoint.
TEST_F(QrSavestate, AHandlerMayReplaceItselfWhileRunning) {
  int first = 0, second = 0;
  ss::SetCheckpointHandler([&](uint64_t) {
    ++first;
    ss::SetCheckpointHandler([&](uint64_t) { ++second; });
  });
  ss::Checkpoint(1);
  ss::Checkpoint(2);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

// Preparers run in the order they were added and may register sections themselves. Registration
// accepts null callbacks, and the tag can be found afterwards.
TEST_F(QrSavestate, PrepareOwnersMakesEveryRegisteredOwner) {
  std::vector<std::string> made;
  ss::AddOwnerPreparer([&] {
    made.push_back("stream");
    ss::Register(MakeTag("QRST"), "qr::stream::StreamService", false, nullptr, nullptr);
  });
  ss::AddOwnerPreparer([&] { made.push_back("audio"); });
  ss::PrepareOwners();
  EXPECT_EQ(made, (std::vector<std::string>{"stream", "audio"}));
  EXPECT_TRUE(ss::Registry().Has(MakeTag("QRST")));
}

}  // namespace
