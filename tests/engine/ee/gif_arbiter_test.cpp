/*
 * Queues small fog packets in a GifArbiter and reads back, from the calls recorded by the sink, in
 * which order they were fed to the parser. In the first fixture nothing is fed until the test
 * calls drain() itself, so it can look at the pending counts in between. The second fixture adds a
 * GifDrainThread that drains the same arbiter, so its tests wait for a condition or stop the
 * thread before they read results. Markers, boundaries, ordered callbacks and direct packets share
 * the one queue, and most tests check that each takes effect at its place in it.
 */
#include "engine/ee/gif_arbiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ee/gif_drain_thread.h"
#include "engine/ee/gif_parser.h"
#include "tests/engine/ee/gif_test_kit.h"

namespace orvo::ee {
namespace {

using testkit::PacketWriter;
using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

// A whole packet whose one data quadword sets the fog to `id`, so the sink shows the order.
std::vector<uint8_t> FogPacket(uint8_t id) {
  // The fog value sits at bit 36 of the high half of the data quadword. Tag and data make 32
  // bytes, the unit behind the byte counts below: three packets pending are 96.
  PacketWriter w;
  w.Tag({.nloop = 1, .eop = true, .regs = {kGifFog}}).Qw(0, uint64_t(id) << 36);
  return w.bytes;
}

class RecordingHook : public GifBoundaryHook {
 public:
  void OnBoundary(uint32_t id, uint64_t argument) override { seen.emplace_back(id, argument); }
  std::vector<std::pair<uint32_t, uint64_t>> seen;
};

// Stands in for the worker that fills a marker. Tests flip the fields between submissions to
// choose whether a packet is captured into `marker` or queued behind it.
class FakeOwner : public GifMarkerOwner {
 public:
  bool WorkerRunning() override { return running; }
  bool Capturing() override { return capturing; }
  std::shared_ptr<GifMtvuMarker> CurrentMarker() override { return marker; }
  bool running = true;
  bool capturing = false;
  std::shared_ptr<GifMtvuMarker> marker;
};

// Polls every 100 microseconds, testing the condition before the clock. A condition that never
// comes true returns false after `limit`, so a stuck thread fails the test instead of hanging it.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

class GifArbiterTest : public ::testing::Test {
 protected:
  // Keeps the fog calls and the PATH3 notice and drops the tag and end-of-packet calls, so the
  // expected lists show order alone.
  Calls Fogs() const {
    Calls out;
    for (const std::string& c : sink.calls) {
      if (c.rfind("SetFog", 0) == 0 || c == "Path3Finished") out.push_back(c);
    }
    return out;
  }
  // The buffer dies when this returns, while most tests drain later, so they depend on submit()
  // not holding on to the pointer.
  void SubmitFog(GifPath path, uint8_t id) {
    std::vector<uint8_t> p = FogPacket(id);
    arbiter.submit(path, p.data(), p.size(), false);
  }

  // Declaration order matters: the parser is built on the sink and regs, and the arbiter on the
  // parser and hook, so each must be constructed before and destroyed after its user.
  testkit::RecordingGsSink sink;
  GifRegs regs;
  GifParser parser{sink, regs};
  RecordingHook hook;
  GifArbiter arbiter{parser, &hook};
};

TEST_F(GifArbiterTest, WithoutDrainThreadFeedsInSubmissionOrder) {
  SubmitFog(kGifPath3, 1);
  SubmitFog(kGifPath1, 2);
  arbiter.submitOwned(kGifPath2, FogPacket(3), true);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(arbiter.PendingBytes(), 96u);
  EXPECT_TRUE(arbiter.hasPending());
  arbiter.drain();
  // The PATH3 packet went in first, yet its finish notice comes after the packets of the other
  // paths that were drained with it.
  EXPECT_EQ(Fogs(), (Calls{"SetFog 1", "SetFog 2", "SetFog 3", "Path3Finished"}));
  EXPECT_EQ(arbiter.PendingBytes(), 0u);
  EXPECT_EQ(arbiter.DrainedPackets(), 3u);
  EXPECT_FALSE(arbiter.hasPending());
}

// The limit is one quadword. Fifteen bytes or a null pointer leave no trace in the queue or at the
// observer, whichever submit call is used.
TEST_F(GifArbiterTest, ShortPacketsAreIgnoredUnseen) {
  int observed = 0;
  arbiter.SetSubmitObserver([](void* user, GifPath, const uint8_t*, size_t) { ++*(int*)user; },
                            &observed);
  std::vector<uint8_t> p = FogPacket(1);
  arbiter.submit(kGifPath3, p.data(), 15, false);
  arbiter.submit(kGifPath3, nullptr, 32, false);
  arbiter.submitOwned(kGifPath1, std::vector<uint8_t>(15), false);
  arbiter.submitDirectOwned(std::vector<uint8_t>(15), [](bool) {});
  EXPECT_EQ(observed, 0);
  EXPECT_EQ(arbiter.PendingBytes(), 0u);
  EXPECT_FALSE(arbiter.hasPending());
  // Sixteen bytes are just the tag without its data, and that is enough to be accepted: the size
  // is checked, not whether the packet is complete.
  arbiter.submit(kGifPath3, p.data(), 16, false);
  EXPECT_EQ(observed, 1);
}

TEST_F(GifArbiterTest, DrainObserverSeesThePathFlags) {
  std::vector<GifArbiterPacket> seen;
  arbiter.SetDrainObserver(
      [](void* user, const GifArbiterPacket& p) {
        // Only the path and the two flags are kept for the checks; the remaining fields are filled
        // with empty values, so no payload outlives the drain.
        static_cast<std::vector<GifArbiterPacket>*>(user)->push_back(
            GifArbiterPacket{p.path, p.path2_flag, p.path3_image, {}, {}, {}, 0, 0});
      },
      &seen);
  PacketWriter image;
  // One IMAGE quadword, sent below on PATH3 and on PATH2 with the same bytes, so that only the
  // path can make path3_image differ.
  image.Tag({.nloop = 1, .flg = kGifImage}).Marked(0, 1);
  arbiter.submitOwned(kGifPath2, FogPacket(1), true);
  arbiter.submitOwned(kGifPath1, FogPacket(1), true);  // the flag belongs to PATH2 only
  arbiter.submitOwned(kGifPath3, std::vector<uint8_t>(image.bytes), false);
  arbiter.submitOwned(kGifPath2, std::vector<uint8_t>(image.bytes), false);  // PATH3 only
  arbiter.drain();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].path2_flag);
  EXPECT_FALSE(seen[1].path2_flag);
  EXPECT_TRUE(seen[2].path3_image);
  EXPECT_FALSE(seen[3].path3_image);
}

// A marker reserves a place in the queue before its contents are known. What is captured into it
// is fed at that place, even if it was submitted after packets queued behind the marker.
TEST_F(GifArbiterTest, MarkerHoldsBackWhatFollowsUntilSealed) {
  FakeOwner owner;
  arbiter.SetMarkerOwner(&owner);
  std::shared_ptr<GifMtvuMarker> marker = arbiter.openMarker();
  SubmitFog(kGifPath3, 1);  // the worker runs but does not capture: behind the marker
  owner.capturing = true;
  owner.marker = marker;
  arbiter.submitOwned(kGifPath1, FogPacket(2), false);  // into the marker
  ASSERT_EQ(marker->packets.size(), 1u);
  owner.capturing = false;
  arbiter.drain();
  EXPECT_TRUE(Fogs().empty());
  EXPECT_TRUE(arbiter.hasPending());
  // The two slots are the marker and the PATH3 packet. The captured packet lives inside the marker
  // and takes no slot of its own.
  EXPECT_EQ(arbiter.PendingSlots(), 2u);
  arbiter.sealMarker(marker);
  EXPECT_TRUE(arbiter.hasSealedReady());
  arbiter.drain();
  // Fog 2 was submitted last but comes out first, because its marker was opened before fog 1 was
  // queued.
  EXPECT_EQ(Fogs(), (Calls{"SetFog 2", "SetFog 1", "Path3Finished"}));
  EXPECT_FALSE(arbiter.hasSealedReady());
  EXPECT_EQ(arbiter.PendingSlots(), 0u);
  EXPECT_EQ(arbiter.PendingBytes(), 0u);
}

TEST_F(GifArbiterTest, QueuedSlotsKeepLaterSubmissionsBehindThem) {
  std::shared_ptr<GifMtvuMarker> marker = arbiter.openMarker();
  SubmitFog(kGifPath1, 1);  // no owner, but a slot is queued: the inbox keeps the order
  arbiter.drain();
  EXPECT_TRUE(Fogs().empty());
  arbiter.sealMarker(marker);
  // If the second call were counted, one drain would not bring the sealed count back to zero and
  // hasSealedReady() would still be true at the end.
  arbiter.sealMarker(marker);  // a second seal changes nothing
  arbiter.drain();
  EXPECT_EQ(Fogs(), (Calls{"SetFog 1"}));
  EXPECT_FALSE(arbiter.hasSealedReady());
}

// Boundaries are queued like packets and reach the hook during drain(). An id of 0 arrives as 1,
// while a nonzero id such as 5 arrives unchanged, and the argument passes through in both cases.
TEST_F(GifArbiterTest, BoundariesReachTheHookInOrder) {
  SubmitFog(kGifPath1, 1);
  arbiter.openBoundary(0, 7);
  arbiter.openBoundary(5, 9);
  arbiter.drain();
  EXPECT_EQ(hook.seen, (std::vector<std::pair<uint32_t, uint64_t>>{{1, 7}, {5, 9}}));
  GifBoundaryStats stats = arbiter.boundary_stats();
  EXPECT_EQ(stats.opened, 2u);
  EXPECT_EQ(stats.dispatched, 2u);
  // Submitting fog 1 does not count as a feed here; only noteFeedForBoundary() does, as the next
  // test shows.
  EXPECT_EQ(stats.empty, 2u);  // nothing noted as fed before either
  EXPECT_FALSE(arbiter.dispatchBoundaryInline(GifArbiterPacket{}));
}

// One note covers one boundary: the first uses it up and the second counts as empty. The count is
// already right before any drain.
TEST_F(GifArbiterTest, EmptyBoundariesCountWhatWasNotFedBetween) {
  arbiter.noteFeedForBoundary();
  arbiter.openBoundary(1, 0);
  arbiter.openBoundary(2, 0);
  EXPECT_EQ(arbiter.boundary_stats().empty, 1u);
}

// A direct packet carries data for a tag that is already open. The callback hears whether the
// parser was idle: true means the bytes were dropped, since with no open tag they would be read as
// a new one.
TEST_F(GifArbiterTest, DirectPacketsSkipAnIdleParser) {
  std::vector<bool> told;
  arbiter.submitDirectOwned(FogPacket(1), [&told](bool idle) { told.push_back(idle); });
  arbiter.drain();
  EXPECT_EQ(told, (std::vector<bool>{true}));
  EXPECT_TRUE(sink.calls.empty());

  // A tag left open: the direct packet's bytes are its data.
  PacketWriter open, data;
  // NLOOP 2 with one descriptor asks for two quadwords and gets one, so the tag stays open after
  // the drain and the direct packet supplies fog 4.
  open.Tag({.nloop = 2, .regs = {kGifFog}}).Qw(0, 3ull << 36);
  data.Qw(0, 4ull << 36);
  arbiter.submitOwned(kGifPath2, std::move(open.bytes), false);
  arbiter.drain();
  arbiter.submitDirectOwned(std::move(data.bytes), [&told](bool idle) { told.push_back(idle); });
  arbiter.drain();
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  EXPECT_EQ(Fogs(), (Calls{"SetFog 3", "SetFog 4"}));
}

// The callback runs inside drain() and its own submission is picked up before that call returns.
// DrainedPackets() is 2, the callback and the fog packet, so the null callback adds nothing.
TEST_F(GifArbiterTest, OrderedCallbacksRunInPlaceAndMaySubmit) {
  std::vector<int> order;
  arbiter.submitOrdered([&] {
    order.push_back(1);
    SubmitFog(kGifPath1, 9);  // fed in the same pass
  });
  arbiter.submitOrdered(nullptr);
  arbiter.drain();
  EXPECT_EQ(order, (std::vector<int>{1}));
  EXPECT_EQ(Fogs(), (Calls{"SetFog 9"}));
  EXPECT_EQ(arbiter.DrainedPackets(), 2u);
}

// Checks both size limits and the count limit: 70000 bytes of capacity is too large to keep, 1000
// too small, 65536 still fits, and of five buffers with room for 8192 bytes four stay.
TEST_F(GifArbiterTest, BufferPoolKeepsFourMidSizedBuffers) {
  std::vector<uint8_t> big = FogPacket(1);
  big.reserve(70000);
  arbiter.submitOwned(kGifPath1, std::move(big), false);
  arbiter.drain();
  EXPECT_EQ(arbiter.PoolSize(), 0u);
  for (int i = 0; i < 5; ++i) {
    std::vector<uint8_t> p = FogPacket(uint8_t(i));
    p.reserve(8192);
    arbiter.submitOwned(kGifPath1, std::move(p), false);
  }
  arbiter.drain();
  EXPECT_EQ(arbiter.PoolSize(), 4u);
  std::vector<uint8_t> again = arbiter.acquireBuffer();
  EXPECT_TRUE(again.empty());
  EXPECT_GE(again.capacity(), 8192u);
  EXPECT_EQ(arbiter.PoolSize(), 3u);
  std::vector<uint8_t> small;
  small.reserve(1000);
  arbiter.recycleBuffer(std::move(small));
  EXPECT_EQ(arbiter.PoolSize(), 3u);
  std::vector<uint8_t> edge;
  edge.reserve(65536);
  // reserve() may allocate more than asked, which would put the buffer over the limit, so the edge
  // is checked only when the capacity is exact.
  if (edge.capacity() == 65536) {
    arbiter.recycleBuffer(std::move(edge));
    EXPECT_EQ(arbiter.PoolSize(), 4u);
  }
  while (arbiter.PoolSize() > 0) arbiter.acquireBuffer();
  // An empty pool is no error: the caller gets a fresh empty vector.
  EXPECT_TRUE(arbiter.acquireBuffer().empty());
}

// Covers the three places a packet can wait when clear() comes: ready to feed, behind an open
// marker, and captured inside a sealed one.
TEST_F(GifArbiterTest, ClearDropsQueuedPacketsAndDiscardsOpenMarkers) {
  FakeOwner owner;
  owner.running = false;
  arbiter.SetMarkerOwner(&owner);
  SubmitFog(kGifPath1, 1);  // ready
  std::shared_ptr<GifMtvuMarker> open = arbiter.openMarker();
  SubmitFog(kGifPath1, 2);  // behind the marker
  std::shared_ptr<GifMtvuMarker> sealed = arbiter.openMarker();
  owner.running = true;
  owner.capturing = true;
  owner.marker = sealed;
  arbiter.submitOwned(kGifPath1, FogPacket(3), false);
  owner.running = false;
  arbiter.sealMarker(sealed);
  // 32 bytes each for the ready packet, the one behind the marker and the captured one.
  EXPECT_EQ(arbiter.PendingBytes(), 96u);
  arbiter.clear();
  EXPECT_EQ(arbiter.PendingSlots(), 0u);
  EXPECT_EQ(arbiter.PendingBytes(), 0u);
  EXPECT_TRUE(open->discarded);
  EXPECT_TRUE(sealed->discarded);
  EXPECT_FALSE(arbiter.hasSealedReady());
  EXPECT_FALSE(arbiter.hasPending());

  // The owner keeps capturing into the discarded marker until it seals it; nothing is fed.
  owner.running = true;
  owner.marker = open;
  arbiter.submitOwned(kGifPath1, FogPacket(4), false);
  EXPECT_EQ(open->packets.size(), 1u);
  // Capture into a discarded marker is still counted, so sealing has to take these 32 bytes off
  // again. Without that the arbiter would report pending bytes for good.
  EXPECT_EQ(arbiter.PendingBytes(), 32u);
  arbiter.sealMarker(open);
  EXPECT_EQ(arbiter.PendingBytes(), 0u);
  owner.running = false;
  arbiter.drain();
  EXPECT_TRUE(Fogs().empty());
}

TEST_F(GifArbiterTest, ClearBalancesTheCounts) {
  FakeOwner owner;
  arbiter.SetMarkerOwner(&owner);
  std::shared_ptr<GifMtvuMarker> marker = arbiter.openMarker();
  owner.capturing = true;
  owner.marker = marker;
  arbiter.submitOwned(kGifPath1, FogPacket(1), false);
  arbiter.sealMarker(marker);
  owner.running = false;
  SubmitFog(kGifPath1, 2);
  // 32 bytes captured in the sealed marker plus 32 queued after it; clear() must subtract both
  // kinds exactly once to land on zero.
  EXPECT_EQ(arbiter.PendingBytes(), 64u);
  arbiter.clear();
  EXPECT_EQ(arbiter.PendingBytes(), 0u);
  EXPECT_EQ(arbiter.PendingSlots(), 0u);
  arbiter.drain();
  EXPECT_TRUE(Fogs().empty());
}

// Stops the thread before any fixture member goes away. TearDown() also runs after a failed
// ASSERT, and calling Stop() a second time, after a test has done so itself, has to be harmless.
class GifDrainThreadTest : public GifArbiterTest {
 protected:
  void TearDown() override { drain.Stop(); }
  GifDrainThread drain{arbiter};
};

TEST_F(GifDrainThreadTest, DrainsSubmissionsFromOtherThreads) {
  struct Start {
    GifArbiter* arbiter;
    // -1 means the start callback has not run, which keeps that case apart from a callback that
    // ran on the wrong thread and stored 0.
    std::atomic<int> on_drain{-1};
  } start{&arbiter};
  drain.Start([](void* p) {
    auto* s = static_cast<Start*>(p);
    s->on_drain = s->arbiter->OnDrainThread() ? 1 : 0;
  }, &start);
  ASSERT_TRUE(drain.Running());
  EXPECT_TRUE(arbiter.DrainThreadRunning());
  EXPECT_FALSE(arbiter.OnDrainThread());
  for (uint8_t id = 1; id <= 5; ++id) SubmitFog(kGifPath1, id);
  // The sink is filled by the drain thread, so the wait has to come before Fogs() reads it here.
  ASSERT_TRUE(WaitFor([&] { return arbiter.DrainedPackets() == 5; }));
  EXPECT_EQ(start.on_drain.load(), 1);
  EXPECT_EQ(Fogs(), (Calls{"SetFog 1", "SetFog 2", "SetFog 3", "SetFog 4", "SetFog 5"}));
  EXPECT_TRUE(WaitFor([&] { return !arbiter.hasPending(); }));
  drain.Stop();
  EXPECT_FALSE(drain.Running());
  EXPECT_FALSE(arbiter.DrainThreadRunning());
}

// Stop() makes one last pass before the thread ends. That pass shows as generation 1 on a thread
// that was never notified, and in the second half it feeds packets that may not have been drained
// yet.
TEST_F(GifDrainThreadTest, StopRunsOneFinalPass) {
  drain.Start(nullptr, nullptr);
  EXPECT_EQ(drain.PassGeneration(), 0u);  // nothing notified it yet
  drain.Stop();
  EXPECT_EQ(drain.PassGeneration(), 1u);
  EXPECT_FALSE(drain.Running());

  drain.Start(nullptr, nullptr);
  for (uint8_t id = 1; id <= 3; ++id) SubmitFog(kGifPath1, id);
  drain.Stop();  // everything submitted before the stop is fed
  EXPECT_EQ(Fogs(), (Calls{"SetFog 1", "SetFog 2", "SetFog 3"}));
  EXPECT_EQ(arbiter.PendingSlots(), 0u);
}

// A pass already under way may have gone by a packet's place in the queue, so the fence waits for
// two. On the drain thread itself that wait could never end, as the passes are made by that same
// thread.
TEST_F(GifDrainThreadTest, DrainFenceWaitsForTwoPassesOffTheThread) {
  drain.Start(nullptr, nullptr);
  std::atomic<bool> fenced_inline{false};
  arbiter.submitOrdered([&] {
    arbiter.DrainFence();  // on the drain thread: returns at once
    fenced_inline = true;
  });
  ASSERT_TRUE(WaitFor([&] { return fenced_inline.load(); }));

  uint64_t before = drain.PassGeneration();
  // Runs the fence on its own thread to put a time limit on it. The future's destructor would
  // block on a stuck fence, hence the Stop() and wait() before the assertion can leave the test.
  auto fence = std::async(std::launch::async, [&] { arbiter.DrainFence(); });
  bool done = fence.wait_for(10s) == std::future_status::ready;
  if (!done) drain.Stop();  // ends the fence
  fence.wait();
  ASSERT_TRUE(done);
  EXPECT_GE(drain.PassGeneration(), before + 2);
}

// The value is the pass generation plus one when nothing is pending, and 0 when something is. With
// no pass made yet it is 0 + 1 = 1, so idle can be told from busy from the beginning.
TEST_F(GifDrainThreadTest, IdleGenerationTellsIdlePoints) {
  EXPECT_EQ(drain.DrainIdleGeneration(), 1u);
  drain.Start(nullptr, nullptr);
  ASSERT_TRUE(WaitFor([&] { return drain.DrainIdleGeneration() != 0; }));
  EXPECT_EQ(drain.DrainIdleGeneration(), drain.PassGeneration() + 1);
  std::shared_ptr<GifMtvuMarker> marker = arbiter.openMarker();
  // An open marker is work that no pass can finish, so the value stays 0 until the marker is
  // sealed, however many passes run.
  EXPECT_EQ(drain.DrainIdleGeneration(), 0u);
  EXPECT_TRUE(arbiter.hasPending());
  arbiter.sealMarker(marker);
  ASSERT_TRUE(WaitFor([&] { return drain.DrainIdleGeneration() != 0; }));
  EXPECT_FALSE(arbiter.hasPending());
}

TEST_F(GifArbiterTest, DrainThreadThatCannotStartLeavesDrainsOnTheCaller) {
  // No system gives a thread a stack this large.
  GifDrainThread drain(arbiter, size_t(1) << 60);
  testing::internal::CaptureStderr();
  drain.Start(nullptr, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(drain.Running());
  EXPECT_FALSE(arbiter.DrainThreadRunning());
  EXPECT_NE(err.find("drain thread not started"), std::string::npos) << err;
  // One newline means the failure is reported in a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  // A failed start must not leave the arbiter believing in a thread, or this packet would wait for
  // a drain that never comes.
  SubmitFog(kGifPath1, 1);
  arbiter.drain();
  EXPECT_EQ(Fogs(), (Calls{"SetFog 1"}));
  drain.Stop();  // nothing to stop
}

}  // namespace
}  // namespace orvo::ee
