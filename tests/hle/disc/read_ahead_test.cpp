/*
 * Drives a reader with its own thread against a volume of known bytes and checks how extents read
 * ahead are budgeted, cut into pieces, shared with waiting jobs and let go of. ReadAhead()
 * registers a range, the thread fills it piece by piece, and a job submitted inside it is copied
 * from it, waits on a piece or is read on its own. To make the timing certain, the tests hold the
 * volume at an offset or pause the links, look at the queue and the counters, and then let the
 * reader run on. Drain() comes before checks on finished reads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hle/disc/read_ahead.h"
#include "hle/disc/reader_thread.h"
#include "tests/hle/disc/reader_fixture.h"

namespace qr {
namespace {

using io::Ahead;
using io::Job;
using io::Reader;
using readertest::PatternVolume;

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * 1024;

// The caller owns the job and must keep it alive until the reader is done with it, so the tests
// put it in a unique_ptr and wait for it.
Job* NewJob(uint64_t offset, uint64_t length) {
  Job* job = new Job();
  job->offset = offset;
  job->length = length;
  job->kind = "stream";
  return job;
}

io::ReaderSwitches With(uint64_t budget_mb, uint64_t piece_kb = 1024) {
  io::ReaderSwitches s = readertest::On();
  s.budget = budget_mb * MiB;
  s.piece = piece_kb * KiB;
  return s;
}

// Keeps the reader thread reading one job until Let(), so that extents' pieces stay queued.
struct Busy {
  Busy(Reader& reader, PatternVolume& volume, uint64_t at) : volume(volume) {
    // The hold is set before the job is submitted, or the thread could pass the offset first. Once
    // WaitHeld() returns, the thread is stuck inside this read, and whatever is queued next stays
    // queued.
    volume.HoldAt(at);
    job.reset(NewJob(at, 512 * KiB));
    reader.Submit(job.get(), &volume);
    EXPECT_TRUE(volume.WaitHeld());
  }
  void Let(Reader& reader) {
    volume.Let();
    // Waits until the job is finished, because Busy is declared after the reader and is destroyed
    // before it, together with the job.
    EXPECT_TRUE(reader.Wait(job.get(), "a test", -1));
  }
  PatternVolume& volume;
  std::unique_ptr<Job> job;
};

TEST(ReadAhead, LinkedChunksStayWithinTheBudgetLessSixMegabytes) {
  Reader reader(With(32));
  PatternVolume volume(128 * MiB);
  reader.PauseLinks(true);  // the pieces wait: only the bookkeeping matters here
  EXPECT_TRUE(reader.ReadAhead(&volume, 0, 20 * MiB, Ahead::LinkedChunk, "a", 0));
  // Linked chunks may hold 32 - 6 = 26 MiB. With 20 held, these 7 would make 27 and are refused;
  // the 6 of "c" then fill the share exactly, which is allowed.
  EXPECT_FALSE(reader.ReadAhead(&volume, 30 * MiB, 37 * MiB, Ahead::LinkedChunk, "b", 0));
  EXPECT_TRUE(reader.ReadAhead(&volume, 40 * MiB, 46 * MiB, Ahead::LinkedChunk, "c", 0));
  io::Counters c = reader.Count();
  EXPECT_EQ(c.linked_chunks_made, 2u);
  EXPECT_EQ(c.refused_by_budget, 1u);
  EXPECT_EQ(c.held_now, 26 * MiB);
  EXPECT_EQ(c.linked_held_now, 26 * MiB);
  // A range already covered is refused without counting.
  EXPECT_FALSE(reader.ReadAhead(&volume, MiB, 2 * MiB, Ahead::LinkedChunk, "a", 0));
  EXPECT_EQ(reader.Count().refused_by_budget, 1u);
  // The links are paused, so no byte has been read yet: AheadHas() tells that a range is covered,
  // not that its data has arrived.
  EXPECT_TRUE(reader.AheadHas(&volume, MiB, 20 * MiB));
  EXPECT_FALSE(reader.AheadHas(&volume, MiB, 21 * MiB));
  // An empty list of names keeps nothing. Both chunks count as unread too, since no job took bytes
  // from them.
  reader.KeepAhead(Ahead::LinkedChunk, {});
  EXPECT_EQ(reader.ExtentCount(), 0u);
  c = reader.Count();
  EXPECT_EQ(c.let_go, 2u);
  EXPECT_EQ(c.let_go_unread, 2u);
  EXPECT_EQ(c.held_now, 0u);

  // A budget of 4 MB is below the 6 kept back, so not even 64 KiB of a linked chunk fit. Windows
  // aren't bound by that share and are still taken.
  Reader small(With(4));
  EXPECT_FALSE(small.ReadAhead(&volume, 0, 64 * KiB, Ahead::LinkedChunk, "a", 0));
  EXPECT_TRUE(small.ReadAhead(&volume, 0, 64 * KiB, Ahead::EntryWindow, "entry", 0));
  small.Drain();
}

TEST(ReadAhead, WindowsThatDoNotFitLetTheLeastRecentlyUsedGo) {
  Reader reader(With(4));
  PatternVolume volume(128 * MiB);
  Busy busy(reader, volume, 100 * MiB);
  ASSERT_TRUE(reader.ReadAhead(&volume, 0, 2 * MiB, Ahead::EntryWindow, "entry", 0));
  ASSERT_TRUE(reader.ReadAhead(&volume, 10 * MiB, 12 * MiB, Ahead::EntryWindow, "entry", 0));
  // The first two windows fill the 4 MiB. One more would make 5, so the window at 0, the oldest
  // and unused, goes, and 2 + 1 = 3 MiB remain.
  ASSERT_TRUE(reader.ReadAhead(&volume, 20 * MiB, 21 * MiB, Ahead::EntryWindow, "entry", 0));
  EXPECT_FALSE(reader.AheadHas(&volume, 0, 2 * MiB));
  EXPECT_TRUE(reader.AheadHas(&volume, 10 * MiB, 12 * MiB));
  EXPECT_TRUE(reader.AheadHas(&volume, 20 * MiB, 21 * MiB));
  const io::Counters c = reader.Count();
  EXPECT_EQ(c.let_go, 1u);
  EXPECT_EQ(c.let_go_unread, 1u);
  EXPECT_EQ(c.entry_windows_made, 3u);
  EXPECT_EQ(c.held_now, 3 * MiB);
  // The window let go of took its queued piece along: only the two others' pieces remain.
  EXPECT_EQ(reader.Queue().size(), 2u);
  busy.Let(reader);
  reader.Drain();
  EXPECT_TRUE(volume.ReadsIn(0, 2 * MiB).empty());
}

TEST(ReadAhead, LinkedChunkPieceSizes) {
  struct Case {
    uint64_t piece_kb;
    size_t pieces;
  };
  // Pieces of linked chunks are capped at kLinksPieceMax. The 3 MiB take 6 reads of 512 KiB with a
  // setting of 1024 or 2048, while 256 lies below the cap and gives 12.
  for (const Case c : {Case{1024, 6}, Case{2048, 6}, Case{256, 12}}) {
    SCOPED_TRACE(c.piece_kb);
    Reader reader(With(32, c.piece_kb));
    PatternVolume volume(64 * MiB);
    ASSERT_TRUE(reader.ReadAhead(&volume, 8 * MiB, 11 * MiB, Ahead::LinkedChunk, "chunk", 0));
    reader.Drain();
    const auto reads = volume.ReadsIn(8 * MiB, 11 * MiB);
    EXPECT_EQ(reads.size(), c.pieces);
    const uint64_t size = std::min<uint64_t>(c.piece_kb * KiB, io::kLinksPieceMax);
    for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i], std::make_pair(8 * MiB + i * size, size));
    // Reads inside the complete chunk are copied out of it.
    std::unique_ptr<Job> job(NewJob(9 * MiB + 5, 100 * KiB));
    reader.Submit(job.get(), &volume);
    // Already done when Submit() returns: the bytes are all there, so the job needs neither the
    // queue nor a Wait().
    EXPECT_EQ(job->state, Job::kDone);
    EXPECT_TRUE(readertest::Matches(job->bytes, 9 * MiB + 5));
    EXPECT_EQ(reader.Count().served_from_extents, 1u);
    EXPECT_EQ(reader.Count().extent_bytes, 3 * MiB);
  }
}

// A stream read right after its window attaches to it and lifts the window's first piece (its
// own size) in front of everything else; later pieces have the usual size.
TEST(ReadAhead, AStreamReadWaitsOnItsWindowsFirstPiece) {
  Reader reader(With(32));
  PatternVolume volume(64 * MiB);
  Busy busy(reader, volume, 60 * MiB);
  io::ReaderPeer::Prefetch(reader, &volume, 50 * MiB);  // a class-2 read-ahead in the queue
  const uint64_t w = 4 * MiB;
  // The last argument sets the size of the first piece to that of the stream's read, so the stream
  // doesn't have to wait for a whole megabyte.
  ASSERT_TRUE(reader.ReadAhead(&volume, w, w + 3 * MiB, Ahead::EntryWindow, "entry", 48 * KiB));
  std::unique_ptr<Job> stream(NewJob(w, 48 * KiB));
  reader.Submit(stream.get(), &volume);
  EXPECT_EQ(stream->state, Job::kQueued);
  EXPECT_NE(stream->waiting_on, nullptr);
  const auto queue = reader.Queue();
  // The two are the prefetch and the window's first piece. The stream's job has the state kQueued
  // but no place of its own, as it hangs on that piece, which now has priority 0.
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.front(), std::make_pair(w, uint8_t(0)));
  busy.Let(reader);
  ASSERT_TRUE(reader.Wait(stream.get(), "a test", -1));
  EXPECT_TRUE(readertest::Matches(stream->bytes, w));
  reader.Drain();
  const auto reads = volume.ReadsIn(w, w + 3 * MiB);
  // 48 KiB, then twice 1 MiB, then the remaining 1 MiB - 48 KiB: together the 3 MiB of the window.
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0], std::make_pair(w, 48 * KiB));
  EXPECT_EQ(reads[1], std::make_pair(w + 48 * KiB, MiB));
  EXPECT_EQ(reads[3], std::make_pair(w + 48 * KiB + 2 * MiB, MiB - 48 * KiB));
  EXPECT_EQ(reader.Count().waited_on_piece, 1u);
}

TEST(ReadAhead, ReadsTooFarAheadOfTheFilledPartGoOnTheirOwn) {
  Reader reader(With(32, 64));
  PatternVolume volume(64 * MiB);
  Busy busy(reader, volume, 60 * MiB);
  const uint64_t s = 4 * MiB;
  ASSERT_TRUE(reader.ReadAhead(&volume, s, s + 2 * MiB, Ahead::EntryWindow, "entry", 0));
  // The reader is busy, so nothing of the window is filled. A job that starts two pieces (128 KiB)
  // or more past the filled part is read on its own, while one that starts a byte earlier still
  // waits.
  std::unique_ptr<Job> far(NewJob(s + 2 * 64 * KiB, 4 * KiB));
  std::unique_ptr<Job> near(NewJob(s + 2 * 64 * KiB - 1, 4 * KiB));
  reader.Submit(far.get(), &volume);
  reader.Submit(near.get(), &volume);
  EXPECT_EQ(far->waiting_on, nullptr);
  EXPECT_NE(near->waiting_on, nullptr);
  busy.Let(reader);
  ASSERT_TRUE(reader.Wait(far.get(), "a test", -1));
  ASSERT_TRUE(reader.Wait(near.get(), "a test", -1));
  EXPECT_TRUE(readertest::Matches(far->bytes, far->offset));
  EXPECT_TRUE(readertest::Matches(near->bytes, near->offset));
  reader.Drain();
}

// An extent let go of while its piece is read is freed once, when the piece returns; a caller
// waiting on it is read on its own.
TEST(ReadAhead, DroppedWhileReadingIsFreedWhenThePieceReturns) {
  Reader reader(With(32));
  PatternVolume volume(64 * MiB);
  const uint64_t s = 8 * MiB;
  volume.HoldAt(s);
  ASSERT_TRUE(reader.ReadAhead(&volume, s, s + 2 * MiB, Ahead::LinkedChunk, "chunk", 0));
  // The piece has to be in the middle of its read here. If it were merely queued, letting go of
  // the chunk would just take it out of the queue.
  ASSERT_TRUE(volume.WaitHeld());
  std::unique_ptr<Job> waiter(NewJob(s + 100, 4 * KiB));
  reader.Submit(waiter.get(), &volume);
  EXPECT_NE(waiter->waiting_on, nullptr);
  reader.KeepAhead(Ahead::LinkedChunk, {"other"});
  EXPECT_EQ(waiter->waiting_on, nullptr);
  // The extent stops counting at once, although its piece is still being read. held_now is checked
  // only after Drain(), when that piece has come back.
  EXPECT_EQ(reader.ExtentCount(), 0u);
  EXPECT_FALSE(reader.AheadHas(&volume, s, s + 1));
  volume.Let();
  ASSERT_TRUE(reader.Wait(waiter.get(), "a test", -1));
  EXPECT_TRUE(readertest::Matches(waiter->bytes, s + 100));
  reader.Drain();
  EXPECT_EQ(reader.Count().let_go, 1u);
  EXPECT_EQ(reader.Count().held_now, 0u);
}

TEST(ReadAhead, AShortPieceStopsTheExtentAndSendsWaitersOnTheirOwn) {
  Reader reader(With(32, 64));
  PatternVolume volume(64 * MiB);
  const uint64_t s = 8 * MiB;
  // The first piece, 0 to 64 KiB, arrives whole and serves the job at 10 KiB. The second ends at
  // the cut after 36 KiB, so the job at 90 KiB can't be completed from the extent and gets just
  // the 10 KiB up to the cut.
  volume.CutAt(s + 100 * KiB);
  volume.HoldAt(s);
  ASSERT_TRUE(reader.ReadAhead(&volume, s, s + MiB, Ahead::EntryWindow, "entry", 0));
  ASSERT_TRUE(volume.WaitHeld());
  std::unique_ptr<Job> inside(NewJob(s + 10 * KiB, 10 * KiB));
  std::unique_ptr<Job> beyond(NewJob(s + 90 * KiB, 20 * KiB));
  reader.Submit(inside.get(), &volume);
  reader.Submit(beyond.get(), &volume);
  volume.Let();
  ASSERT_TRUE(reader.Wait(inside.get(), "a test", -1));
  ASSERT_TRUE(reader.Wait(beyond.get(), "a test", -1));
  EXPECT_TRUE(readertest::Matches(inside->bytes, s + 10 * KiB));
  EXPECT_EQ(inside->done, 10 * KiB);
  EXPECT_EQ(beyond->done, 10 * KiB);  // read on its own after the short piece, short as well
  reader.Drain();
}

// Held-back linked pieces are not started while links are paused.
TEST(ReadAhead, PausedLinksHoldTheirIdlePieces) {
  Reader reader(With(32));
  PatternVolume volume(64 * MiB);
  reader.PauseLinks(true);
  ASSERT_TRUE(reader.ReadAhead(&volume, 0, MiB, Ahead::LinkedChunk, "chunk", 0));
  // Drain() doesn't wait for paused pieces, or it would hang here. The piece is still queued
  // afterwards and is read once the pause ends.
  reader.Drain();
  EXPECT_TRUE(volume.Reads().empty());
  EXPECT_EQ(reader.Queue().size(), 1u);
  reader.PauseLinks(false);
  reader.Drain();
  EXPECT_EQ(volume.ReadsIn(0, MiB).size(), 2u);
}

}  // namespace
}  // namespace qr
