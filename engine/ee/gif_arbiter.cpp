/*
 * Queues GIF packets from several producers and feeds them to the parser in stream order. An
 * accepted submission becomes a packet in the current marker, the inbox or the ready list; a drain
 * pass collects what it can from the inbox, feeds the ready list and then retires it. Between them
 * the slot and byte counters follow queued work through these stages, so other threads can ask
 * what is left without touching the ready list.
 */
#include "engine/ee/gif_arbiter.h"

#include <utility>

#include "engine/base/bytes.h"
#include "engine/ee/gif_drain_thread.h"
#include "engine/ee/gif_parser.h"
#include "engine/ee/tick_profile.h"

namespace orvo::ee {

namespace {

constexpr size_t kMinPacket = 16;

// The format sits in bits 58 and 59 of the tag's low 64 bits; the size test comes first so the
// load cannot read past a short buffer.
bool FirstTagIsImage(const uint8_t* bytes, size_t count) {
  return count >= kMinPacket && ((bytes::Load64(bytes) >> 58) & 3) == kGifImage;
}

GifArbiterPacket MakePacket(GifPath path, bool flag, const uint8_t* bytes, size_t count) {
  GifArbiterPacket packet;
  packet.path = path;
  packet.path2_flag = path == kGifPath2 && flag;
  packet.path3_image = path == kGifPath3 && FirstTagIsImage(bytes, count);
  return packet;
}

// Capacity counts here, not size: a 100-byte packet in a 4096-byte buffer is kept, while a
// capacity of 4095 or 65537 is refused.
bool Poolable(const std::vector<uint8_t>& buffer) {
  return buffer.capacity() >= GifArbiter::kPoolMinCapacity &&
         buffer.capacity() <= GifArbiter::kPoolMaxCapacity;
}

}  // namespace

GifArbiter::GifArbiter(GifParser& parser, GifBoundaryHook* hook) : parser_(parser), hook_(hook) {}

void GifArbiter::SetSubmitObserver(SubmitObserver observer, void* user) {
  submit_observer_ = observer;
  submit_user_ = user;
}

void GifArbiter::SetDrainObserver(DrainObserver observer, void* user) {
  drain_observer_ = observer;
  drain_user_ = user;
}

void GifArbiter::SetMarkerOwner(GifMarkerOwner* owner) { marker_owner_ = owner; }

void GifArbiter::AttachDrainThread(GifDrainThread* thread) { drain_thread_.store(thread); }

bool GifArbiter::ForeignToRunningDrain() const {
  GifDrainThread* thread = drain_thread_.load();
  return thread != nullptr && thread->Running() && !thread->OnDrainThread();
}

void GifArbiter::NotifyDrain() {
  GifDrainThread* thread = drain_thread_.load();
  if (thread != nullptr && thread->Running()) thread->Notify();
}

void GifArbiter::submit(GifPath path, const uint8_t* bytes, size_t count, bool flag) {
  if (bytes == nullptr || count < kMinPacket) return;
  if (submit_observer_) submit_observer_(submit_user_, path, bytes, count);
  GifArbiterPacket packet = MakePacket(path, flag, bytes, count);
  packet.bytes.assign(bytes, bytes + count);
  Enqueue(std::move(packet));
}

void GifArbiter::submitOwned(GifPath path, std::vector<uint8_t>&& bytes, bool flag) {
  // Taking ownership first leaves the caller's vector empty even when the packet is dropped.
  std::vector<uint8_t> owned = std::move(bytes);
  if (owned.size() < kMinPacket) return;
  if (submit_observer_) submit_observer_(submit_user_, path, owned.data(), owned.size());
  GifArbiterPacket packet = MakePacket(path, flag, owned.data(), owned.size());
  packet.bytes = std::move(owned);
  Enqueue(std::move(packet));
}

void GifArbiter::submitDirectOwned(std::vector<uint8_t>&& bytes, std::function<void(bool)> done) {
  std::vector<uint8_t> owned = std::move(bytes);
  // A packet dropped here never has its `done` called.
  if (owned.size() < kMinPacket) return;
  if (submit_observer_) submit_observer_(submit_user_, kGifPath1, owned.data(), owned.size());
  GifArbiterPacket packet;
  packet.path = kGifPath1;
  packet.bytes = std::move(owned);
  packet.done = std::move(done);
  Enqueue(std::move(packet));
}

void GifArbiter::submitOrdered(std::function<void()> ordered) {
  if (!ordered) return;
  GifArbiterPacket packet;
  packet.path = kGifPath1;
  packet.ordered = std::move(ordered);
  Enqueue(std::move(packet));
}

void GifArbiter::Enqueue(GifArbiterPacket&& packet) {
  // Counted before a drain can see the packet, so the subtraction in `RetirePackets` cannot come
  // first and wrap the unsigned total.
  pending_bytes_ += packet.bytes.size();
  if (marker_owner_ != nullptr && marker_owner_->WorkerRunning()) {
    if (marker_owner_->Capturing()) {
      // The marker's slot is already counted, so a captured packet raises only the byte count. A
      // null marker falls through to the inbox.
      if (std::shared_ptr<GifMtvuMarker> marker = marker_owner_->CurrentMarker()) {
        marker->packets.push_back(std::move(packet));
        return;
      }
    }
    PushInbox(std::move(packet));
    return;
  }
  // Behind a running drain thread, or behind slots already queued, a packet waits its turn.
  if (ForeignToRunningDrain() || pending_slots_.load() != 0) {
    PushInbox(std::move(packet));
    return;
  }
  // Reached only with no slots queued, so the unlocked append cannot overtake an inbox packet.
  ready_.push_back(std::move(packet));
}

void GifArbiter::PushInbox(GifArbiterPacket&& packet) {
  {
    std::lock_guard<std::mutex> lock(inbox_mutex_);
    inbox_.push_back(InboxSlot{std::move(packet), nullptr});
    ++pending_slots_;
  }
  NotifyDrain();
}

std::vector<uint8_t> GifArbiter::acquireBuffer() {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  if (pool_.empty()) return {};
  std::vector<uint8_t> buffer = std::move(pool_.back());
  pool_.pop_back();
  buffer.clear();
  return buffer;
}

void GifArbiter::recycleBuffer(std::vector<uint8_t>&& buffer) {
  std::vector<uint8_t> owned = std::move(buffer);
  if (!Poolable(owned)) return;
  owned.clear();
  std::lock_guard<std::mutex> lock(pool_mutex_);
  if (pool_.size() < kPoolLimit) pool_.push_back(std::move(owned));
}

size_t GifArbiter::PoolSize() const {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  return pool_.size();
}

std::shared_ptr<GifMtvuMarker> GifArbiter::openMarker() {
  auto marker = std::make_shared<GifMtvuMarker>();
  GifArbiterPacket placeholder;
  placeholder.path = kGifPath3;
  std::lock_guard<std::mutex> lock(inbox_mutex_);
  // The slot takes its place now; `collectReady` uses the marker's packets and never this
  // placeholder. No drain is notified, since an unsealed marker gives it nothing to collect.
  inbox_.push_back(InboxSlot{std::move(placeholder), marker});
  ++pending_slots_;
  return marker;
}

void GifArbiter::sealMarker(const std::shared_ptr<GifMtvuMarker>& marker) {
  if (!marker) return;
  {
    std::lock_guard<std::mutex> lock(inbox_mutex_);
    // Sealing twice would count the marker twice (or subtract its bytes twice).
    if (marker->sealed) return;
    marker->sealed = true;
    // `clear` left an open marker's bytes in the count, so they come off here; the marker is no
    // longer in the inbox and must not raise the sealed count.
    if (marker->discarded) {
      for (const GifArbiterPacket& p : marker->packets) pending_bytes_ -= p.bytes.size();
      return;
    }
    ++sealed_count_;
  }
  NotifyDrain();
}

// Moves slots in order up to the first unsealed marker. With A, an open marker and B queued, only
// A moves; once the marker is sealed holding P and Q, the next call appends P, Q, B. Bytes stay
// counted until the packets are retired.
void GifArbiter::collectReady() {
  std::lock_guard<std::mutex> lock(inbox_mutex_);
  while (!inbox_.empty()) {
    InboxSlot& slot = inbox_.front();
    if (slot.marker) {
      if (!slot.marker->sealed) break;
      for (GifArbiterPacket& p : slot.marker->packets) ready_.push_back(std::move(p));
      slot.marker->packets.clear();
      --sealed_count_;
    } else {
      ready_.push_back(std::move(slot.packet));
    }
    inbox_.pop_front();
    --pending_slots_;
  }
}

void GifArbiter::openBoundary(uint32_t id, uint64_t argument) {
  // The exchange resets the flag, so each boundary is judged only by the feeds noted since the one
  // before.
  if (!fed_since_boundary_.exchange(false)) ++empty_boundaries_;
  GifArbiterPacket packet;
  packet.path = kGifPath3;
  packet.boundary = id == 0 ? 1 : id;
  packet.boundary_arg = argument;
  ++boundaries_opened_;
  // Bypasses `Enqueue`, so no marker captures the boundary.
  PushInbox(std::move(packet));
}

bool GifArbiter::dispatchBoundaryInline(const GifArbiterPacket& packet) {
  if (packet.boundary == 0) return false;
  ++boundaries_dispatched_;
  if (hook_ != nullptr) hook_->OnBoundary(packet.boundary, packet.boundary_arg);
  return true;
}

GifBoundaryStats GifArbiter::boundary_stats() const {
  return GifBoundaryStats{boundaries_opened_.load(), boundaries_dispatched_.load(),
                          empty_boundaries_.load()};
}

void GifArbiter::drain() {
  if (ForeignToRunningDrain()) {
    // Only wakes the thread and returns; a caller that needs the data fed waits with `DrainFence`.
    drain_thread_.load()->Notify();
    return;
  }
  DrainPass();
}

void GifArbiter::FeedPacket(GifArbiterPacket& packet, bool* fed_path3) {
  if (drain_observer_) drain_observer_(drain_user_, packet);
  // Boundaries and ordered callbacks return before the PATH3 test below, so a boundary, though
  // labelled PATH3, does not by itself cause `FinishPath3`.
  if (dispatchBoundaryInline(packet)) return;
  if (packet.ordered) {
    packet.ordered();
    return;
  }
  bool feed = true;
  if (packet.done) {
    bool idle = parser_.Idle();
    packet.done(idle);
    feed = !idle;
  }
  if (feed && !packet.bytes.empty()) {
    parser_.ReceiveData(packet.path, packet.bytes.data(), packet.bytes.size());
  }
  if (packet.path == kGifPath3) *fed_path3 = true;
}

void GifArbiter::RetirePackets() {
  uint64_t bytes = 0;
  for (GifArbiterPacket& packet : ready_) {
    bytes += packet.bytes.size();
    recycleBuffer(std::move(packet.bytes));
  }
  // Lowered only after the whole pass, so `hasPending` on another thread stays true while
  // collected payloads are being fed.
  pending_bytes_ -= bytes;
  drained_packets_ += ready_.size();
  ready_.clear();
}

void GifArbiter::DrainPass() {
  TickProfile::Scope scope(TickProfile::kGifDrain);
  // The inbox is collected once per pass; slots pushed there later wait for the next one.
  if (pending_slots_.load() != 0) collectReady();
  bool fed_path3 = false;
  // Callbacks may append to the ready list; those packets are fed in this pass too.
  for (size_t i = 0; i < ready_.size(); ++i) FeedPacket(ready_[i], &fed_path3);
  if (fed_path3) parser_.FinishPath3();
  RetirePackets();
}

bool GifArbiter::hasPending() const {
  if (ForeignToRunningDrain()) {
    // The ready list belongs to the drain thread, so only atomics are read here. `Working` covers
    // collected packets without bytes, such as ordered callbacks, which neither counter shows.
    if (pending_slots_.load() != 0 || pending_bytes_.load() != 0) return true;
    return drain_thread_.load()->Working();
  }
  if (!ready_.empty()) return true;
  if (pending_slots_.load() == 0) return false;
  std::lock_guard<std::mutex> lock(inbox_mutex_);
  return !inbox_.empty();
}

void GifArbiter::clear() {
  uint64_t bytes = 0;
  for (const GifArbiterPacket& packet : ready_) bytes += packet.bytes.size();
  ready_.clear();
  fed_since_boundary_ = false;
  std::lock_guard<std::mutex> lock(inbox_mutex_);
  for (InboxSlot& slot : inbox_) {
    if (!slot.marker) {
      bytes += slot.packet.bytes.size();
      continue;
    }
    // An open marker's bytes leave the count when it is sealed.
    if (slot.marker->sealed) {
      for (const GifArbiterPacket& p : slot.marker->packets) bytes += p.bytes.size();
    }
    slot.marker->discarded = true;
  }
  pending_slots_ -= inbox_.size();
  // Subtracted rather than zeroed, because an open marker's bytes must remain: with 64 ready bytes
  // and 32 in an open marker, 96 drops to 32 here and to 0 when the marker is sealed.
  pending_bytes_ -= bytes;
  inbox_.clear();
  sealed_count_ = 0;
}

bool GifArbiter::WorkerRunning() const {
  return marker_owner_ != nullptr && marker_owner_->WorkerRunning();
}

bool GifArbiter::DrainThreadRunning() const {
  GifDrainThread* thread = drain_thread_.load();
  return thread != nullptr && thread->Running();
}

bool GifArbiter::OnDrainThread() const {
  GifDrainThread* thread = drain_thread_.load();
  return thread != nullptr && thread->OnDrainThread();
}

void GifArbiter::DrainFence() {
  if (GifDrainThread* thread = drain_thread_.load()) thread->DrainFence();
}

}  // namespace orvo::ee
