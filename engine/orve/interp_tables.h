// The scene interpolator's per-picture tables: an open-addressing index from 64-bit keys to
// 32-bit values and lists of values per key that keep the order they were added in. Both are
// emptied in constant time and keep their storage, so a picture allocates nothing once the
// tables have grown to the largest picture seen. Keys may be any value, 0 included.
// Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::orve {

class KeyIndex {
 public:
  // Empties the index; it keeps the size the most keys it has held needed.
  void Clear() {
    size_ = 0;
    if (++stamp_ == 0) {  // stamps wrapped: every slot must read empty again
      for (Slot& s : slots_) s.stamp = 0;
      stamp_ = 1;
    }
  }

  // The value stored under `key`, or null.
  uint32_t* Find(uint64_t key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.stamp != stamp_) return nullptr;
      if (s.key == key) return &s.value;
    }
  }

  // The value under `key`, storing `value` first when the key is new; `*added` tells which.
  uint32_t& Insert(uint64_t key, uint32_t value, bool* added) {
    if ((size_ + 1) * 2 > slots_.size()) Resize((size_ + 1) * 2);
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.stamp != stamp_) {
        s = {key, value, stamp_};
        ++size_;
        *added = true;
        return s.value;
      }
      if (s.key == key) {
        *added = false;
        return s.value;
      }
    }
  }

  // Starts loading the slot where a look-up of `key` begins, ahead of the look-up itself. The
  // address is worked out as an integer (an empty index has none; a prefetch never faults), and
  // without a branch, which GCC takes as a reason to drop the prefetch.
  void Prefetch(uint64_t key) const {
    __builtin_prefetch(reinterpret_cast<const void*>(
        reinterpret_cast<uintptr_t>(slots_.data()) + Home(key) * sizeof(Slot)));
  }

  size_t size() const { return size_; }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t value = 0;
    uint32_t stamp = 0;  // equal to stamp_ when the slot holds a key of this filling
  };

  size_t Home(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
  }

  void Resize(size_t at_least) {
    size_t n = 16;
    int bits = 4;
    while (n < at_least) n *= 2, ++bits;
    std::vector<Slot> old;
    old.swap(slots_);
    const uint32_t old_stamp = stamp_;
    slots_.assign(n, Slot{});
    mask_ = n - 1;
    shift_ = 64 - bits;
    stamp_ = 1;
    size_ = 0;
    bool added = false;
    for (const Slot& s : old) {
      if (s.stamp == old_stamp) Insert(s.key, s.value, &added);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 63;  // below 64 even while empty: Prefetch works out a home slot then too
  uint32_t stamp_ = 1;
  size_t size_ = 0;
};

// Lists of 32-bit values per 64-bit key, each in the order its values were added.
class KeyLists {
 public:
  static constexpr uint32_t kEnd = 0xFFFFFFFFu;

  void Clear() {
    index_.Clear();
    ends_.clear();
    nodes_.clear();
  }

  void Append(uint64_t key, uint32_t value) { AppendTo(ListFor(key), value); }

  // `key`'s list, made (empty) when new: walk it from Head, add to it with AppendTo.
  uint32_t ListFor(uint64_t key) {
    bool added = false;
    const uint32_t list = index_.Insert(key, static_cast<uint32_t>(ends_.size()), &added);
    if (added) ends_.push_back({kEnd, kEnd});
    return list;
  }
  uint32_t Head(uint32_t list) const { return ends_[list].first; }
  void AppendTo(uint32_t list, uint32_t value) {
    const uint32_t node = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({value, kEnd});
    Ends& ends = ends_[list];
    if (ends.first == kEnd) {
      ends = {node, node};
    } else {
      nodes_[ends.last].next = node;
      ends.last = node;
    }
  }

  // The first node of `key`'s list, or kEnd; walk with Value and Next.
  uint32_t First(uint64_t key) {
    const uint32_t* list = index_.Find(key);
    return list == nullptr ? kEnd : ends_[*list].first;
  }
  void Prefetch(uint64_t key) const { index_.Prefetch(key); }
  uint32_t Value(uint32_t node) const { return nodes_[node].value; }
  uint32_t Next(uint32_t node) const { return nodes_[node].next; }
  bool empty() const { return nodes_.empty(); }

 private:
  struct Ends {
    uint32_t first, last;
  };
  struct Node {
    uint32_t value, next;
  };
  KeyIndex index_;
  std::vector<Ends> ends_;
  std::vector<Node> nodes_;
};

}  // namespace orvo::orve
