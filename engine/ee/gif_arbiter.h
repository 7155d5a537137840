// `GifArbiter`: merges the packets of the three GIF paths into the one ordered stream the GIF
// parser consumes. There is no priority between paths: packets reach the parser in submission
// order, refined by two mechanisms. An MTVU marker reserves a place for packets a VU1 worker will
// produce later and holds back everything behind it until the worker seals it; a boundary packet
// marks a point in the stream and is reported to a hook when the drain reaches it.
//
// Threads: producers submit from any thread. Without a running drain thread, submissions and
// drains must come from one thread at a time (packets then go straight to the ready list). With
// one running (`GifDrainThread`), every submission from another thread that no marker captures
// goes through the inbox and the drain thread feeds the parser. The inbox mutex guards the inbox
// and the markers' flags, the pool mutex the buffer pool; counters are atomic. Callbacks
// (observers, `done`, `ordered`, the boundary hook) run on the draining thread with no arbiter
// lock held and may submit further packets. `clear` touches the ready list: call it on the
// draining side.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ee/gif_tag.h"

namespace orvo::ee {

class GifParser;
class GifDrainThread;

struct GifArbiterPacket {
  GifPath path = kGifPath3;
  bool path2_flag = false;   // a PATH2 submission made with its flag set
  bool path3_image = false;  // a PATH3 submission whose first tag is IMAGE (FLG 2)
  std::vector<uint8_t> bytes;
  std::function<void(bool idle)> done;  // direct packets
  std::function<void()> ordered;        // ordered callbacks
  uint32_t boundary = 0;                // 0: not a boundary
  uint64_t boundary_arg = 0;
};

// Shared between the arbiter's inbox and the marker's owner. The owner's appends (through the
// arbiter while it captures) must end before it seals the marker.
struct GifMtvuMarker {
  std::vector<GifArbiterPacket> packets;  // in arrival order
  bool sealed = false;
  bool discarded = false;  // the arbiter was cleared while the marker was in its inbox
};

class GifBoundaryHook {
 public:
  virtual ~GifBoundaryHook() = default;
  virtual void OnBoundary(uint32_t id, uint64_t argument) = 0;
};

// The VU1 worker that owns markers.
class GifMarkerOwner {
 public:
  virtual ~GifMarkerOwner() = default;
  virtual bool WorkerRunning() = 0;
  virtual bool Capturing() = 0;  // submissions made now belong to the current marker
  virtual std::shared_ptr<GifMtvuMarker> CurrentMarker() = 0;
};

struct GifBoundaryStats {
  uint64_t opened = 0;
  uint64_t dispatched = 0;
  uint64_t empty = 0;
};

class GifArbiter {
 public:
  using SubmitObserver = void (*)(void* user, GifPath path, const uint8_t* bytes, size_t count);
  using DrainObserver = void (*)(void* user, const GifArbiterPacket& packet);

  struct InboxSlot {
    GifArbiterPacket packet;
    std::shared_ptr<GifMtvuMarker> marker;  // empty for ordinary slots
  };

  static constexpr size_t kPoolLimit = 4;
  static constexpr size_t kPoolMinCapacity = 4096;
  static constexpr size_t kPoolMaxCapacity = 65536;

  explicit GifArbiter(GifParser& parser, GifBoundaryHook* hook = nullptr);
  GifArbiter(const GifArbiter&) = delete;
  GifArbiter& operator=(const GifArbiter&) = delete;

  void SetSubmitObserver(SubmitObserver observer, void* user);
  void SetDrainObserver(DrainObserver observer, void* user);
  void SetMarkerOwner(GifMarkerOwner* owner);
  void AttachDrainThread(GifDrainThread* thread);  // null detaches

  // Packets of fewer than 16 bytes (and null pointers) are dropped without a trace.
  void submit(GifPath path, const uint8_t* bytes, size_t count, bool flag);
  void submitOwned(GifPath path, std::vector<uint8_t>&& bytes, bool flag);
  // A PATH1 packet whose `done` is told at drain time whether the parser was idle; when it was,
  // the bytes are not fed (the callable has dealt with them).
  void submitDirectOwned(std::vector<uint8_t>&& bytes, std::function<void(bool)> done);
  // A callable run at its place in the stream; an empty one is ignored.
  void submitOrdered(std::function<void()> ordered);

  std::vector<uint8_t> acquireBuffer();  // the last recycled buffer, or an empty one
  void recycleBuffer(std::vector<uint8_t>&& buffer);
  size_t PoolSize() const;

  std::shared_ptr<GifMtvuMarker> openMarker();
  void sealMarker(const std::shared_ptr<GifMtvuMarker>& marker);  // a second seal does nothing
  bool hasSealedReady() const { return sealed_count_.load() != 0; }
  void collectReady();

  void openBoundary(uint32_t id, uint64_t argument);  // id 0 is delivered as 1
  void noteFeedForBoundary() { fed_since_boundary_ = true; }
  bool dispatchBoundaryInline(const GifArbiterPacket& packet);
  GifBoundaryStats boundary_stats() const;

  // Feeds what is ready: on the drain thread when one runs (it is notified), else here.
  void drain();
  void DrainPass();
  bool hasPending() const;
  // Drops every queued packet; the parser's state is left alone.
  void clear();

  uint64_t PendingBytes() const { return pending_bytes_.load(); }
  uint64_t PendingSlots() const { return pending_slots_.load(); }
  uint64_t DrainedPackets() const { return drained_packets_.load(); }
  bool WorkerRunning() const;
  bool DrainThreadRunning() const;
  bool OnDrainThread() const;
  void DrainFence();

 private:
  void Enqueue(GifArbiterPacket&& packet);
  void PushInbox(GifArbiterPacket&& packet);
  void NotifyDrain();
  void FeedPacket(GifArbiterPacket& packet, bool* fed_path3);
  void RetirePackets();
  bool ForeignToRunningDrain() const;

  GifParser& parser_;
  GifBoundaryHook* hook_;
  SubmitObserver submit_observer_ = nullptr;
  void* submit_user_ = nullptr;
  DrainObserver drain_observer_ = nullptr;
  void* drain_user_ = nullptr;
  GifMarkerOwner* marker_owner_ = nullptr;
  std::atomic<GifDrainThread*> drain_thread_{nullptr};
  // Touched only by the draining side. A deque, so callbacks that append while a pass walks it
  // leave the packet being handled where it is.
  std::deque<GifArbiterPacket> ready_;
  mutable std::mutex inbox_mutex_;
  std::deque<InboxSlot> inbox_;
  std::atomic<uint32_t> sealed_count_{0};
  std::atomic<uint64_t> pending_bytes_{0};
  std::atomic<uint64_t> pending_slots_{0};
  std::atomic<uint64_t> drained_packets_{0};
  std::atomic<uint64_t> boundaries_opened_{0};
  std::atomic<uint64_t> boundaries_dispatched_{0};
  std::atomic<uint64_t> empty_boundaries_{0};
  std::atomic<bool> fed_since_boundary_{false};
  mutable std::mutex pool_mutex_;
  std::vector<std::vector<uint8_t>> pool_;
};

}  // namespace orvo::ee
