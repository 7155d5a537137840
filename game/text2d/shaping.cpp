/*
 * Turns text in a single-byte Arabic code page into glyphs in drawing order, then into measured
 * lines. Shape cuts the text at tildes and gives letters their joined forms; if an Arabic letter
 * occurs anywhere in the text, the pieces are also classed by direction and reordered. Resolve
 * then finds a font index per glyph and Layout measures the runs; Layout skips glyphs without an
 * index, so Resolve has to come between the two. The steps share ShapedText, whose fixed limits
 * cut off surplus glyphs and runs. LineStart is independent and gives a line's x offset.
 */
#include "game/text2d/shaping.h"

namespace qr::text {
namespace {

// The upper half of the Windows-1256 code page: bytes 0x80 to 0xFF.
const u16 kUpperHalf[128] = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

// Type 3 is the one that reaches forward: a letter joins its predecessor only if that predecessor
// is type 3. For U+0628 the forms are 0xFE8F alone, 0xFE90 final, 0xFE91 initial and 0xFE92
// medial.
struct Joining {
  u8 type;  // 0 not a letter, 1 isolated only, 2 joins the previous letter, 3 both ways
  u8 zero;
  u16 isolated;  // presentation form; final + 1, initial + 2, medial + 3
};
inline constexpr u32 kFirstLetter = 0x0621, kLastLetter = 0x064A;
const Joining kJoining[kLastLetter - kFirstLetter + 1] = {
    {1, 0, 0xFE80}, {2, 0, 0xFE81}, {2, 0, 0xFE83}, {2, 0, 0xFE85}, {2, 0, 0xFE87},
    {3, 0, 0xFE89}, {2, 0, 0xFE8D}, {3, 0, 0xFE8F}, {2, 0, 0xFE93}, {3, 0, 0xFE95},
    {3, 0, 0xFE99}, {3, 0, 0xFE9D}, {3, 0, 0xFEA1}, {3, 0, 0xFEA5}, {2, 0, 0xFEA9},
    {2, 0, 0xFEAB}, {2, 0, 0xFEAD}, {2, 0, 0xFEAF}, {3, 0, 0xFEB1}, {3, 0, 0xFEB5},
    {3, 0, 0xFEB9}, {3, 0, 0xFEBD}, {3, 0, 0xFEC1}, {3, 0, 0xFEC5}, {3, 0, 0xFEC9},
    {3, 0, 0xFECD}, {0, 0, 0},      {0, 0, 0},      {0, 0, 0},      {0, 0, 0},
    {0, 0, 0},      {3, 0, 0x0640}, {3, 0, 0xFED1}, {3, 0, 0xFED5}, {3, 0, 0xFED9},
    {3, 0, 0xFEDD}, {3, 0, 0xFEE1}, {3, 0, 0xFEE5}, {3, 0, 0xFEE9}, {2, 0, 0xFEED},
    {2, 0, 0xFEEF}, {3, 0, 0xFEF1},
};

// Lam followed by U+0622 .. U+0627: isolated forms; the final forms are one more.
const u32 kLamAlef[6] = {0xFEF5, 0xFEF7, 0xFEF5, 0xFEF9, 0xFEF5, 0xFEFB};

inline constexpr u32 kLam = 0x0644, kTatweel = 0x0640;
inline constexpr u8 kTilde = 0x7E;

// kSeparator and kPercent are gone after NumbersTakeTheirSigns, and kNeutral after
// ResolveNeutrals.
enum Class : u8 { kNeutral = 0, kRtl = 1, kLtr = 2, kNumber = 3, kSeparator = 4, kPercent = 5 };

u32 CodePoint(u8 byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80]; }

u8 JoiningType(u32 cp) {
  if (cp < kFirstLetter || cp > kLastLetter) return 0;
  return kJoining[cp - kFirstLetter].type;
}

// U+0624 and U+0626 are left out, so their filler entries in kLamAlef are never read.
bool IsAlefAfterLam(u32 cp) { return cp == 0x0622 || cp == 0x0623 || cp == 0x0625 || cp == 0x0627; }

u8 ClassOf(u32 cp) {
  if ((cp >= 0x0621 && cp <= 0x064A) || (cp >= 0xFE70 && cp <= 0xFEFC) || cp == 0x060C ||
      cp == 0x061B || cp == 0x061F)
    return kRtl;
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return kLtr;
  if (cp >= 0x00C0 && cp <= 0x024F && cp != 0x00D7 && cp != 0x00F7) return kLtr;
  if ((cp >= '0' && cp <= '9') || (cp >= 0x0660 && cp <= 0x0669)) return kNumber;
  if (cp == ',' || cp == '.' || cp == '/' || cp == ':') return kSeparator;
  if (cp == '%') return kPercent;
  return kNeutral;
}

// A segment's working list.
struct Segment {
  // The three arrays share one index per glyph, not per byte. A direction of 1 is right to left, 2
  // left to right.
  ShapedGlyph glyphs[kMaxSegmentGlyphs];
  u8 classes[kMaxSegmentGlyphs];
  u8 directions[kMaxSegmentGlyphs];
  u32 count;
};

void Put(Segment* s, u32 cp, u32 offset, u8 source, u8 cls) {
  ShapedGlyph& g = s->glyphs[s->count];
  g.code_point = cp;
  g.offset = static_cast<u16>(offset);
  g.source = source;
  g.page = 0;
  g.index = kNoGlyph;
  s->classes[s->count] = cls;
  ++s->count;
}

// The letter at `i` in its joined form; answers how many bytes it took (2 for a lam-alef).
u32 ShapeLetter(Segment* s, const u8* text, u32 i, u32 end) {
  const u32 cp = CodePoint(text[i]);
  const u8 type = JoiningType(cp);
  const u32 prev = i > 0 ? CodePoint(text[i - 1]) : 0;
  // A missing neighbour is code point 0, which has joining type 0 and so does not join.
  const u32 next = i + 1 < end ? CodePoint(text[i + 1]) : 0;
  const bool final = (type == 2 || type == 3) && JoiningType(prev) == 3;
  if (cp == kLam && IsAlefAfterLam(next)) {
    // Lam and alef merge into one glyph: with U+0627 it is 0xFEFB, or 0xFEFC when the letter
    // before joins. The letter after it sees the alef, type 2, and stays unjoined on that side.
    Put(s, kLamAlef[next - 0x0622] + (final ? 1 : 0), i, text[i], kRtl);
    return 2;
  }
  if (cp == kTatweel) {
    Put(s, cp, i, text[i], kRtl);
    return 1;
  }
  const u8 next_type = JoiningType(next);
  const bool joins_next = type == 3 && (next_type == 2 || next_type == 3);
  u32 form = 0;
  // Three U+0628 in a row get initial 0xFE91, medial 0xFE92 and final 0xFE90; a letter with no
  // joined side keeps form 0.
  if (joins_next) form = final ? 3 : 2;
  else if (final) form = 1;
  Put(s, kJoining[cp - kFirstLetter].isolated + form, i, text[i], kRtl);
  return 1;
}

void ShapeCharacters(Segment* s, const u8* text, u32 start, u32 end) {
  s->count = 0;
  // Neighbours are looked at inside the segment only.
  const u8* seg = text + start;
  const u32 length = end - start;
  for (u32 i = 0; i < length && s->count < kMaxSegmentGlyphs;) {
    const u32 cp = CodePoint(seg[i]);
    if (JoiningType(cp) != 0) {
      const u32 before = s->count;
      const u32 taken = ShapeLetter(s, seg, i, length);
      // ShapeLetter counted from the segment's start; offsets are into the whole text.
      s->glyphs[before].offset = static_cast<u16>(start + i);
      i += taken;
      continue;
    }
    Put(s, cp, start + i, seg[i], ClassOf(cp));
    ++i;
  }
}

void NumbersTakeTheirSigns(Segment* s) {
  u8* c = s->classes;
  const u32 n = s->count;
  if (n >= 2 && c[0] == kPercent && c[1] == kNumber) c[0] = kNumber;
  for (u32 i = 1; i < n; ++i) {
    const bool after_is_number = i + 1 < n && c[i + 1] == kNumber;
    if (c[i] == kPercent && (c[i - 1] == kNumber || after_is_number)) c[i] = kNumber;
    // A separator needs numbers on both sides, a percent sign on one: in 12.5% all five characters
    // become numbers, while the point in "5." falls to neutral below.
    if (c[i] == kSeparator && c[i - 1] == kNumber && after_is_number) c[i] = kNumber;
  }
  for (u32 i = 0; i < n; ++i) {
    if (c[i] == kSeparator || c[i] == kPercent) c[i] = kNeutral;
  }
}

void NumbersFollowStrongText(Segment* s) {
  u8 last = kRtl;
  for (u32 i = 0; i < s->count; ++i) {
    u8& c = s->classes[i];
    if (c == kNumber && last == kLtr) c = kLtr;
    if (c == kRtl || c == kLtr) last = c;
  }
  for (u32 i = 0; i < s->count; ++i) {
    u32& cp = s->glyphs[i].code_point;
    // '5' (0x35) becomes U+0665. Digits after Latin text are kLtr by now and keep their shape; the
    // source byte stays.
    if (s->classes[i] == kNumber && cp >= '0' && cp <= '9') cp += 0x630;
  }
}

void ResolveBracketPair(Segment* s, u32 open, u32 close) {
  bool strong_or_number = false, ltr = false;
  for (u32 k = open + 1; k < close; ++k) {
    const u8 c = s->classes[k];
    if (c == kRtl || c == kNumber) strong_or_number = true;
    if (c == kLtr) ltr = true;
  }
  u8 to = 0;
  // A right-to-left letter or a number inside wins. With only left-to-right text inside, the
  // nearest strong or numeric class before the bracket decides: in "A (B)" both brackets become
  // kLtr, while at the start of a segment they become kRtl. With neither inside, the pair is left
  // to ResolveNeutrals.
  if (strong_or_number) {
    to = kRtl;
  } else if (ltr) {
    to = kRtl;
    for (u32 k = open; k-- > 0;) {
      const u8 c = s->classes[k];
      if (c == kRtl || c == kLtr || c == kNumber) {
        if (c == kLtr) to = kLtr;
        break;
      }
    }
  }
  if (to != 0) s->classes[open] = s->classes[close] = to;
}

void ResolveBrackets(Segment* s) {
  u32 stack[64];
  u32 depth = 0;
  for (u32 i = 0; i < s->count; ++i) {
    const u32 cp = s->glyphs[i].code_point;
    if (cp == '(') {
      if (depth < 64) stack[depth++] = i;
    } else if (cp == ')' && depth > 0) {
      const u32 open = stack[--depth];
      // The stack closes inner pairs first, so their classes already count when the outer pair is
      // resolved.
      if (i - open > 1) ResolveBracketPair(s, open, i);
    }
  }
}

void ResolveNeutrals(Segment* s) {
  u8* c = s->classes;
  for (u32 i = 0; i < s->count;) {
    if (c[i] != kNeutral) {
      ++i;
      continue;
    }
    u32 end = i;
    while (end < s->count && c[end] == kNeutral) ++end;
    // kNumber and the segment's edges do not count as left-to-right here, so neutrals beside them
    // go right to left.
    const bool ltr = i > 0 && end < s->count && c[i - 1] == kLtr && c[end] == kLtr;
    for (u32 k = i; k < end; ++k) c[k] = ltr ? kLtr : kRtl;
    i = end;
  }
}

void SetDirections(Segment* s) {
  // Numbers go left to right, so that their digits are not reversed.
  for (u32 i = 0; i < s->count; ++i) s->directions[i] = s->classes[i] == kRtl ? 1 : 2;
  for (u32 i = s->count; i-- > 0 && s->glyphs[i].code_point == ' ';) s->directions[i] = 1;
  for (u32 i = 0; i < s->count; ++i) {
    ShapedGlyph& g = s->glyphs[i];
    if (s->directions[i] != 1) continue;
    if (g.code_point == '(') {
      // Reversal would leave a pair facing outwards, so it is mirrored; the source byte follows
      // because Resolve falls back on it.
      g.code_point = ')';
      g.source = ')';
    } else if (g.code_point == ')') {
      g.code_point = '(';
      g.source = '(';
    }
  }
}

void Append(ShapedText* out, const ShapedGlyph& g) {
  if (out->glyph_count >= kMaxGlyphs) return;
  ShapedGlyph& o = out->glyphs[out->glyph_count++];
  o.code_point = g.code_point;
  o.offset = g.offset;
  o.source = g.source;
  o.page = 0;
  o.index = kNoGlyph;
}

// Visual order: right-to-left glyphs one by one from the end, left-to-right runs whole.
void AppendVisual(ShapedText* out, const Segment* s) {
  for (u32 i = s->count; i > 0;) {
    if (s->directions[i - 1] == 1) {
      Append(out, s->glyphs[--i]);
      continue;
    }
    // For directions 1, 1, 2, 2, 1 the glyphs come out in the order 4, 2, 3, 1, 0.
    u32 start = i - 1;
    while (start > 0 && s->directions[start - 1] == 2) --start;
    for (u32 k = start; k < i; ++k) Append(out, s->glyphs[k]);
    i = start;
  }
}

void ShapeSegment(ShapedText* out, const u8* text, u32 start, u32 end) {
  Segment s;
  ShapeCharacters(&s, text, start, end);
  // Decided for the whole text, not this segment: a Latin line in an Arabic text still goes
  // through the passes below.
  if (out->arabic == 0) {
    for (u32 i = 0; i < s.count; ++i) Append(out, s.glyphs[i]);
    return;
  }
  // The order matters: signs must be numbers before numbers join Latin text, and brackets are
  // settled before the remaining neutrals take their neighbours' direction.
  NumbersTakeTheirSigns(&s);
  NumbersFollowStrongText(&s);
  ResolveBrackets(&s);
  ResolveNeutrals(&s);
  SetDirections(&s);
  AppendVisual(out, &s);
}

void AddRun(ShapedText* out, u32 first, u32 start, u32 end, u8 marker) {
  ShapedRun& r = out->runs[out->run_count++];
  r.first = first;
  // Call this after the run's glyphs are appended; the count is what was added since `first`.
  r.count = out->glyph_count - first;
  r.start = start;
  r.end = end;
  r.marker = marker;
  r.zero[0] = r.zero[1] = r.zero[2] = 0;
}

}  // namespace

u32 HasArabic(const char* text) {
  if (text == nullptr) return 0;
  // Arabic punctuation alone, such as U+061F, does not count.
  for (const u8* p = reinterpret_cast<const u8*>(text); *p != 0; ++p) {
    if (JoiningType(CodePoint(*p)) != 0) return 1;
  }
  return 0;
}

void Shape(const char* text, ShapedText* out) {
  out->glyph_count = 0;
  out->run_count = 0;
  out->unresolved = 0;
  out->arabic = 0;
  if (text == nullptr) return;
  out->arabic = static_cast<u8>(HasArabic(text));
  const u8* t = reinterpret_cast<const u8*>(text);
  u32 at = 0;
  while (t[at] != 0) {
    if (t[at] == kTilde) {
      // The tilde that ends a segment is swallowed with it, so a marker stands for a leading or
      // extra one: AB~~C gives the run AB, a marker and the run C.
      if (out->run_count < kMaxRuns) AddRun(out, out->glyph_count, at, at, 1);
      ++at;
      continue;
    }
    u32 end = at;
    while (t[end] != 0 && t[end] != kTilde) ++end;
    if (out->run_count < kMaxRuns) {
      const u32 first = out->glyph_count;
      ShapeSegment(out, t, at, end);
      AddRun(out, first, at, end, 0);
    }
    at = t[end] == kTilde ? end + 1 : end;
  }
}

void Resolve(ShapedText* shaped, const FontTables* tables) {
  shaped->unresolved = 0;
  const s32 listed = tables->code_point_count;
  // The index is kept in a byte, so no more than 256 entries are searched.
  const u32 searched = listed <= 0 ? 0 : (listed > 256 ? 256 : static_cast<u32>(listed));
  for (u32 i = 0; i < shaped->glyph_count && i < kMaxGlyphs; ++i) {
    ShapedGlyph& g = shaped->glyphs[i];
    g.page = 0;
    g.index = kNoGlyph;
    bool found = false;
    for (u32 j = 0; j < searched; ++j) {
      if (tables->code_points[j] != g.code_point) continue;
      g.page = 1;
      g.index = static_cast<u8>(j);
      found = true;
      break;
    }
    if (found) continue;
    const u32 cp = g.code_point;
    const bool arabic_block = (cp >= 0x0600 && cp <= 0x06FF) || (cp >= 0xFE70 && cp <= 0xFEFF);
    // Arabic code points get no fallback, as their source byte does not tell the joined form. For
    // others the byte picks the base glyph: 'A' (65) with first_byte 32 becomes index 33.
    const s32 base = static_cast<s32>(g.source) - tables->first_byte;
    if (!arabic_block && base >= 0 && base < tables->base_count) {
      g.index = static_cast<u8>(base);
    } else {
      ++shaped->unresolved;
    }
  }
}

void Layout(const ShapedText* shaped, const Metrics* metrics, LaidText* out) {
  out->line_count = 0;
  out->total_height = 0.0f;
  out->widest = 0.0f;
  const f32 least = metrics->min_height;
  for (u32 r = 0; r < shaped->run_count && r < kMaxRuns; ++r) {
    const ShapedRun& run = shaped->runs[r];
    if (run.marker != 0) {
      // A marker makes no line of its own: with min_height 10 and no taller glyph, AB~~C gives
      // lines of 20 and 10 and a total of 30.
      out->lines[out->line_count == 0 ? 0 : out->line_count - 1].height += least;
      out->total_height += least;
      continue;
    }
    f32 h = least, w = 0.0f;
    for (u32 k = run.first; k < run.first + run.count && k < kMaxGlyphs; ++k) {
      const ShapedGlyph& g = shaped->glyphs[k];
      if (g.index == kNoGlyph) continue;
      const f32 gh = metrics->height(metrics->context, g.page, g.index);
      if (gh > h) h = gh;
      w += metrics->width(metrics->context, g.page, g.index);
    }
    // Counted before the test below, so an empty run, or one past kMaxLines, still adds to the
    // height.
    out->total_height += h;
    if (run.count == 0 || out->line_count >= kMaxLines) continue;
    out->lines[out->line_count++] = LaidLine{w, h, run.first, run.count};
    if (w > out->widest) out->widest = w;
  }
}

f32 LineStart(u32 flags, u32 right_to_left, f32 width, f32 block) {
  // 0x10 wins over 0x40. For a width of 60 and a block of 100, the results for 0x10, 0x40 and
  // neither are 0, -60 and -30 left to right, and 40, -100 and -30 right to left.
  if (right_to_left == 0) {
    if ((flags & 0x10u) != 0) return 0.0f;
    if ((flags & 0x40u) != 0) return -width;
    return -width / 2.0f;
  }
  if ((flags & 0x10u) != 0) return block - width;
  if ((flags & 0x40u) != 0) return -block;
  return -width / 2.0f;
}

}  // namespace qr::text
