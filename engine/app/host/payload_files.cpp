/*
 * Serves positioned reads of numbered files while keeping the count of open descriptors near a
 * bound. Open gives a path its number, Acquire opens or reuses the descriptor behind a number, and
 * MakeRoom closes idle ones from the old end of the list. The slots, the list and the path map
 * change only under the mutex.
 */
#include "engine/app/host/payload_files.h"

#include "engine/base/whole_file.h"
#include "engine/platform/host.h"

namespace orvo::app {

void PayloadFiles::MakeRoom() const {
  // The least recently used descriptor that no read holds; all in use: go past the bound.
  for (auto it = lru_.end(); lru_.size() >= max_open_ && it != lru_.begin();) {
    // erase returns the element after the erased one, so this step back lands on the next older
    // candidate in either case.
    --it;
    Slot& slot = slots_[size_t(*it)];
    if (slot.users != 0) continue;
    orvo::host::FdClose(slot.fd);
    slot.fd = -1;
    it = lru_.erase(it);
  }
}

int PayloadFiles::Acquire(int32_t number) const {
  if (number < 0 || size_t(number) >= slots_.size()) return -1;
  Slot& slot = slots_[size_t(number)];
  if (slot.fd < 0) {
    MakeRoom();
    slot.fd = orvo::file::OpenRegular(slot.path, nullptr, nullptr);
    if (slot.fd < 0) return -1;
    lru_.push_front(number);
    slot.lru = lru_.begin();
  } else {
    lru_.splice(lru_.begin(), lru_, slot.lru);
  }
  // The count is raised under the lock, so MakeRoom passes over this descriptor until the read
  // lowers it again.
  ++slot.users;
  return slot.fd;
}

int32_t PayloadFiles::Open(const std::string& host_path, int64_t* size) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t number;
  if (auto it = by_path_.find(host_path); it != by_path_.end()) {
    number = it->second;
  } else {
    number = int32_t(slots_.size());
    slots_.push_back(Slot{host_path});
  }
  const int fd = Acquire(number);
  if (fd < 0) {
    // Only a slot added by this call is taken back; a known path keeps its number.
    if (by_path_.count(host_path) == 0) slots_.pop_back();
    return -1;
  }
  by_path_.emplace(host_path, number);
  if (size) *size = orvo::host::FdSize(fd);
  --slots_[size_t(number)].users;
  return number;
}

int64_t PayloadFiles::Pread(int32_t number, void* buffer, size_t length, uint64_t offset) const {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd = Acquire(number);
  }
  if (fd < 0) return -1;
  // Read without the lock, so a slow read does not hold up other threads.
  const int64_t got = orvo::host::FdPread(fd, buffer, length, offset);
  std::lock_guard<std::mutex> lock(mutex_);
  --slots_[size_t(number)].users;
  return got;
}

void PayloadFiles::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& slot : slots_)
    if (slot.fd >= 0) orvo::host::FdClose(slot.fd);
  slots_.clear();
  lru_.clear();
  by_path_.clear();
}

size_t PayloadFiles::open_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lru_.size();
}

}  // namespace orvo::app
