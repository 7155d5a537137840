#pragma once
// The mod files a disc overlay reads from, by number, with at most kMaxOpen descriptors open at a
// time: a layer of 20,000 files would otherwise need 20,000 descriptors, far past the usual soft
// limit of 1,024. A file is opened when it is added (to check it and measure it), closed when the
// cache needs room, and reopened on the next read. Descriptors in use by a read are never closed
// under it. Thread-safe: reads come from the game thread and the disc reader thread.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvo::app {

class PayloadFiles {
 public:
  static constexpr size_t kMaxOpen = 256;

  explicit PayloadFiles(size_t max_open = kMaxOpen) : max_open_(max_open < 1 ? 1 : max_open) {}
  ~PayloadFiles() { Clear(); }
  PayloadFiles(const PayloadFiles&) = delete;
  PayloadFiles& operator=(const PayloadFiles&) = delete;

  // The file's number (the same path gives the same number), or -1 when it cannot be opened as a
  // regular file. `size` (may be null) gets its size, -1 when it cannot be read.
  int32_t Open(const std::string& host_path, int64_t* size);
  // Positioned read of file `number`: bytes read, 0 at its end, -1 on an error, an unknown number
  // or a file that can no longer be opened.
  int64_t Pread(int32_t number, void* buffer, size_t length, uint64_t offset) const;
  // Closes every descriptor and forgets every file.
  void Clear();

  size_t open_count() const;

 private:
  struct Slot {
    std::string path;
    int fd = -1;
    uint32_t users = 0;                // reads running on fd
    std::list<int32_t>::iterator lru = {};  // valid while fd >= 0
  };
  // Under the lock: the slot's descriptor, opened (making room) when needed, marked used.
  int Acquire(int32_t number) const;
  void MakeRoom() const;

  const size_t max_open_;
  mutable std::mutex mutex_;
  mutable std::vector<Slot> slots_;
  mutable std::list<int32_t> lru_;  // open slots, most recently used first
  std::map<std::string, int32_t> by_path_;
};

}  // namespace orvo::app
