/*
 * Checks how byte sources answer reads, how a composite maps back to the storage under it, and how
 * a recipe describes output as base, data and zero runs. The diff tests join these parts:
 * SameOffsetDiff compares a mod with a base at equal offsets and appends segments to a recipe,
 * whose kinds, lengths and offsets are then compared with a hand-written list. Progress goes
 * through a DiffControl callback, and its return value decides whether the diff goes on.
 */
#include "modtool/import/byte_source.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qr::modimport {
namespace {

// The step of 7 is odd, so 256 neighbouring bytes are all different before the pattern repeats,
// and a read that is off by a few bytes gives wrong values. Pattern(3) is 1, 8, 15.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
  return v;
}

// A source that counts its reads and can be told to fail them.
class CountingSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  // The count goes up before the fail check, so a refused read is counted too. Read is const,
  // which is why the counter is mutable.
  bool Read(uint64_t position, void* buffer, uint64_t count) const override {
    ++reads;
    return !fail && MemorySource::Read(position, buffer, count);
  }
  mutable int reads = 0;
  bool fail = false;
};

TEST(ByteSources, ReadsStayInsideTheSource) {
  MemorySource m(Pattern(10));
  uint8_t buf[16];
  EXPECT_TRUE(m.Read(0, buf, 10));
  EXPECT_TRUE(m.Read(10, buf, 0));
  // Reading nothing is accepted at the end position 10 but not past it.
  EXPECT_FALSE(m.Read(11, buf, 0));
  EXPECT_FALSE(m.Read(5, buf, 6));
  // UINT64_MAX + 2 wraps round to 1, so a bounds check that simply added position and count would
  // let this read through.
  EXPECT_FALSE(m.Read(UINT64_MAX, buf, 2));
}

TEST(ByteSources, CompositeReadsAcrossPiecesAndZeroRuns) {
  MemorySource a(Pattern(8, 1)), b(Pattern(8, 100));
  CompositeSource c;
  c.Append(&a, 2, 4);
  c.AppendZeros(3);
  c.Append(&b, 0, 5);
  c.Append(&a, 0, 0);  // nothing
  // The layout is a[2..5] at 0 to 3, zeros at 4 to 6 and b[0..4] at 7 to 11. The empty append
  // leaves no piece behind.
  ASSERT_EQ(c.Size(), 12u);
  ASSERT_EQ(c.pieces().size(), 3u);
  EXPECT_EQ(c.PieceAt(3), 0u);
  EXPECT_EQ(c.PieceAt(4), 1u);
  // The end position belongs to no piece, so the answer is the number of pieces.
  EXPECT_EQ(c.PieceAt(12), 3u);
  uint8_t buf[12];
  ASSERT_TRUE(c.Read(0, buf, 12));
  const std::vector<uint8_t> pa = Pattern(8, 1), pb = Pattern(8, 100);
  const uint8_t want[12] = {pa[2], pa[3], pa[4], pa[5], 0, 0, 0, pb[0], pb[1], pb[2], pb[3], pb[4]};
  EXPECT_EQ(std::memcmp(buf, want, 12), 0);
  EXPECT_TRUE(c.Read(12, buf, 0));
  EXPECT_FALSE(c.Read(10, buf, 3));
}

TEST(ByteSources, CompositeMapsWholePiecesOfTheSameStoredBytes) {
  MemorySource a(Pattern(64));
  CompositeSource c;
  c.Append(&a, 16, 8);
  c.Append(&a, 24, 8);  // continues the same source, but never merged
  c.AppendZeros(4);
  uint64_t at = 0;
  // Position 2 lies in the piece that starts at byte 16 of a, hence 18. The range ends at 8,
  // exactly where that piece ends.
  EXPECT_TRUE(c.Maps(2, 6, &a, &at));
  EXPECT_EQ(at, 18u);
  EXPECT_FALSE(c.Maps(2, 7, &a, &at));  // crosses into the next piece
  EXPECT_FALSE(c.Maps(16, 2, &a, &at)); // zeros
  EXPECT_FALSE(c.Maps(0, 1, nullptr, &at));
  MemorySource other(Pattern(64));
  EXPECT_FALSE(c.Maps(0, 1, &other, &at));  // equal bytes, other storage

  // Two image sources over one file of one image count as the same bytes.
  ImageFileSource f1(nullptr, 40, 100), f2(nullptr, 40, 100), f3(nullptr, 41, 100);
  // f1 and f2 are separate objects built from equal arguments, while f3 differs in the second one,
  // so a match cannot rest on comparing object addresses.
  CompositeSource d;
  d.Append(&f1, 0, 50);
  EXPECT_TRUE(d.Maps(10, 5, &f2, &at));
  EXPECT_FALSE(d.Maps(10, 5, &f3, &at));
}

TEST(Recipes, AppendsMergeContiguousSegments) {
  MemorySource s(Pattern(100)), t(Pattern(100));
  Recipe r;
  r.Base(10, 5);
  r.Base(15, 5);   // merges
  r.Base(30, 1);   // new
  r.Data(&s, 0, 4);
  r.Data(&s, 4, 4);  // merges
  r.Data(&t, 8, 4);  // other source
  r.Zero(2);
  r.Zero(3);
  r.Zero(0);
  // What remains is base 10, base 1, data 8 from s, data 4 from t and zero 5, 28 bytes in all.
  // Zero runs count towards size but towards neither data_bytes nor base_bytes.
  ASSERT_EQ(r.segments.size(), 5u);
  EXPECT_EQ(r.segments[0].length, 10u);
  EXPECT_EQ(r.segments[2].length, 8u);
  EXPECT_EQ(r.segments[4].length, 5u);
  EXPECT_EQ(r.size, 28u);
  EXPECT_EQ(r.data_bytes, 12u);
  EXPECT_EQ(r.base_bytes, 11u);

  Recipe more;
  more.Zero(1);
  more.Base(0, 2);
  r.Append(more);
  // The last zero run grows from 5 to 6 and the base run of 2 becomes the sixth segment, so size
  // goes from 28 to 31.
  EXPECT_EQ(r.segments.size(), 6u);  // the zero merged with the last zero
  EXPECT_EQ(r.size, 31u);
}

struct Seg {
  Segment::Kind kind;
  uint64_t length;
  uint64_t offset;  // base offset or source offset
};

// A failed ASSERT here leaves this helper but not the calling test. It has to come before the
// loop, which indexes both lists by the same i.
void ExpectSegments(const Recipe& r, const std::vector<Seg>& want) {
  ASSERT_EQ(r.segments.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(r.segments[i].kind, want[i].kind) << i;
    EXPECT_EQ(r.segments[i].length, want[i].length) << i;
    const uint64_t off = r.segments[i].kind == Segment::Base ? r.segments[i].base_offset
                                                             : r.segments[i].source_offset;
    EXPECT_EQ(off, want[i].offset) << i;
  }
}

TEST(SameOffsetDiff, SegmentListsFollowTheRunRules) {
  const size_t n = 3 * 1048576 + 1000;  // several chunks and a partial one
  const std::vector<uint8_t> base_bytes = Pattern(n);
  struct Case {
    const char* what;
    // Two changes at 5000 (2 bytes) and 5100 (3 bytes) leave 98 equal bytes between them, and the
    // result is one data run of 103. Changes at 10 and 4107 leave 4096 equal bytes, which is
    // enough for a base run of their own.
    std::vector<std::pair<size_t, size_t>> changed;  // (position, count) flipped in the mod
    size_t mod_length;
    std::vector<Seg> want;
  } cases[] = {
      {"identical", {}, n, {{Segment::Base, n, 0}}},
      {"one changed byte", {{5000, 1}}, n,
       {{Segment::Base, 5000, 0}, {Segment::Data, 1, 5000}, {Segment::Base, n - 5001, 5001}}},
      {"a short equal stretch between changes is copied with them", {{5000, 2}, {5100, 3}}, n,
       {{Segment::Base, 5000, 0}, {Segment::Data, 103, 5000}, {Segment::Base, n - 5103, 5103}}},
      {"a long equal stretch between changes stays on the disc", {{10, 1}, {10 + 1 + 4096, 1}}, n,
       {{Segment::Base, 10, 0}, {Segment::Data, 1, 10}, {Segment::Base, 4096, 11},
        {Segment::Data, 1, 4107}, {Segment::Base, n - 4108, 4108}}},
      {"a change at the very start", {{0, 4}}, n, {{Segment::Data, 4, 0}, {Segment::Base, n - 4, 4}}},
      {"a change across a chunk boundary", {{1048576 - 2, 4}}, n,
       {{Segment::Base, 1048574, 0}, {Segment::Data, 4, 1048574}, {Segment::Base, n - 1048578, 1048578}}},
      {"a short equal tail before new bytes is copied", {{n - 100, 1}}, n + 50,
       {{Segment::Base, n - 100, 0}, {Segment::Data, 150, n - 100}}},
      {"a short equal tail with nothing after stays on the disc", {{n - 100, 1}}, n,
       {{Segment::Base, n - 100, 0}, {Segment::Data, 1, n - 100}, {Segment::Base, 99, n - 99}}},
      {"shorter than the base", {}, 1000, {{Segment::Base, 1000, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> mod = base_bytes;
    // The resize comes before the flips, so a change must lie below mod_length. Flipping with 0xFF
    // makes certain that the byte differs from the base.
    mod.resize(c.mod_length, 0xEE);
    for (auto [pos, count] : c.changed) {
      for (size_t i = pos; i < pos + count; ++i) mod[i] ^= 0xFF;
    }
    MemorySource source(mod), base(base_bytes);
    Recipe r;
    ASSERT_TRUE(SameOffsetDiff(source, 0, mod.size(), base, 0, base_bytes.size(), &r, {})) << c.what;
    SCOPED_TRACE(c.what);
    ExpectSegments(r, c.want);
    EXPECT_EQ(r.size, mod.size());
  }
}

TEST(SameOffsetDiff, MappedCompositeTakesTheFastPathWithoutReading) {
  CountingSource base(Pattern(5000));
  MemorySource extra(Pattern(100, 9));
  CompositeSource mod;
  mod.Append(&base, 1000, 3000);
  mod.Append(&extra, 0, 100);
  Recipe r;
  uint64_t reported = 0;
  DiffControl control{[&](uint64_t n) { reported = n; return true; }};
  // The mod's first 3000 bytes are base bytes 1000 to 3999, but the base range handed in is only
  // 2000 long. The last 1000 bytes therefore become data, although the same storage holds them.
  ASSERT_TRUE(SameOffsetDiff(mod, 0, 3000, base, 1000, 2000, &r, control));
  EXPECT_EQ(base.reads, 0);
  EXPECT_EQ(reported, 3000u);
  ExpectSegments(r, {{Segment::Base, 2000, 1000}, {Segment::Data, 1000, 2000}});
}

TEST(SameOffsetDiff, StopsOnFailedReadsAndOnRequest) {
  const size_t n = 9 * 1048576;
  CountingSource base(Pattern(n));
  MemorySource mod(Pattern(n));
  Recipe r;
  int calls = 0;
  DiffControl stop{[&](uint64_t done) {
    ++calls;
    // The first report comes after 4 of the 9 MiB, and returning false there ends the diff with no
    // second call.
    EXPECT_EQ(done, 4u * 1048576);
    return false;
  }};
  EXPECT_FALSE(SameOffsetDiff(mod, 0, n, base, 0, n, &r, stop));
  EXPECT_EQ(calls, 1);
  base.fail = true;
  Recipe r2;
  EXPECT_FALSE(SameOffsetDiff(mod, 0, n, base, 0, n, &r2, {}));
}

TEST(DiffControl, AsksThePlanOnlyWhetherToGoOn) {
  // A null plan still yields a callable progress function, and it answers true, so callers need no
  // null check of their own.
  DiffControl c = detail::Control(nullptr);
  ASSERT_TRUE(c.progress);
  EXPECT_TRUE(c.progress(123));
}

}  // namespace
}  // namespace qr::modimport
