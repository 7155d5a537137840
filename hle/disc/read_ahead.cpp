/*
 * Fills long memory ranges of the disc image piece by piece and serves waiting jobs from them.
 * ReadAhead reserves room in the budget and queues a first piece; when the reader thread has run
 * it, RunPiece completes the jobs it covers and queues the next, so an extent fills front to back
 * with at most one piece job at a time. Attach ties a job to an extent that will soon hold its
 * bytes, and Drop sends such jobs back to the queue when the extent goes. MakeRoom, QueuePiece,
 * Attach, LinkedHeld and Drop expect the caller to hold the reader's lock.
 */
#include "hle/disc/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "hle/disc/card_model.h"
#include "hle/disc/reader_thread.h"

namespace qr::io {
namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The process-wide reader once started; null while the thread is off.
Reader* Started() {
  Start();
  Reader* reader = thread::Get();
  return reader != nullptr && reader->Async() ? reader : nullptr;
}

}  // namespace

bool Reader::ReadAhead(const IsoFs* volume, uint64_t begin, uint64_t end, Ahead kind, const std::string& name,
                       uint64_t first_piece) {
  if (volume == nullptr) return false;
  // Start takes lock_ too, and the mutex is not recursive, so this call has to come before the
  // lock is taken.
  Start();
  end = std::min(end, volume->ImageBytes());
  std::lock_guard<std::mutex> hold(lock_);
  if (!switches_.async || switches_.budget == 0) return false;
  if (begin >= end) return false;
  // Only a single extent covering the whole range counts as a duplicate; a partial overlap still
  // makes a new extent.
  for (const Extent* extent : extents_) {
    if (extent->volume == volume && extent->start <= begin && extent->end >= end) return false;
  }
  const uint64_t bytes = end - begin;
  // Even when this answers false it may already have dropped some older windows.
  if (!MakeRoom(bytes, kind, nullptr)) {
    counters_.refused_by_budget += 1;
    return false;
  }
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (!buffer) {
    counters_.refused_by_budget += 1;
    return false;
  }
  auto* extent = new Extent();
  extent->volume = volume;
  extent->start = begin;
  extent->end = end;
  extent->buffer = std::move(buffer);
  extent->first_piece = first_piece;
  extent->kind = kind;
  extent->name = name;
  extent->stamp = ++stamp_;
  extents_.push_back(extent);
  // The full size is charged at creation, before any byte is read, because the buffer is allocated
  // whole.
  held_ += bytes;
  counters_.held_max = std::max(counters_.held_max, held_);
  if (kind == Ahead::LinkedChunk) {
    counters_.linked_chunks_made += 1;
  } else {
    counters_.entry_windows_made += 1;
  }
  QueuePiece(extent);
  work_.notify_one();
  return true;
}

bool Reader::AheadHas(const IsoFs* volume, uint64_t begin, uint64_t end) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const Extent* extent : extents_) {
    if (extent->volume == volume && extent->start <= begin && extent->end >= end) return true;
  }
  return false;
}

// An empty list lets go of every extent of the kind. The extents are collected first because Drop
// erases from extents_, which would invalidate the iterators of the loop over it.
void Reader::KeepAhead(Ahead kind, const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<Extent*> gone;
  for (Extent* extent : extents_) {
    if (extent->kind == kind && std::find(names.begin(), names.end(), extent->name) == names.end()) {
      gone.push_back(extent);
    }
  }
  for (Extent* extent : gone) Drop(extent);
}

uint64_t Reader::AheadBudget() {
  std::lock_guard<std::mutex> hold(lock_);
  return switches_.async ? switches_.budget : 0;
}

void Reader::PauseLinks(bool pause) {
  std::lock_guard<std::mutex> hold(lock_);
  if (pause == links_paused_) return;
  links_paused_ = pause;
  if (!pause) work_.notify_all();
}

uint64_t Reader::LinkedHeld() const {
  uint64_t bytes = 0;
  for (const Extent* extent : extents_) {
    if (extent->kind == Ahead::LinkedChunk) bytes += extent->size();
  }
  return bytes;
}

// With a budget of 32 MiB the linked chunks may hold 26 MiB together; at 6 MiB or less their room
// is 0 and each is refused. Past that limit both kinds may push out windows, lowest stamp first,
// but linked chunks are not evicted here. A window with waiters or a read under way is passed
// over.
bool Reader::MakeRoom(uint64_t bytes, Ahead kind, const Extent* keep) {
  if (kind == Ahead::LinkedChunk) {
    const uint64_t room = switches_.budget > kLinksReserve ? switches_.budget - kLinksReserve : 0;
    if (LinkedHeld() + bytes > room) return false;
  }
  while (held_ + bytes > switches_.budget) {
    Extent* oldest = nullptr;
    for (Extent* extent : extents_) {
      if (extent->kind != Ahead::EntryWindow || extent == keep || !extent->waiters.empty() || extent->reading) {
        continue;
      }
      if (oldest == nullptr || extent->stamp < oldest->stamp) oldest = extent;
    }
    if (oldest == nullptr) return false;
    Drop(oldest);
  }
  return true;
}

// Does nothing while a piece exists, after a short read or once the extent is full, so callers
// need not check. A 2.5 MiB window with 1 MiB pieces is read as 1, 1 and 0.5 MiB. A nonzero
// first_piece replaces the usual size, including the linked chunks' cap, for the first piece only.
void Reader::QueuePiece(Extent* extent) {
  if (extent->piece != nullptr || extent->short_read || extent->filled >= extent->size()) return;
  uint64_t size = switches_.piece;
  if (extent->kind == Ahead::LinkedChunk) size = std::min(size, kLinksPieceMax);
  if (extent->filled == 0 && extent->first_piece != 0) size = extent->first_piece;
  Job* piece = new Job();
  piece->offset = extent->start + extent->filled;
  piece->length = std::min(extent->size() - extent->filled, size);
  piece->volume = extent->volume;
  piece->kind = "read-ahead";
  piece->whole = true;
  piece->piece_of = extent;
  piece->state = Job::kQueued;
  piece->queue_class = !extent->waiters.empty() ? 0 : extent->kind == Ahead::LinkedChunk ? 3 : 2;
  extent->piece = piece;
  Insert(piece, false);
}

// On false the job is untouched and the caller must find it another source. The distance limit
// keeps a job from waiting on many pieces: with 1 MiB pieces and 3 MiB filled, a job starting 5
// MiB or more into the extent is turned away.
bool Reader::Attach(Extent* extent, Job* job) {
  if (extent->short_read) return false;
  if (job->offset >= extent->start + extent->filled + 2 * switches_.piece) return false;
  job->state = Job::kQueued;
  job->waiting_on = extent;
  extent->waiters.push_back(job);
  extent->stamp = ++stamp_;
  extent->used = true;
  if (extent->kind == Ahead::EntryWindow && job->offset + job->length + kConsumedNear >= extent->end) {
    extent->consumed = true;
  }
  Job* piece = extent->piece;
  // The queue is ordered by class at insertion, so the piece is taken out and put back for its new
  // class to count.
  if (piece != nullptr && !extent->reading && piece->queue_class != 0) {
    Unqueue(piece);
    piece->queue_class = 0;
    Insert(piece, false);
  }
  counters_.waited_on_piece += 1;
  work_.notify_one();
  return true;
}

// Entered and left with the lock held, which is let go for the card read. Meanwhile the reading
// flag stops Drop from freeing the buffer, and filled does not move until the lock is back, so
// nobody copies bytes still being written.
void Reader::RunPiece(Job* piece, std::unique_lock<std::mutex>& hold) {
  Extent* extent = piece->piece_of;
  extent->reading = true;
  const uint64_t offset = piece->offset;
  const uint64_t length = piece->length;
  hold.unlock();
  const double start = NowMs();
  const uint64_t got = ReadCard(extent->volume, offset, length, extent->buffer.get() + (offset - extent->start));
  const double ms = NowMs() - start;
  hold.lock();
  CountRead(got, ms);
  counters_.extent_bytes += got;
  extent->reading = false;
  extent->piece = nullptr;
  delete piece;
  // Drop has already unlisted this extent, returned its bytes to the budget and requeued its
  // waiters; only the memory is left.
  if (extent->dead) {
    delete extent;
    return;
  }
  extent->filled += got;
  if (got < length) extent->short_read = true;
  bool any_done = false;
  std::vector<Job*> gone;
  std::vector<Job*> keep;
  for (Job* job : extent->waiters) {
    const uint64_t end = job->offset + job->length;
    // With filled grown from 1 to 2 MiB, a job ending at 1.5 MiB completes here and one ending at
    // 2.5 MiB keeps waiting, unless the read came up short; then it is queued to read for itself.
    if (end <= extent->start + extent->filled) {
      const uint8_t* from = extent->buffer.get() + (job->offset - extent->start);
      job->bytes.assign(from, from + job->length);
      job->done = job->length;
      job->waiting_on = nullptr;
      job->state = Job::kDone;
      if (extent->kind == Ahead::EntryWindow && end + kConsumedNear >= extent->end) extent->consumed = true;
      if (job->released) gone.push_back(job);
      any_done = true;
    } else if (extent->short_read) {
      job->waiting_on = nullptr;
      job->queue_class = 0;
      Insert(job, false);
    } else {
      keep.push_back(job);
    }
  }
  const bool requeued = keep.size() + gone.size() < extent->waiters.size();
  extent->waiters = std::move(keep);
  if (requeued && !queue_.empty()) work_.notify_one();
  if (any_done) done_.notify_all();
  // Drop may free the extent, so it must not be used after this branch.
  if (extent->consumed && extent->waiters.empty()) {
    Drop(extent);
  } else {
    QueuePiece(extent);
  }
  if (!gone.empty()) {
    hold.unlock();
    for (Job* job : gone) delete job;
    hold.lock();
  }
}

void Reader::Drop(Extent* extent) {
  extents_.erase(std::remove(extents_.begin(), extents_.end(), extent), extents_.end());
  held_ -= extent->size();
  counters_.let_go += 1;
  if (!extent->used) counters_.let_go_unread += 1;
  for (Job* job : extent->waiters) {
    job->waiting_on = nullptr;
    job->queue_class = 0;
    Insert(job, false);
  }
  extent->waiters.clear();
  if (!queue_.empty()) work_.notify_one();
  if (extent->reading) {
    extent->dead = true;  // the piece's return frees it
    return;
  }
  // The queue holds a plain pointer to the piece, so it has to leave the queue before it is
  // deleted.
  if (extent->piece != nullptr) {
    Unqueue(extent->piece);
    delete extent->piece;
  }
  delete extent;
}

// ---- Free functions over the process-wide reader ----

bool ReadAhead(const IsoFs* volume, uint64_t begin, uint64_t end, Ahead kind, const std::string& name,
               uint64_t first_piece) {
  if (volume == nullptr) return false;
  Reader* reader = Started();
  return reader != nullptr && reader->ReadAhead(volume, begin, end, kind, name, first_piece);
}

bool AheadHas(const IsoFs* volume, uint64_t begin, uint64_t end) {
  Reader* reader = thread::Get();
  return reader != nullptr && reader->AheadHas(volume, begin, end);
}

void KeepAhead(Ahead kind, const std::vector<std::string>& names) {
  if (Reader* reader = thread::Get()) reader->KeepAhead(kind, names);
}

uint64_t AheadBudget() {
  Reader* reader = thread::Get();
  return reader != nullptr ? reader->AheadBudget() : 0;
}

void PauseLinks(bool pause) {
  if (Reader* reader = thread::Get()) reader->PauseLinks(pause);
}

}  // namespace qr::io
