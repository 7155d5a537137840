// The scene interpolator's per-picture tables: an open-addressing index from 64-bit keys to
// 32-bit values and lists of values per key that keep the order they were added in. Both are
// emptied in time of the keys they held (at most their slot table's size) and keep their storage,
// so a picture allocates nothing once the tables have grown to the largest picture seen. Keys may
// be any value, 0 included.
// Not thread-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::orve {

class KeyIndex {
 public:
  // Empties the index; it keeps the size the most keys it has held needed.
  void Clear() {
    if (size_ * 8 < slots_.size()) {
      // Newest first: the slots a key's search passed when it was added still hold older keys.
      for (size_t n = size_; n-- > 0;) slots_[SlotOf(entries_[n].key)] = kFree;
    } else {
      std::fill(slots_.begin(), slots_.end(), kFree);
    }
    size_ = 0;
  }

  // The value stored under `key`, or null.
  uint32_t* Find(uint64_t key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      const uint32_t n = slots_[i];
      if (n == kFree) return nullptr;
      if (entries_[n].key == key) return &entries_[n].value;
    }
  }

  // The value under `key`, storing `value` first when the key is new; `*added` tells which.
  uint32_t& Insert(uint64_t key, uint32_t value, bool* added) {
    if (size_ >= room_) GrowFor(1);
    return InsertReserved(key, value, added);
  }

  // Makes room for `more` keys beyond those held, so that as many InsertReserved calls need no
  // test of the room left (a loop reserves for a block of its draws at once).
  [[gnu::always_inline]] void Reserve(size_t more) {
    if (room_ - size_ < more) GrowFor(more);
  }

  // Insert where Reserve has made room for the key.
  [[gnu::always_inline]] uint32_t& InsertReserved(uint64_t key, uint32_t value, bool* added) {
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      const uint32_t n = slots_[i];
      if (n == kFree) {
        slots_[i] = static_cast<uint32_t>(size_);
        Entry& e = entries_[size_++];
        e = {key, value};
        *added = true;
        return e.value;
      }
      if (entries_[n].key == key) {
        *added = false;
        return entries_[n].value;
      }
    }
  }

  // Starts loading the slot where a look-up of `key` begins, ahead of the look-up itself. The
  // address is worked out as an integer (an empty index has none; a prefetch never faults), and
  // without a branch. Always inlined: GCC's interprocedural passes take a function that only
  // prefetches for one without effects and drop its calls.
  [[gnu::always_inline]] void Prefetch(uint64_t key) const {
    __builtin_prefetch(reinterpret_cast<const void*>(
        reinterpret_cast<uintptr_t>(slots_.data()) + Home(key) * sizeof(uint32_t)));
  }

  size_t size() const { return size_; }

 private:
  // The slots hold the keys' numbers in the order they were added, the entries their keys and
  // values: the slots, which every look-up reads at random, take 4 bytes each, and a picture's
  // keys, looked up mostly in the order they were added, lie side by side.
  static constexpr uint32_t kFree = 0xFFFFFFFFu;
  struct Entry {
    uint64_t key;
    uint32_t value;
  };

  // The hash's top bits, as many as the slots' count has (two slots' worth while empty, when
  // only Prefetch asks and never loads), so the home is below the count without a mask.
  size_t Home(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // The slot holding `key`, which the index holds.
  size_t SlotOf(uint64_t key) const {
    size_t i = Home(key);
    while (entries_[slots_[i]].key != key) i = (i + 1) & mask_;
    return i;
  }

  // Room for `more` keys beyond those held: entries to add them to, and slots at most half full
  // with them.
  [[gnu::noinline]] void GrowFor(size_t more) {
    const size_t want = size_ + more;
    if (want > entries_.size()) {
      entries_.resize(std::max<size_t>(16, std::max(want, entries_.size() * 2)));
    }
    if (want * 2 > slots_.size()) Resize(want * 2);
    room_ = std::min(entries_.size(), slots_.size() / 2);
  }

  void Resize(size_t at_least) {
    size_t n = 16;
    int bits = 4;
    while (n < at_least) n *= 2, ++bits;
    slots_.assign(n, kFree);
    mask_ = n - 1;
    shift_ = 64 - bits;
    for (size_t k = 0; k < size_; ++k) {
      size_t i = Home(entries_[k].key);
      while (slots_[i] != kFree) i = (i + 1) & mask_;
      slots_[i] = static_cast<uint32_t>(k);
    }
  }

  std::vector<uint32_t> slots_;
  std::vector<Entry> entries_;  // the first size_ in use
  size_t mask_ = 0;
  int shift_ = 63;  // below 64 even while empty: Prefetch works out a home slot then too
  size_t size_ = 0;
  size_t room_ = 0;  // keys it holds before it grows (never below size_): entries for them, slots
                     // at most half full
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
  [[gnu::always_inline]] uint32_t ListFor(uint64_t key) {
    bool added = false;
    const uint32_t list = index_.Insert(key, static_cast<uint32_t>(ends_.size()), &added);
    if (added) ends_.push_back({kEnd, kEnd});
    return list;
  }
  uint32_t Head(uint32_t list) const { return ends_[list].first; }
  [[gnu::always_inline]] void AppendTo(uint32_t list, uint32_t value) {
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
  [[gnu::always_inline]] void Prefetch(uint64_t key) const { index_.Prefetch(key); }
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
