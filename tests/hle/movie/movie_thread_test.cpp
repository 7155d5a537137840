/*
 * Tests the one process-wide movie thread, which reads and decodes a movie ahead of the game, and
 * the decoder object through which the game takes the results. A movie is started with the thread
 * first and the decoder is made only if that succeeds; destroying the decoder stops the movie and
 * waits until the thread is idle. A volume that can hold a read back makes the timing of a close
 * repeatable. The output is compared with the decoder that runs on the calling thread, since both
 * must give the same pictures and sound.
 */
#include "hle/movie/movie_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hle/movie/sync_decoder.h"
#include "tests/fixtures/env_scope.h"
#include "tests/hle/movie/movie_fixture.h"

namespace qr::movie {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A volume whose reads from `gate_at` on wait until the gate opens.
class GatedVolume : public orvo::app::IsoFs {
 public:
  // The read is held before any data is fetched, and the wait releases the mutex so that OpenGate
  // can take it. The members are mutable because reading is const in the base class.
  uint64_t ReadBytes(uint64_t offset, uint64_t length, void* buffer) const override {
    if (offset >= gate_at) {
      std::unique_lock<std::mutex> l(m);
      blocked = true;
      cv.notify_all();
      cv.wait(l, [&] { return open; });
    }
    return IsoFs::ReadBytes(offset, length, buffer);
  }
  void OpenGate() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
  // Waits until a read is held at the gate; false after the deadline.
  bool AwaitBlocked() {
    std::unique_lock<std::mutex> l(m);
    // blocked is never set back, so a read that reached the gate before this call is seen too.
    return cv.wait_for(l, 10s, [&] { return blocked; });
  }
  // Read without the mutex, so it must be set before the thread is given the volume. The default
  // lets every read through.
  uint64_t gate_at = UINT64_MAX;
  mutable std::mutex m;
  mutable std::condition_variable cv;
  mutable bool blocked = false;
  bool open = false;
};

// Waits for `done` up to a deadline.
template <typename F>
bool Eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class MovieThreadTest : public testing::Test {
 protected:
  void Disc(const Bytes& file) {
    fixtures::IsoWriter iso;
    iso.AddFile("A.PSS", std::string(file.begin(), file.end()));
    ASSERT_TRUE(iso.Write(dir_ / "disc.iso"));
    ASSERT_TRUE(volume_.Open(dir_ / "disc.iso", nullptr));
    ASSERT_TRUE(volume_.Find("A.PSS", &entry_));
    size_ = uint32_t(file.size());
  }
  // A disc sector is 2048 bytes.
  uint64_t offset() const { return uint64_t(entry_.sector) * 2048; }
  // Null means the thread refused the movie. A decoder may only exist after a successful start,
  // because it stands for the movie that the thread is playing.
  std::unique_ptr<ThreadDecoder> Begin() {
    if (!MovieThread::Get().Begin(&volume_, offset(), size_, 0)) return nullptr;
    return std::make_unique<ThreadDecoder>();
  }
  void TearDown() override {
    // The gate is opened first, as a held read would keep the thread busy for ever. The thread
    // must be idle before the fixture goes, because it reads from the fixture's volume.
    volume_.OpenGate();  // nothing stays held at the gate
    EXPECT_TRUE(Eventually([] { return !MovieThread::Get().busy(); })) << "the movie thread is idle";
  }

  fixtures::TempDir dir_;
  GatedVolume volume_;
  orvo::app::IsoFs::Entry entry_;
  uint32_t size_ = 0;
};

Bytes Padded(size_t size) {
  Bytes file = movietest::Movie(3000);
  // Takes the larger of the two sizes, so the movie itself is never cut; the zeros after it only
  // add pieces to read.
  file.resize(std::max(size, file.size()), 0);
  return file;
}

// Every picture's bytes and all the sound a decoder gives, pumped to its end.
void Drain(Decoder& d, std::vector<Bytes>* pictures, std::vector<int16_t>* pcm) {
  auto read_pcm = [&] {
    std::vector<int16_t> chunk(2 * size_t(d.PcmQueued()));
    const uint32_t n = d.PcmRead(chunk.data(), d.PcmQueued());
    // Only the n frames really read are kept, two samples each.
    pcm->insert(pcm->end(), chunk.begin(), chunk.begin() + 2 * n);
  };
  uint32_t bytes = 0;
  // Pictures and sound are emptied before each pump, since the thread does not run on while
  // finished pictures wait. The guard ends the loop if a decoder never reports its end.
  for (int guard = 0; guard < 10000; ++guard) {
    Picture p;
    while (d.TakePicture(&p)) pictures->push_back(p.rgba);
    read_pcm();
    if (d.Ended()) break;
    d.Pump(&bytes);
  }
  read_pcm();
}

TEST_F(MovieThreadTest, SlicesArePiecesOfTheFile) {
  Disc(Padded(300000));
  std::unique_ptr<ThreadDecoder> d = Begin();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->Threaded());
  std::vector<uint32_t> pieces;
  uint32_t bytes = 0;
  while (d->Pump(&bytes)) pieces.push_back(bytes);
  // 300000 = 2 * 131072 + 37856, so the last piece is a short one.
  EXPECT_EQ(pieces, (std::vector<uint32_t>{131072, 131072, 37856}));
  EXPECT_TRUE(d->InputDone());
  EXPECT_EQ(d->ReadCursor(), 300000u);
  EXPECT_FALSE(d->Pump(&bytes));
}

TEST_F(MovieThreadTest, GivesWhatTheGameThreadDecoderGives) {
  Disc(Padded(200000));
  std::vector<Bytes> sync_pictures, thread_pictures;
  std::vector<int16_t> sync_pcm, thread_pcm;
  {
    const orve_movie_config config{0, 3, 0};
    SyncDecoder sync(orve_movie_create(&config), volume_, offset(), size_);
    Drain(sync, &sync_pictures, &sync_pcm);
  }
  {
    std::unique_ptr<ThreadDecoder> d = Begin();
    ASSERT_NE(d, nullptr);
    Drain(*d, &thread_pictures, &thread_pcm);
    EXPECT_TRUE(d->HasAudio());
    EXPECT_EQ(d->Fps(), 25.0);
  }
  EXPECT_EQ(thread_pictures.size(), movietest::Colours().size());
  EXPECT_EQ(thread_pictures, sync_pictures);
  // The 3000 frames written are rounded up to whole blocks of 256: 12 * 256 = 3072, two samples
  // each.
  EXPECT_EQ(thread_pcm.size(), 2u * 3072);
  EXPECT_EQ(thread_pcm, sync_pcm);
}

TEST_F(MovieThreadTest, RunsAtMostSixSlicesAhead) {
  Disc(Padded(12 * 131072));
  std::unique_ptr<ThreadDecoder> d = Begin();
  ASSERT_NE(d, nullptr);
  uint32_t bytes = 0;
  ASSERT_TRUE(d->Pump(&bytes));
  // The whole movie is in the first piece: take its pictures, or the thread waits for that.
  Picture p;
  int taken = 0;
  while (d->TakePicture(&p)) ++taken;
  EXPECT_EQ(taken, int(movietest::Colours().size()));
  // One slice was taken and six lie ready, which makes seven. The file has twelve, so the thread
  // stopped because of the limit and not at the end of the file.
  ASSERT_TRUE(Eventually([] { return MovieThread::Get().slices_done() == 7; }));
  // Gives the thread time to go wrong: a missing limit would show up as an eighth slice.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(MovieThread::Get().slices_done(), 7u);
  // Asking for a slice lets it run ahead once more.
  ASSERT_TRUE(d->Pump(&bytes));
  EXPECT_TRUE(Eventually([] { return MovieThread::Get().slices_done() == 8; }));
  // The sound of slices not yet taken is not visible.
  EXPECT_LE(d->PcmQueued(), 3072u);
}

TEST_F(MovieThreadTest, AClosingDecoderWaitsForTheReadInFlight) {
  Disc(Padded(4 * 131072));
  // Set before the thread starts. The first piece passes and the second is held, so the close
  // below is certain to meet a read in progress.
  volume_.gate_at = offset() + 131072;  // the second piece's read is held
  std::unique_ptr<ThreadDecoder> d = Begin();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(volume_.AwaitBlocked());
  std::atomic<bool> closed{false};
  // The close runs on a thread of its own, because it blocks until the gate opens and this thread
  // has to open it.
  std::thread closer([&] {
    d.reset();
    closed = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(closed.load()) << "the close waits for the read";
  volume_.OpenGate();
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_FALSE(MovieThread::Get().busy());
  EXPECT_EQ(MovieThread::Get().slices_done(), 0u) << "the slice read during the close is dropped";
}

TEST_F(MovieThreadTest, ABusyThreadTakesNoSecondMovie) {
  Disc(Padded(100000));
  std::unique_ptr<ThreadDecoder> d = Begin();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(MovieThread::Get().Begin(&volume_, offset(), size_, 0));
  d.reset();
  // No waiting is needed here: the decoder's destruction returns only when the thread is free for
  // the next movie.
  EXPECT_FALSE(MovieThread::Get().busy());
  std::unique_ptr<ThreadDecoder> again = Begin();
  EXPECT_NE(again, nullptr);
}

}  // namespace
}  // namespace qr::movie

namespace qr::movietest {
namespace {

TEST_F(PlayerTest, ASecondMovieDecodesOnTheGameThreadWhileTheThreadIsBusy) {
  // The switch must be on before the movies are opened. The first takes the thread; the second
  // finds it busy and falls back without failing its open.
  fixtures::EnvScope thread("QR_MOVIE_THREAD", "1");
  ASSERT_EQ(Start(kId, "MOVIES/A.PSS"), 1u);
  ASSERT_EQ(Start(kOther, "MOVIES/A.PSS"), 1u);
  EXPECT_TRUE(slot(kId).decoder->Threaded());
  EXPECT_FALSE(slot(kOther).decoder->Threaded());
  // Both play the same pictures.
  EXPECT_EQ(slot(kId).queue.front()->rgba, slot(kOther).queue.front()->rgba);
  player().Close(kId);
  player().Close(kOther);
  EXPECT_FALSE(movie::MovieThread::Get().busy());
}

}  // namespace
}  // namespace qr::movietest
