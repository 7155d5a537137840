/*
 * Keeps a fixed table of ready threads and elects one entry as owner, the most urgent first and
 * the longest ready among equals. The owner keeps its slot while it runs, so a yield is simply a
 * new election. Operations change the table under the state lock, call ReleaseLocked or
 * ElectLocked, then notify after unlocking, and the elected thread wakes in WaitForToken.
 * Thread-local variables record which tid the host thread runs and whether it holds the token, so
 * they describe the caller alone. A slot must be freed before its owner releases, or the election
 * could pick the same thread again.
 */
#include "engine/ee/kernel/run_token.h"

#include <atomic>

namespace orvo::ee {
namespace {

std::atomic<uint64_t> g_seq{1};

thread_local int32_t t_tid = EeRunToken::kNoThread;  // the guest tid this host thread runs
thread_local int32_t t_prio = 0;                     // its priority as last told to the token
// Set by WaitForToken and cleared by the calling thread itself after it releases, so it is read
// without the lock.
thread_local bool t_holds = false;
thread_local bool t_guest_attached = false;  // counted in `attached_`
// Nesting depth of ParkBegin and ParkEnd; the token changes hands just at the outermost pair.
thread_local int32_t t_park_depth = 0;

}  // namespace

EeRunToken& EeRunToken::Instance() {
  static EeRunToken* const token = new EeRunToken;
  return *token;
}

uint64_t EeRunToken::NextSeq() { return g_seq.fetch_add(1); }

void EeRunToken::SetPostAcquireHook(void (*hook)()) {
  std::lock_guard<std::mutex> lock(state_lock_);
  post_acquire_hook_ = hook;
}

// The pointer is copied under the lock but called outside it: std::mutex is not recursive, so a
// hook that used the token would otherwise deadlock.
void EeRunToken::RunPostAcquire() {
  void (*hook)() = nullptr;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    hook = post_acquire_hook_;
  }
  if (hook != nullptr) hook();
}

EeRunToken::ReadySlot* EeRunToken::FindReady(int32_t tid) {
  for (ReadySlot& slot : ready_) {
    if (slot.used && slot.tid == tid) return &slot;
  }
  return nullptr;
}

// Reuses the tid's slot, else claims a free one; null means the table is full. A fresh slot has
// seq 0 and a leftover priority, so the caller must set the priority and a number before an
// election.
EeRunToken::ReadySlot* EeRunToken::SlotFor(int32_t tid) {
  if (ReadySlot* slot = FindReady(tid)) return slot;
  for (ReadySlot& slot : ready_) {
    if (!slot.used) {
      slot.used = true;
      slot.tid = tid;
      slot.seq = 0;
      return &slot;
    }
  }
  return nullptr;
}

void EeRunToken::FreeSlot(int32_t tid) {
  if (ReadySlot* slot = FindReady(tid)) {
    slot->used = false;
    slot->tid = kNoThread;
  }
}

bool EeRunToken::RetiredLocked(int32_t tid) const {
  return tid >= 0 && tid < kRetiredTids && retired_[tid];
}

bool EeRunToken::IsRetired(int32_t tid) {
  std::lock_guard<std::mutex> lock(state_lock_);
  return RetiredLocked(tid);
}

void EeRunToken::SetRetired(int32_t tid, bool retired) {
  std::lock_guard<std::mutex> lock(state_lock_);
  if (tid >= 0 && tid < kRetiredTids) retired_[tid] = retired;
}

// Lower priority number wins, then lower seq. With slots (priority 40, seq 5), (30, 9) and (30,
// 7), the last is elected. While elections are held, or with an empty table, nobody owns the
// token. The winner counts as running once it has woken in WaitForToken.
void EeRunToken::ElectLocked() {
  const ReadySlot* best = nullptr;
  for (const ReadySlot& slot : ready_) {
    if (!slot.used) continue;
    if (best == nullptr || slot.priority < best->priority ||
        (slot.priority == best->priority && slot.seq < best->seq)) {
      best = &slot;
    }
  }
  owner_ = election_held_ || best == nullptr ? kNoThread : best->tid;
  owner_running_ = false;
}

// Does nothing when tid is not the owner, so a thread can leave the table without disturbing
// whoever runs.
void EeRunToken::ReleaseLocked(int32_t tid) {
  if (owner_ == tid) ElectLocked();
}

void EeRunToken::WaitForToken(int32_t tid) {
  std::unique_lock<std::mutex> lock(state_lock_);
  // Shutdown also satisfies the wait, so a return does not by itself prove that tid was elected.
  changed_.wait(lock, [&] { return owner_ == tid || shutdown_; });
  owner_running_ = true;
  t_holds = true;
}

void EeRunToken::AcquireSlow(int32_t tid) { WaitForToken(tid); }

void EeRunToken::GuestEnter(int32_t tid, int32_t priority) {
  t_tid = tid;
  t_prio = priority;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    // Counted once per host thread even if it enters again, which keeps `attached_` balanced with
    // the single decrement in GuestExit.
    if (!t_guest_attached) {
      attached_ += 1;
      t_guest_attached = true;
    }
    if (tid >= 0 && tid < kRetiredTids) retired_[tid] = false;
    if (ReadySlot* slot = SlotFor(tid)) {
      // A thread made ready before its host thread arrived already has a number and keeps its
      // place in the queue.
      if (slot->seq == 0) slot->seq = NextSeq();
      slot->priority = priority;
    }
    // An existing owner is left alone; the newcomer waits for a later release.
    if (owner_ == kNoThread) ElectLocked();
  }
  changed_.notify_all();
  WaitForToken(tid);
  RunPostAcquire();
}

void EeRunToken::GuestExit(int32_t tid) {
  if (t_tid != tid) return;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    if (t_guest_attached) {
      attached_ -= 1;
      t_guest_attached = false;
    }
    // Slot first, then the retired mark, then the release: the election must not see the leaving
    // thread, and a late MakeReady must find it retired.
    FreeSlot(tid);
    if (tid >= 0 && tid < kRetiredTids) retired_[tid] = true;
    ReleaseLocked(tid);
  }
  changed_.notify_all();
  t_holds = false;
  t_tid = kNoThread;
}

void EeRunToken::BlockBegin(int32_t tid) {
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    FreeSlot(tid);
    ReleaseLocked(tid);
  }
  changed_.notify_all();
  t_holds = false;
}

// Rejoins with a new sequence number, behind threads of the same priority that are already ready.
// If a waker has already called MakeReady for this tid, that earlier slot and its place stand.
void EeRunToken::BlockEnd(int32_t tid) {
  MakeReady(tid, t_prio);
  WaitForToken(tid);
  RunPostAcquire();
}

void EeRunToken::MakeReadyLocked(int32_t tid, int32_t priority, bool* notify) {
  *notify = false;
  // The slot is checked before the retired mark, so a tid still in the table passes even when
  // marked retired. Refusal and a full table leave `notify` false, since nothing changed that a
  // waiter could act on.
  if (FindReady(tid) == nullptr) {
    if (RetiredLocked(tid)) {
      retired_ready_noops_ += 1;
      return;
    }
    ReadySlot* slot = SlotFor(tid);
    if (slot == nullptr) return;
    slot->priority = priority;
    slot->seq = NextSeq();
  }
  if (owner_ == kNoThread) ElectLocked();
  *notify = true;
}

void EeRunToken::MakeReady(int32_t tid, int32_t priority) {
  bool notify = false;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    MakeReadyLocked(tid, priority, &notify);
  }
  if (notify) changed_.notify_all();
}

// Nested example: depth 0 to 1 calls BlockBegin, 1 to 2 does nothing, 2 to 1 does nothing, and 1
// to 0 calls BlockEnd.
void EeRunToken::ParkBegin() {
  if (t_tid == kNoThread) return;
  const int32_t before = t_park_depth;
  t_park_depth += 1;
  if (before <= 0) BlockBegin(t_tid);
}

void EeRunToken::ParkEnd() {
  if (t_tid == kNoThread) return;
  t_park_depth -= 1;
  if (t_park_depth <= 0) BlockEnd(t_tid);
}

// The slot takes precedence over t_prio, because SetPriority called from another host thread can
// update the slot but not this thread's local copy.
int32_t EeRunToken::CallerPriorityLocked() const {
  for (const ReadySlot& slot : ready_) {
    if (slot.used && slot.tid == t_tid) return slot.priority;
  }
  return t_prio;
}

void EeRunToken::PreemptPoint() {
  if (!t_holds || t_tid == kNoThread) return;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    const int32_t mine = CallerPriorityLocked();
    bool more_urgent = false;
    for (const ReadySlot& slot : ready_) {
      // Strictly less, so equal priorities never preempt each other; sharing within a level goes
      // through Rotate.
      if (slot.used && slot.tid != t_tid && slot.priority < mine) more_urgent = true;
    }
    if (!more_urgent) return;
    // The slot and its seq stay, so the caller resumes ahead of peers that became ready after it.
    // A caller with seq 5 still beats a peer with seq 9 once the urgent thread blocks.
    ReleaseLocked(t_tid);
  }
  changed_.notify_all();
  t_holds = false;
  WaitForToken(t_tid);
  RunPostAcquire();
}

void EeRunToken::Rotate(int32_t priority) {
  if (!t_holds || t_tid == kNoThread) return;
  int32_t mine = 0;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    mine = CallerPriorityLocked();
  }
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    if (mine != priority) {
      ReadySlot* first = nullptr;
      for (ReadySlot& slot : ready_) {
        if (slot.used && slot.priority == priority && (first == nullptr || slot.seq < first->seq)) {
          first = &slot;
        }
      }
      // Renumbering the oldest entry puts it last: seqs 3, 6, 8 become 6, 8 and a new highest
      // number.
      if (first != nullptr) first->seq = NextSeq();
      return;
    }
    // The new number must come before the release, or the caller would win again on its old one.
    // With caller seq 5 and peer seq 7, the caller gets, say, 8 and the peer is elected, provided
    // nothing more urgent is ready.
    if (ReadySlot* own = FindReady(t_tid)) own->seq = NextSeq();
    bool peer = false;
    for (const ReadySlot& slot : ready_) {
      if (slot.used && slot.tid != t_tid && slot.priority == priority) peer = true;
    }
    if (!peer) return;
    ReleaseLocked(t_tid);
  }
  changed_.notify_all();
  t_holds = false;
  WaitForToken(t_tid);
  RunPostAcquire();
}

void EeRunToken::SetPriority(int32_t tid, int32_t priority) {
  // Updates the caller's own copy too, because BlockEnd rejoins with t_prio when there is no slot
  // to hold the priority.
  if (t_tid == tid) t_prio = priority;
  std::lock_guard<std::mutex> lock(state_lock_);
  if (ReadySlot* slot = FindReady(tid)) {
    slot->priority = priority;
    slot->seq = NextSeq();
  }
}

void EeRunToken::Drop(int32_t tid) {
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    FreeSlot(tid);
    ReleaseLocked(tid);
  }
  changed_.notify_all();
}

void EeRunToken::BeginRelaunch() {
  const int32_t tid = t_tid;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    // Elections are held before GuestExit, so its release leaves the token without an owner
    // instead of waking another guest thread.
    election_held_ = true;
  }
  if (tid != kNoThread && tid != kGateTid) GuestExit(tid);
  std::lock_guard<std::mutex> lock(state_lock_);
  owner_ = kNoThread;
  owner_running_ = false;
}

void EeRunToken::EndRelaunch() {
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    election_held_ = false;
    // Threads that became ready during the hold are still in the table, so one election here is
    // enough to start the best of them.
    ElectLocked();
  }
  changed_.notify_all();
}

void EeRunToken::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    shutdown_ = true;
  }
  changed_.notify_all();
}

bool EeRunToken::RestartAfterJoin(std::string* error) {
  std::lock_guard<std::mutex> lock(state_lock_);
  // Every condition is tested before anything is written, which is why a refusal leaves the state
  // as it was.
  if (!shutdown_ || attached_ != 0 || gates_ != 0 || t_holds || t_guest_attached) {
    if (error) *error = "Execution token still has an active owner or has not been stopped.";
    return false;
  }
  for (ReadySlot& slot : ready_) slot = ReadySlot{};
  for (bool& mark : retired_) mark = false;
  owner_ = kNoThread;
  owner_running_ = false;
  shutdown_ = false;
  election_held_ = false;
  t_tid = kNoThread;
  t_prio = 0;
  t_park_depth = 0;
  if (error) error->clear();
  return true;
}

bool EeRunToken::CurrentThreadHoldsToken() { return t_holds; }
int32_t EeRunToken::CurrentTid() { return t_tid; }

bool EeRunToken::ElectionHeld() {
  std::lock_guard<std::mutex> lock(state_lock_);
  return election_held_;
}

int32_t EeRunToken::OwnerForTest() {
  std::lock_guard<std::mutex> lock(state_lock_);
  return owner_;
}

uint64_t EeRunToken::RetiredReadyNoops() {
  std::lock_guard<std::mutex> lock(state_lock_);
  return retired_ready_noops_;
}

bool EeRunToken::AnyReadyBesides(int32_t tid) {
  std::lock_guard<std::mutex> lock(state_lock_);
  for (const ReadySlot& slot : ready_) {
    if (slot.used && slot.tid != tid) return true;
  }
  return false;
}

bool EeRunToken::CanCaptureCurrentThread() {
  std::lock_guard<std::mutex> lock(state_lock_);
  // A tid of at least 1 rules out gates and unattached threads, and `owner_` is compared because
  // t_holds alone is not proof of election.
  return t_holds && t_tid >= 1 && t_park_depth == 0 && !shutdown_ && !election_held_ &&
         owner_ == t_tid && owner_running_;
}

void EeRunToken::ResetForTest() {
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    for (ReadySlot& slot : ready_) slot = ReadySlot{};
    for (bool& mark : retired_) mark = false;
    retired_ready_noops_ = 0;
    owner_ = kNoThread;
    owner_running_ = false;
    shutdown_ = false;
    election_held_ = false;
    attached_ = 0;
    gates_ = 0;
  }
  changed_.notify_all();
  t_tid = kNoThread;
  t_prio = 0;
  t_holds = false;
  t_park_depth = 0;
  t_guest_attached = false;
}

EeRunToken::HostGate::HostGate() {
  EeRunToken& token = Instance();
  // Gates share one tid and therefore one slot, so this lock lets just one of them use it at a
  // time.
  token.gate_lock_.lock();
  {
    std::lock_guard<std::mutex> lock(token.state_lock_);
    // Counted before the wait, so RestartAfterJoin also refuses while a gate is still queued for
    // the token.
    token.gates_ += 1;
  }
  t_tid = kGateTid;
  t_prio = kGatePriority;
  // Priority -1 beats guest priorities from 0 up in the next election, but a running guest thread
  // is not interrupted; it gives way at its next block, exit or preemption point.
  token.MakeReady(kGateTid, kGatePriority);
  token.WaitForToken(kGateTid);
}

EeRunToken::HostGate::~HostGate() {
  EeRunToken& token = Instance();
  {
    std::lock_guard<std::mutex> lock(token.state_lock_);
    token.gates_ -= 1;
    token.FreeSlot(kGateTid);
    token.ReleaseLocked(kGateTid);
  }
  token.changed_.notify_all();
  t_holds = false;
  t_tid = kNoThread;
  t_prio = 0;
  // Unlocked last, so the next gate cannot claim the shared slot before this one has freed it.
  token.gate_lock_.unlock();
}

// The decision is stored, so the destructor matches what the constructor did even if the thread's
// tid changes in between.
EeRunToken::ParkScope::ParkScope() : active_(t_tid != kNoThread && t_tid != kGateTid) {
  if (active_) Instance().ParkBegin();
}

EeRunToken::ParkScope::~ParkScope() {
  if (active_) Instance().ParkEnd();
}

}  // namespace orvo::ee
