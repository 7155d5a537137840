// The collision sections of the world's tests, built alike on the host (the test disc's file) and
// read in module code (their offsets, sizes and the leaves they hold): one file holding them all.
#pragma once

#include <stdint.h>

namespace world_test {

inline constexpr const char* kCollisionFileName = "cdrom0:\\WORLD\\COLL.BIN;1";
inline constexpr uint32_t kCollisionFileBytes = 0xE400;

// Where each section lies in the file.
enum class Tree : uint8_t {
  kRootLeaf,    // the root is leaf 0 (one triangle of three vertices, surface 5)
  kTwoLeaves,   // leaf 0 under the box (0,0,0)-(1,1,1), leaf 1 under (2,0,0)-(3,1,1)
  kManyLeaves,  // 300 leaves, every box (0,0,0)-(1,1,1), depth-first order = leaf order
  kCyclic,      // children that point back to the root and to themselves; no leaf reachable
  kDeep,        // a left spine of 1,000 nodes ending in leaf 0: deeper than the walk goes
  kHugeCount,   // a node count whose 32N wraps to 0 in 32 bits
  kBadIndices,  // a child past the nodes and a leaf past the leaves beside good leaf 1
};
inline constexpr uint32_t kTrees = 7;
inline constexpr uint32_t kTreeOffsets[kTrees] = {0x0,    0x100,  0x400, 0x6000,
                                                  0x6100, 0xE000, 0xE100};
inline constexpr uint32_t kManyLeafCount = 300;
inline constexpr uint32_t kDeepNodes = 1000;

struct TreeWriter {
  uint8_t* bytes;
  uint32_t at;
  void Word(uint32_t w) {
    for (uint32_t i = 0; i < 4; ++i) bytes[at++] = static_cast<uint8_t>(w >> (8 * i));
  }
  void Float(float f) { Word(__builtin_bit_cast(uint32_t, f)); }
  void Header(uint32_t n, uint32_t l, uint32_t t, uint32_t v) {
    Word(3001);
    Word(n);
    Word(l);
    Word(t);
    Word(v);
  }
  void Point(float x, float y, float z) {
    Float(x);
    Float(y);
    Float(z);
  }
  // The node's box runs from (x0, 0, 0) to (x1, 1, 1).
  void Node(float x0, float x1, int32_t first, int32_t second) {
    Point(x0, 0, 0);
    Word(static_cast<uint32_t>(first));
    Point(x1, 1, 1);
    Word(static_cast<uint32_t>(second));
  }
  void Leaf(int32_t count, uint32_t first) {
    Word(static_cast<uint32_t>(count));
    Word(first);
  }
  // A balanced subtree over leaves [lo, hi) written at node index `*next`; answers its index.
  int32_t Balanced(uint32_t lo, uint32_t hi, int32_t* next, uint8_t* nodes) {
    const int32_t me = (*next)++;
    TreeWriter w{nodes, 32u * static_cast<uint32_t>(me)};
    if (hi - lo == 1) {
      w.Node(0, 1, ~static_cast<int32_t>(lo), 0);
      return me;
    }
    const uint32_t mid = (lo + hi) / 2;
    const int32_t first = Balanced(lo, mid, next, nodes);
    const int32_t second = Balanced(mid, hi, next, nodes);
    w.Node(0, 1, first, second);
    return me;
  }
};

// The tree's section at its offset of `file`; answers its size.
inline uint32_t WriteTree(Tree tree, uint8_t* file) {
  const uint32_t base = kTreeOffsets[static_cast<uint32_t>(tree)];
  TreeWriter w{file, base};
  switch (tree) {
    case Tree::kRootLeaf:
      w.Header(1, 1, 1, 3);
      w.Node(-100, 100, -1, 0);
      w.Leaf(1, 0);
      w.Word(1u << 18);  // vertices 0, 1, 2 (bits 0, 18, 36); surface 5 (bits 54-63)
      w.Word((2u << 4) | (5u << 22));
      for (uint32_t i = 0; i < 3; ++i) {
        w.Point(static_cast<float>(i), 1, 2);
        w.Float(1);
      }
      break;
    case Tree::kTwoLeaves:
      w.Header(3, 2, 0, 0);
      w.Node(0, 3, 1, 2);
      w.Node(0, 1, -1, 0);
      w.Node(2, 3, -2, 0);
      w.Leaf(0, 0);
      w.Leaf(-3, 0);  // counts of 0 and less still list their leaves
      break;
    case Tree::kManyLeaves: {
      w.Header(2 * kManyLeafCount - 1, kManyLeafCount, 0, 0);
      int32_t next = 0;
      w.Balanced(0, kManyLeafCount, &next, file + w.at);
      w.at += 32 * (2 * kManyLeafCount - 1);
      for (uint32_t i = 0; i < kManyLeafCount; ++i) w.Leaf(0, 0);
      break;
    }
    case Tree::kCyclic:
      w.Header(2, 1, 0, 0);
      w.Node(0, 1, 1, 1);
      w.Node(0, 1, 1, 0);
      w.Leaf(0, 0);
      break;
    case Tree::kDeep:
      w.Header(kDeepNodes, 1, 0, 0);
      for (uint32_t i = 0; i + 1 < kDeepNodes; ++i) {
        w.Node(0, 1, static_cast<int32_t>(i + 1), 0x7FFFFFFF);
      }
      w.Node(0, 1, -1, 0);
      w.Leaf(0, 0);
      break;
    case Tree::kHugeCount:
      w.Header(0x08000000u, 0, 0, 0);
      break;
    case Tree::kBadIndices:
      w.Header(4, 2, 0, 0);
      w.Node(0, 1, 1, 9);
      w.Node(0, 1, 2, 3);
      w.Node(0, 1, ~5, 0);
      w.Node(0, 1, ~1, 0);
      w.Leaf(0, 0);
      w.Leaf(0, 0);
      break;
  }
  return w.at - base;
}

}  // namespace world_test
