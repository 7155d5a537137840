// Stream file reads and the read-ahead cache over the product's stream service, in each way the
// host can land reads (host/loading_host.cpp): on the drive model, on the drive model with the game
// in fixed-step mode (every wait and poll waits on the host first), at once, and on an image made
// by xorriso. Host reads are counted at the service.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/stream_file.h"
#include "game/testkit/qtest.h"
#include "tests/game/loading/loading_test.h"

namespace {

using loading_test::HoldsPattern;

constexpr u32 kCache = 0x10000;

StreamFile* OpenWithCache(u32 cache) {
  InitStreamSystem(9);
  StreamFile* f = OpenStreamFile(TheGameStreamService(), 0x20000, 0, 0);
  if (cache != 0) CreateStreamCache(f, cache);
  StreamOpenFile(f, loading_test::kStreamName);
  return f;
}

u8* Room(u32 bytes) {
  u8* p = static_cast<u8*>(MemoryAllocateAligned(GetHeapManager_(), bytes, 64));
  memset(p, 0, bytes);
  return p;
}

u32 Read(StreamFile* f, u32 offset, u32 size, void* into) {
  u32 length = 0;
  return static_cast<u32>(StreamRead(f, offset, size, into, 1, &length));
}

void SecondSmallReadComesFromTheCache() {
  StreamFile* f = OpenWithCache(kCache);
  u8* into = Room(32);
  QT_EXPECT_EQ(Read(f, 0, 16, into), 1u);
  QT_EXPECT_TRUE(HoldsPattern(into, 0, 16));
  QT_EXPECT_EQ(qt::HostStreamReads(), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read", 0, 3), u64{kCache});  // the whole cache filled
  QT_EXPECT_EQ(f->flags & kStreamCacheValid, kStreamCacheValid);
  QT_EXPECT_EQ(Read(f, 16, 16, into + 16), 1u);
  QT_EXPECT_TRUE(HoldsPattern(into, 0, 32));
  QT_EXPECT_EQ(qt::HostStreamReads(), 1u);
  QT_EXPECT_EQ(Read(f, 4, 8, into), 1u);  // backwards inside the cached bytes: no host read
  QT_EXPECT_TRUE(HoldsPattern(into, 4, 8));
  QT_EXPECT_EQ(qt::HostStreamReads(), 1u);
}

void ReadBeforeTheBaseRefills() {
  StreamFile* f = OpenWithCache(kCache);
  u8* into = Room(16);
  Read(f, 0x8000, 16, into);
  QT_EXPECT_EQ(f->cache_base, 0x8000u);
  QT_EXPECT_EQ(Read(f, 0x100, 16, into), 1u);
  QT_EXPECT_TRUE(HoldsPattern(into, 0x100, 16));
  QT_EXPECT_EQ(f->cache_base, 0x100u);
  QT_EXPECT_EQ(qt::HostStreamReads(), 2u);
}

void ReadOfTheCacheSizeBypassesIt() {
  StreamFile* f = OpenWithCache(kCache);
  u8* into = Room(kCache);
  QT_EXPECT_EQ(Read(f, 0x40, kCache, into), 1u);
  QT_EXPECT_TRUE(HoldsPattern(into, 0x40, kCache));
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read", 0, 4), u64{GuestAddress(into)});
  QT_EXPECT_EQ(f->flags & kStreamCacheValid, 0);
}

void ReadRunningPastTheCacheRefillsIt() {
  StreamFile* f = OpenWithCache(kCache);
  u8* into = Room(32);
  Read(f, 0, 16, into);
  QT_EXPECT_EQ(Read(f, kCache - 8, 24, into), 1u);  // 8 cached, 16 from the refill
  QT_EXPECT_TRUE(HoldsPattern(into, kCache - 8, 24));
  QT_EXPECT_EQ(f->cache_base, kCache);
  QT_EXPECT_EQ(qt::HostStreamReads(), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read", 1, 2), u64{kCache});
}

void OverrunOfACacheReadsTheRestStraightIn() {
  StreamFile* f = OpenWithCache(kCache);
  const u32 available = kCache - 16;
  const u32 size = available + kCache;
  u8* into = Room(size);
  Read(f, 0, 16, into);
  QT_EXPECT_EQ(Read(f, 16, size, into), 1u);
  QT_EXPECT_TRUE(HoldsPattern(into, 16, size));
  const u32 copied = available & ~63u;  // the cache's part is a multiple of 64 bytes
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read", 1, 2), u64{16 + copied});
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read", 1, 3), u64{size - copied});
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read", 1, 4), u64{GuestAddress(into) + copied});
  QT_EXPECT_EQ(f->flags & kStreamCacheValid, 0);
}

void ReadsAtTheEndAskForNothing() {
  StreamFile* f = OpenWithCache(kCache);
  u8* into = Room(64);
  struct Case {
    const char* label;
    u32 offset;
  };
  static const Case cases[] = {{"at the end", loading_test::kStreamBytes}, {"past it", 0xFFFFFFF0u}};
  for (const Case& c : cases) {
    u32 length = 0;
    if (StreamRead(f, c.offset, 64, into, 0, &length) != 1 || length != 64) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(qt::HostStreamReads(), 0u);
  QT_EXPECT_TRUE(loading_test::AllBytes(into, 64, 0));
  // A cache refill near the end asks only for the bytes up to the end.
  Read(f, loading_test::kStreamBytes - 100, 16, into);
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read", 0, 3), 100u);
  QT_EXPECT_TRUE(HoldsPattern(into, loading_test::kStreamBytes - 100, 16));
  // A read over the end copies the file's last bytes and leaves the rest as it was, from the cache
  // as straight from the disc.
  memset(into, 0, 64);
  Read(f, loading_test::kStreamBytes - 8, 32, into);
  QT_EXPECT_TRUE(HoldsPattern(into, loading_test::kStreamBytes - 8, 8));
  QT_EXPECT_TRUE(loading_test::AllBytes(into + 8, 56, 0));
  InvalidateStreamCache(f);
  memset(into, 0, 64);
  Read(f, loading_test::kStreamBytes - 4, 32, into);
  QT_EXPECT_TRUE(HoldsPattern(into, loading_test::kStreamBytes - 4, 4));
  QT_EXPECT_TRUE(loading_test::AllBytes(into + 4, 60, 0));
}

void PollUntilIdle() {
  StreamFile* f = OpenWithCache(kCache);
  u8* into = Room(16);
  u32 length = 0;
  QT_EXPECT_EQ(StreamRead(f, 0x20, 16, into, 0, &length), 0);
  QT_EXPECT_TRUE(loading_test::AllBytes(into, 16, 0));  // owed, not copied yet
  u32 polls = 0;
  while (StreamPoll(f) != 0 && polls < 200) {
    QT_EXPECT_TRUE(loading_test::AllBytes(into, 16, 0));
    qt::HostBoundaries(1);
    ++polls;
  }
  QT_EXPECT_LT(polls, 200u);
  QT_EXPECT_TRUE(HoldsPattern(into, 0x20, 16));
  QT_EXPECT_EQ(f->pending_destination, 0u);
  QT_EXPECT_EQ(StreamPoll(f), 0);
  QT_EXPECT_EQ(f->flags & kStreamBusy, 0);
}

// A poll asks the host only while the channel is busy; the poll that finds it idle is the last.
void PollsAskTheHostOnlyWhileBusy() {
  StreamFile* f = OpenWithCache(kCache);
  u8* into = Room(16);
  u32 length = 0;
  StreamRead(f, 0x40, 16, into, 0, &length);
  qt::ClearCalls();
  u32 polls = 1;
  while (StreamPoll(f) != 0 && polls < 200) {
    qt::HostBoundaries(1);
    ++polls;
  }
  QT_EXPECT_EQ(qt::Calls("orve_stream_is_reading"), u64{polls});
  QT_EXPECT_EQ(StreamPoll(f), 0);
  QT_EXPECT_EQ(qt::Calls("orve_stream_is_reading"), u64{polls});
  QT_EXPECT_TRUE(HoldsPattern(into, 0x40, 16));
}

// A wait waits on the host after each busy answer; in fixed-step mode before every question too.
void WaitWaitsOnTheHostWhileBusy() {
  StreamFile* f = OpenWithCache(0);
  u8* into = Room(4096);
  u32 length = 0;
  StreamRead(f, 2000, 4096, into, 0, &length);
  qt::ClearCalls();
  StreamWait(f);
  const u64 asks = qt::Calls("orve_stream_is_reading");
  const u64 before_each = game_clock::FixedStepFlag() != 0 ? asks : 0;
  QT_EXPECT_GE(asks, 1u);
  QT_EXPECT_EQ(qt::Calls("orve_stream_wait"), asks - 1 + before_each);
  QT_EXPECT_TRUE(HoldsPattern(into, 2000, 4096));
}

void UncachedReadWithoutWaitLandsAtTheWait() {
  StreamFile* f = OpenWithCache(0);
  u8* into = Room(4096);
  u32 length = 0;
  QT_EXPECT_EQ(StreamRead(f, 1000, 4096, into, 0, &length), 0);
  StreamWait(f);
  QT_EXPECT_TRUE(HoldsPattern(into, 1000, 4096));
  QT_EXPECT_EQ(StreamIsReading(f), 0);
}

void InFixedStep() { game_clock::FixedStepFlag() = 1; }

}  // namespace

#define QR_CACHE_CASES(Suite, prepare)                                            \
  QT_TEST(Suite, SecondSmallReadComesFromTheCache) { prepare; SecondSmallReadComesFromTheCache(); } \
  QT_TEST(Suite, ReadBeforeTheBaseRefills) { prepare; ReadBeforeTheBaseRefills(); }                 \
  QT_TEST(Suite, ReadOfTheCacheSizeBypassesIt) { prepare; ReadOfTheCacheSizeBypassesIt(); }         \
  QT_TEST(Suite, ReadRunningPastTheCacheRefillsIt) { prepare; ReadRunningPastTheCacheRefillsIt(); } \
  QT_TEST(Suite, OverrunOfACacheReadsTheRestStraightIn) { prepare; OverrunOfACacheReadsTheRestStraightIn(); } \
  QT_TEST(Suite, ReadsAtTheEndAskForNothing) { prepare; ReadsAtTheEndAskForNothing(); }             \
  QT_TEST(Suite, PollUntilIdle) { prepare; PollUntilIdle(); }                                       \
  QT_TEST(Suite, PollsAskTheHostOnlyWhileBusy) { prepare; PollsAskTheHostOnlyWhileBusy(); }         \
  QT_TEST(Suite, WaitWaitsOnTheHostWhileBusy) { prepare; WaitWaitsOnTheHostWhileBusy(); }           \
  QT_TEST(Suite, UncachedReadWithoutWaitLandsAtTheWait) { prepare; UncachedReadWithoutWaitLandsAtTheWait(); }

QR_CACHE_CASES(CacheDrive, (void)0)
QR_CACHE_CASES(CacheFixedStep, InFixedStep())
QR_CACHE_CASES(CacheInstant, (void)0)

QT_TEST(CacheXorriso, SecondSmallReadComesFromTheCache) { SecondSmallReadComesFromTheCache(); }
QT_TEST(CacheXorriso, OverrunOfACacheReadsTheRestStraightIn) { OverrunOfACacheReadsTheRestStraightIn(); }
