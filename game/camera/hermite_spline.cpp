/*
 * Loads cubic Hermite splines from a stream and evaluates them. ReadHermiteSpline drops the old
 * data, checks the record's size against the stream and has ReadBlocks fill two heap blocks; count
 * is set last, so 0 marks a spline with nothing to use. InitHermiteSpline must come before the
 * first read, because the reader frees whatever the block fields hold. To sample, SplineSegmentAt
 * splits a global parameter into segment and local parameter, and SplinePointIn turns those into a
 * point. HermiteForwardDifferences gives the same cubic in a form that can be stepped by
 * additions.
 */
#include "game/camera/hermite_spline.h"

#include "game/camera/paths.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/stream.h"
#include "game/platform/say.h"

namespace {

const SplineKey* Keys(const HermiteSpline* spline) {
  return GuestPointer<const SplineKey>(spline->keys);
}

// Zeroing the field afterwards lets the reader and the destructor call this again without freeing
// twice.
void FreeBlock(u32* block) {
  if (*block != 0) MemoryDeallocate2_(GuestPointer<void>(*block));
  *block = 0;
}

}  // namespace

// At t 0 the weights leave only the first key's position, at t 1 only the second's. At t 0.5 they
// are 0.5, 0.125, 0.5 and -0.125. Tangents are per unit of t, not per unit of the spline's span.
void HermitePointAt(const SplineKey* k, f32 t, Vector4* out) {
  const f32 t2 = t * t;
  const f32 t3 = t2 * t;
  const f32 rise = 2.0f * t3 - 3.0f * t2;
  const f32 h00 = rise + 1.0f, h10 = (t3 - 2.0f * t2) + t, h01 = -rise, h11 = t3 - t2;
  const f32* p0 = &k[0].position.x;
  const f32* t0 = &k[0].tangent.x;
  const f32* p1 = &k[1].position.x;
  const f32* t1 = &k[1].tangent.x;
  f32 r[3];
  for (int c = 0; c < 3; ++c) {
    r[c] = ((h00 * p0[c] + h10 * t0[c]) + h01 * p1[c]) + h11 * t1[c];
  }
  *out = Vector4{r[0], r[1], r[2], 1.0f};
}

namespace {

void Refuse(HermiteSpline* spline, const char* why) {
  SayLine().Text("[quillrun] camera: a key spline ").Text(why).Text("; it is not used\n").Say();
  spline->count = 0;
}

// Reads the keys and the tables into new blocks; false (nothing kept) when there is no room or a
// scan step is out of range.
bool ReadBlocks(HermiteSpline* spline, Stream* stream, u32 count) {
  // One key more than segments, and two floats for each segment: count 3 takes 128 and 24 bytes.
  // The caller has already checked that the key size fits 32 bits.
  const u32 key_bytes = 32 * count + 32, table_bytes = 8 * count;
  void* keys = QR_ALLOCATE2(key_bytes, "ReadHermiteSpline");
  void* tables = keys != nullptr ? QR_ALLOCATE2(table_bytes, "ReadHermiteSpline") : nullptr;
  // The second block is tried only if the first was had, so this one test covers both failures.
  if (tables == nullptr) {
    if (keys != nullptr) MemoryDeallocate2_(keys);
    // Steps over the whole record, so the stream stands where it would after a successful read.
    StreamMovePositionBy(stream, static_cast<s32>(key_bytes + table_bytes));
    Refuse(spline, "has no room");
    return false;
  }
  StreamReadBytes(stream, keys, key_bytes, 1);
  StreamReadBytes(stream, tables, table_bytes, 1);
  // The steps are the second half of the block, after count lengths. They are checked before the
  // spline takes the blocks, so a refused record leaves no pointer behind.
  if (!StepsInRange(static_cast<const f32*>(tables) + count, static_cast<s32>(count))) {
    MemoryDeallocate2_(tables);
    MemoryDeallocate2_(keys);
    Refuse(spline, "has a scan step outside [1/8192, 1]");
    return false;
  }
  spline->keys = GuestAddress(keys);
  spline->lengths = GuestAddress(tables);
  // Points into the lengths block, 4 bytes per float: with count 3 it is lengths + 12. It is never
  // freed by itself and must be zeroed when lengths is freed.
  spline->steps = spline->lengths + 4 * count;
  return true;
}

}  // namespace

// The count and pointer tests come first, so the steps are read only when there are some.
bool SplineSearchable(const HermiteSpline* spline) {
  if (spline->count <= 0 || spline->keys == 0 || spline->steps == 0) return false;
  return StepsInRange(GuestPointer<const f32>(spline->steps), spline->count);
}

// The zeroed block fields are what FreeBlock needs to see on the first read. count, span and steps
// get their first values from the reader.
HermiteSpline* InitHermiteSpline(HermiteSpline* spline) {
  spline->table = qr::guest::kHermiteSplineMethods;
  spline->segment = -1;
  spline->lengths = 0;
  spline->keys = 0;
  return spline;
}

void ReadHermiteSpline(HermiteSpline* spline, Stream* stream) {
  // The old data goes before the new record is looked at, so a refused record does not bring the
  // previous curve back.
  FreeBlock(&spline->lengths);
  spline->steps = 0;
  FreeBlock(&spline->keys);
  u32 count = 0;
  f32 span = 0.0f;
  StreamReadUInt(stream, &count);
  StreamReadFloat(stream, &span);
  spline->count = 0;
  spline->span = span;
  spline->inverse_span = 1.0f / span;
  // 64-bit sums keep a huge count from wrapping: 0x08000000 keys of 32 bytes plus 32 would come to
  // just 32 in 32 bits and pass the size check.
  const u64 key_bytes = u64{count} * 32 + 32, table_bytes = u64{count} * 8;
  if (count == 0) {
    // Even a record without segments has one key, so its 32 bytes are skipped if the stream holds
    // them.
    if (key_bytes <= StreamBytesLeft(stream)) StreamMovePositionBy(stream, 32);
    return Refuse(spline, "has no segment");
  }
  if (key_bytes > 0xFFFFFFFFu || key_bytes + table_bytes > StreamBytesLeft(stream)) {
    StreamSetEOF(stream);
    return Refuse(spline, "claims more keys than its record holds");
  }
  if (ReadBlocks(spline, stream, count)) spline->count = static_cast<s32>(count);
}

// The tables belong to this class and the keys to the base, so the tables go first. The base call
// may free the spline, so it has to be last.
void DestroyHermiteSpline(HermiteSpline* spline, u32 flags) {
  FreeBlock(&spline->lengths);
  spline->steps = 0;
  DestroyHermiteSplineBase(spline, flags);
}

// x is capped at the span but not below 0: with span 2, x 3 gives t 1 and x 0.5 gives t 0.25.
// `segment` is not checked.
void SplinePointIn(const HermiteSpline* spline, Vector4* out, s32 segment, f32 x) {
  const f32 t = spline->inverse_span * (x < spline->span ? x : spline->span);
  HermitePointAt(Keys(spline) + segment, t, out);
}

// With 4 segments of span 2, x 5 passes segment 1, which ends at 4, and stops at segment 2, which
// ends at 6; the local parameter is 5 - 4 = 1.
s32 SplineSegmentAt(const HermiteSpline* spline, f32* local, f32 x) {
  const s32 n = spline->count;
  const f32 s = spline->span;
  if (x <= 0.0f) {
    *local = 0.0f;
    return 0;
  }
  if (n <= 0) return 0;
  // At or past the end the answer is the last segment with a full local span, which SplinePointIn
  // turns into the last key.
  if (s * static_cast<f32>(n) <= x) {
    *local = s;
    return n - 1;
  }
  if (x < s) {
    *local = x;
    return 0;
  }
  // Segment 0 was handled above, so the walk starts at 1; the bound n - 1 holds the result inside
  // the spline even if rounding defeats the comparison.
  s32 k = 1;
  while (k < n - 1 && !(x < s * static_cast<f32>(k + 1))) ++k;
  *local = x - s * static_cast<f32>(k);
  return k;
}

void SplineSamplePoint(const HermiteSpline* spline, Vector4* out, s32 key) {
  *out = Keys(spline)[key].position;
}

// Each axis is written as a·t³ + b·t² + t0·t + p0, and the rows hold the value at t 0 and its
// first, second and third differences. For p0 0, p1 1, zero tangents and h 0.5, a is -2 and b is
// 3, so the column is 0, 0.5, 0, -1.5. Adding each row to the one above then gives 0.5 and 1.
void HermiteForwardDifferences(const SplineKey* keys, Matrix4x4* table, f32 h) {
  const f32 h2 = h * h;
  const f32 h3 = h2 * h;
  f32* m = table->m;
  for (int c = 0; c < 3; ++c) {
    const f32 p0 = (&keys[0].position.x)[c], t0 = (&keys[0].tangent.x)[c];
    const f32 p1 = (&keys[1].position.x)[c], t1 = (&keys[1].tangent.x)[c];
    const f32 a = (p0 - p1) * 2.0f + (t1 + t0);
    const f32 b = -3.0f * (p0 - p1) - (t0 + (t1 + t0));
    m[c] = p0;
    m[4 + c] = (t0 * h + b * h2) + a * h3;
    m[8 + c] = 6.0f * a * h3 + 2.0f * b * h2;
    m[12 + c] = 6.0f * a * h3;
  }
  // The fourth column is no part of the cubic; it holds the first key's fourth word and ones, not
  // differences.
  m[3] = keys[0].position.w;
  m[7] = 1.0f;
  m[11] = 1.0f;
  m[15] = keys[0].position.w;
}
