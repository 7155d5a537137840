// Key splines: segments of a global parameter, Hermite points, the nearest-point search and its
// share of the spline, the forward-difference table, the reader with the records it refuses, and
// the class table, over splines built by hand and records read through a BinaryReader.
#include "game/camera/hermite_spline.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/loading/binary_reader.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/camera_test.h"

namespace {

using camera_test::NewSpline;

// Segments of span 2 along x: the curve is the straight stretch x = 2(i + t).
HermiteSpline* LineSpline(s32 count) { return camera_test::LineSpline(count, 2, 2, nullptr); }

// A reader over the words of a spline record: count, span, keys, lengths, steps.
struct Record {
  // Room for 64 words with no check in Word, so a record must stay below that. The longest built
  // here has 30: two of header, three keys of eight, two lengths and two steps.
  u32 words[64];
  u32 size = 0;
  Record& Word(u32 w) {
    words[size++] = w;
    return *this;
  }
  // Stores the bit pattern, not a converted number, so NaN and the smallest float reach the reader
  // intact.
  Record& Float(f32 f) { return Word(__builtin_bit_cast(u32, f)); }
  Stream* Open() {
    // The reader gets its own copy of the words, so the Record may go away while the stream is
    // still in use.
    void* block = MemoryAllocate(4 * size);
    __builtin_memcpy(block, words, 4 * size);
    auto* r = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
    return AsStream(CreateBinReader(r, block, 4 * size, 1, 1));
  }
};

// Two segments of span 4 with the given second step.
Record TwoSegments(f32 step) {
  Record r;
  r.Word(2).Float(4.0f);
  // Two segments need three keys. Each has a position, a tag word in its fourth place, a tangent
  // and a zero. The tag differs per key, so a test can see that the word arrives unchanged and in
  // the right key.
  for (int k = 0; k < 3; ++k) {
    r.Float(static_cast<f32>(k)).Float(0).Float(0).Word(0x1000u + k);
    r.Float(1).Float(0).Float(0).Word(0);
  }
  return r.Float(4).Float(8).Float(0.25f).Float(step);
}

}  // namespace

QT_TEST(HermiteSpline, SegmentOfAGlobalParameter) {
  HermiteSpline* spline = LineSpline(5);
  struct Case { f32 x; s32 segment; f32 local; };
  // The local parameter runs from 0 to the span of 2, not to 1: 5.0 lies in segment 2 with 1.0
  // left over. A value on a border belongs to the next segment, as 4.0 shows, except at the very
  // end, where 10.0 stays in the last one. Values outside clamp to the two ends.
  const Case cases[] = {{4.0f, 2, 0.0f},  {-1.0f, 0, 0.0f}, {10.0f, 4, 2.0f}, {12.0f, 4, 2.0f},
                        {1.0f, 0, 1.0f},  {5.0f, 2, 1.0f},  {8.5f, 4, 0.5f},  {2.0f, 1, 0.0f}};
  for (const Case& c : cases) {
    f32 local = 99.0f;
    QT_EXPECT_EQ(SplineSegmentAt(spline, &local, c.x), c.segment);
    QT_EXPECT_EQ(local, c.local);
  }
  spline->count = 0;  // no segment: segment 0, the local parameter untouched
  f32 local = 99.0f;
  QT_EXPECT_EQ(SplineSegmentAt(spline, &local, 3.0f), 0);
  QT_EXPECT_EQ(local, 99.0f);
}

QT_TEST(HermiteSpline, PointsClampAboveTheSpanAndExtrapolateBelowZero) {
  HermiteSpline* spline = LineSpline(3);
  struct Case { s32 segment; f32 x; f32 want; };
  // With x = 2(i + t) and t the local value over the span: segment 1 at 1.0 gives 2 * 1.5 = 3. A
  // local 5.0 is held at the span and gives 6, while -1.0 is not held, so t = -0.5 gives 1.
  const Case cases[] = {{0, 0.0f, 0.0f}, {1, 1.0f, 3.0f}, {2, 5.0f, 6.0f}, {1, -1.0f, 1.0f}};
  for (const Case& c : cases) {
    Vector4 out{};
    SplinePointIn(spline, &out, c.segment, c.x);
    QT_EXPECT_NEAR(out.x, c.want, 1e-5f);
    QT_EXPECT_BITS(out.w, 0x3F800000u);
  }
}

QT_TEST(HermiteSpline, NearestPointAndItsShare) {
  HermiteSpline* spline = LineSpline(5);
  NearestPointResult r = EmptyNearestResult();
  const Vector4 target{5.0f, 1.0f, 0, 1};
  SplineFindNearest(spline, &target, &r);
  QT_EXPECT_EQ(r.segment, 2);
  QT_EXPECT_NEAR(r.point.x, 5.0f, 1e-3f);
  QT_EXPECT_NEAR(r.parameter, 0.5f, 1e-3f);
  // The search is exact to about a thousandth, so its result is replaced by round numbers before
  // the bitwise check: (2 + 0.5) / 5 segments = 0.5.
  r.segment = 2;
  r.parameter = 0.5f;
  QT_EXPECT_BITS(SplineNearestParameter(spline, &r), 0x3F000000u);
  // Nearest to the last key: only the last segment is searched.
  r = EmptyNearestResult();
  // Four units past the last key, which stands at x = 10.
  const Vector4 beyond{14.0f, 0, 0, 1};
  SplineFindNearest(spline, &beyond, &r);
  QT_EXPECT_EQ(spline->segment, 4);
  QT_EXPECT_EQ(r.segment, 4);
  // No segment: the distance starts at 1e30 and nothing is searched.
  spline->count = 0;
  // Markers in the result and in the spline, so a search that touched either would be seen.
  r.segment = 7;
  spline->segment = -1;
  SplineFindNearest(spline, &target, &r);
  QT_EXPECT_EQ(r.segment, 7);
  QT_EXPECT_EQ(spline->segment, -1);
  QT_EXPECT_BITS(r.distance, 0x7149F2CAu);
}

QT_TEST(HermiteSpline, ForwardDifferencesFollowTheCurve) {
  // The fourth float of the first key carries a raw word, which the table must copy bit for bit
  // into two of its rows.
  SplineKey keys[2] = {{{0, 0, 0, __builtin_bit_cast(f32, 0x1234u)}, {3, 1, 0, 0}},
                       {{2, 2, 1, 0}, {-1, 4, 2, 0}}};
  Matrix4x4 table;
  HermiteForwardDifferences(keys, &table, 0.125f);
  QT_EXPECT_EQ(__builtin_bit_cast(u32, table.m[3]), 0x1234u);
  QT_EXPECT_BITS(table.m[7], 0x3F800000u);
  QT_EXPECT_EQ(__builtin_bit_cast(u32, table.m[15]), 0x1234u);
  // A step of 0.125 takes eight steps to cross the segment, and both ends are compared. The table
  // is compared before it is stepped, so n = 0 checks the starting row. Rounding adds up from step
  // to step, hence the tolerance.
  for (int n = 0; n <= 8; ++n) {
    Vector4 p;
    HermitePointAt(keys, 0.125f * static_cast<f32>(n), &p);
    for (int c = 0; c < 3; ++c) QT_EXPECT_NEAR(table.m[c], (&p.x)[c], 1e-4f);
    StepForwardDifferences(&table);
  }
}

QT_TEST(HermiteSpline, ReadsARecordThroughItsClassTable) {
  auto* spline = NewSpline();
  QT_EXPECT_EQ(spline->segment, -1);
  Stream* stream = TwoSegments(0.5f).Open();
  CallClassTableAt(spline, HermiteSpline::kTableWord, spline_slot::kRead, stream);
  // Stops the test here if the read was refused, since the key and step pointers are followed
  // below.
  QT_ASSERT_EQ(spline->count, 2);
  QT_EXPECT_BITS(spline->span, 0x40800000u);
  QT_EXPECT_BITS(spline->inverse_span, 0x3E800000u);
  const SplineKey* keys = GuestPointer<SplineKey>(spline->keys);
  QT_EXPECT_EQ(__builtin_bit_cast(u32, keys[2].position.w), 0x1002u);
  // Lengths and steps share one block: two lengths of four bytes come first, so the steps start
  // eight bytes in.
  QT_EXPECT_EQ(spline->steps, spline->lengths + 8);
  QT_EXPECT_BITS(GuestPointer<f32>(spline->steps)[1], 0x3F000000u);
  QT_EXPECT_EQ(StreamBytesLeft(stream), 0u);
  // The record is still readable after this call, which shows the block pointers zeroed and the
  // table word changed.
  CallClassTableAt(spline, HermiteSpline::kTableWord, kDestructorSlot, u32{2});
  QT_EXPECT_NE(spline->table, qr::guest::kHermiteSplineMethods);
  QT_EXPECT_EQ(spline->keys, 0u);
  QT_EXPECT_EQ(spline->lengths, 0u);
}

QT_TEST(HermiteSpline, RefusesRecordsItCannotUse) {
  struct Case { const char* label; Record record; };
  Record none;
  // Complete for a count of 0: the span, then the single key that count + 1 asks for. The count
  // itself is what gets it refused.
  none.Word(0).Float(1.0f).Float(0).Float(0).Float(0).Word(0).Float(0).Float(0).Float(0).Word(0);
  Record overflow;
  // 32 * 0x08000000 is exactly 2^32, so in 32 bits the key size would wrap to 32 bytes, that of a
  // single key.
  overflow.Word(0x08000000u).Float(1.0f).Word(0).Word(0);
  Record short_record = TwoSegments(0.5f);
  // Drops the last word, the second step, leaving the record four bytes short of what two segments
  // need.
  short_record.size -= 1;
  // NaN fails every ordered comparison, so the range test has to accept good steps and not just
  // reject bad ones. Adding 5e-8 to 1.0f rounds back to 1.0f, so a walk by such a step would stop
  // advancing.
  const Case cases[] = {{"no segment", none},           {"32 count + 32 overflows", overflow},
                        {"keys beyond the record", short_record},
                        {"zero step", TwoSegments(0.0f)}, {"step above 1", TwoSegments(1.5f)},
                        {"NaN step", TwoSegments(__builtin_nanf(""))},
                        {"a step t no longer moves by (5e-8)", TwoSegments(5e-8f)},
                        {"the smallest float as a step", TwoSegments(gm::Bits(0x00000001u))},
                        {"a million samples (1e-6)", TwoSegments(1e-6f)}};
  for (const Case& c : cases) {
    // Clears the call log so that the single message expected below belongs to this row.
    qt::ClearCalls();
    Record record = c.record;
    auto* spline = NewSpline();
    ReadHermiteSpline(spline, record.Open());
    QT_EXPECT_EQ(spline->count, 0);
    QT_EXPECT_EQ(spline->keys, 0u);
    QT_EXPECT_EQ(spline->lengths, 0u);
    QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 1u);
    NearestPointResult r = EmptyNearestResult();
    const Vector4 target{1, 0, 0, 1};
    // A refused spline has no segments, so a search on it reports failure and leaves the result's
    // segment at -1.
    QT_EXPECT_FALSE(SplineFindNearest(spline, &target, &r));
    QT_EXPECT_EQ(r.segment, -1);
  }
}
