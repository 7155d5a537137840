/*
 * Compares two program files byte by byte and groups the differences by section class and retail
 * address. DiffExecutables maps the disc's file offsets to addresses, then compares offset by
 * offset when the layouts agree and section by section otherwise. Both ways fill Changes, from
 * which come the code ranges, then the function names. KeepCodePointers runs after these because
 * it looks them up, and it takes bytes back off the data counts.
 */
#include "modtool/formats/exe_diff.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "engine/base/bytes.h"
#include "modtool/formats/function_table.h"

namespace qr::modimport {
namespace {

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Returns a pointer into d, so callers can add or subtract; kOther falls to the outside count.
uint64_t* CountOf(ExecutableDiff* d, SectionClass c) {
  switch (c) {
    case kText: return &d->text_bytes;
    case kData: return &d->data_bytes;
    case kRodata: return &d->rodata_bytes;
    case kSdata: return &d->sdata_bytes;
    case kVu: return &d->vu_bytes;
    default: return &d->outside_bytes;
  }
}

bool IsDataClass(SectionClass c) { return c == kData || c == kRodata || c == kSdata || c == kVu; }

// Sets keep the addresses sorted and unique; the merging of code ranges in DiffExecutables depends
// on that order.
struct Changes {
  std::set<uint32_t> code;   // retail addresses of changed .text bytes
  std::set<uint32_t> words;  // word addresses of changed data bytes

  void Note(ExecutableDiff* d, SectionClass c, uint32_t address) {
    ++*CountOf(d, c);
    if (c == kText) code.insert(address);
    // Bytes are counted one by one but words are kept once: changes at 0x1005 and 0x1006 add 2 to
    // the count and the single word 0x1004.
    if (IsDataClass(c)) words.insert(address & ~3u);
  }
};

// True when one file offset means the same place in both programs. Equal size is required because
// CompareWhole indexes mod by the disc's length.
bool SameLayout(const ElfImage& disc, const ElfImage& mod, bool same_size) {
  if (!same_size || disc.sections.size() != mod.sections.size()) return false;
  for (size_t i = 0; i < disc.sections.size(); ++i) {
    const ElfSection& a = disc.sections[i];
    const ElfSection& b = mod.sections[i];
    if (a.name != b.name || a.addr != b.addr || a.offset != b.offset || a.size != b.size ||
        a.type != b.type) {
      return false;
    }
  }
  // With no sections on either side, the number of loaded segments decides.
  return !disc.sections.empty() || disc.loads.size() == mod.loads.size();
}

void CompareWhole(const std::vector<uint8_t>& disc, const std::vector<uint8_t>& mod,
                  const std::vector<Region>& regions, ExecutableDiff* d, Changes* changes) {
  // Regions are sorted by file_start and i only grows, so the cursor moves forward and never
  // restarts.
  size_t cursor = 0;
  for (uint64_t i = 0; i < disc.size(); ++i) {
    if (disc[i] == mod[i]) continue;
    while (cursor < regions.size() && regions[cursor].file_end <= i) ++cursor;
    const Region* r = cursor < regions.size() && regions[cursor].file_start <= i ? &regions[cursor]
                                                                               : nullptr;
    // A byte in a gap between regions, or in a region of no known class, has no retail address to
    // note.
    if (r == nullptr || r->section_class == kOther) {
      ++d->outside_bytes;
      continue;
    }
    // In a region with file_start 0x1000 and address 0x100000, offset 0x1010 is noted as 0x100010.
    changes->Note(d, r->section_class, r->address + static_cast<uint32_t>(i - r->file_start));
  }
}

void CompareBySection(const std::vector<uint8_t>& disc, const std::vector<uint8_t>& mod,
                      const ElfImage& mod_image, const std::vector<Region>& regions,
                      ExecutableDiff* d, Changes* changes) {
  std::map<std::string, const ElfSection*> by_name;
  // emplace keeps the first section of a name and ignores later ones. The pointers lead into
  // mod_image, which must outlive the map.
  for (const ElfSection& s : mod_image.sections) by_name.emplace(s.name, &s);
  for (const Region& r : regions) {
    const uint64_t length = r.file_end - r.file_start;
    auto found = by_name.find(r.name);
    // A section the mod lacks counts as changed in full, but no single addresses are noted, so it
    // yields no code ranges.
    if (found == by_name.end()) {
      *CountOf(d, r.section_class) += length;
      continue;
    }
    const ElfSection& m = *found->second;
    // The parser does not bound sections by the file, so the readable part is worked out here.
    const uint64_t available =
        m.offset > mod.size() ? 0 : std::min<uint64_t>(m.size, mod.size() - m.offset);
    // Bytes past the shorter of the two count as changed: 100 on the disc against 120 in the mod
    // adds 20.
    const uint64_t common = std::min(available, length);
    for (uint64_t i = 0; i < common; ++i) {
      if (disc[r.file_start + i] != mod[m.offset + i]) {
        // Addresses are those of the disc's section, even when the mod's has moved.
        changes->Note(d, r.section_class, r.address + static_cast<uint32_t>(i));
      }
    }
    *CountOf(d, r.section_class) += std::max(available, length) - common;
    if (r.address != m.addr && r.section_class != kOther) {
      d->notes.push_back("its " + r.name + " section moved from " + Hex(r.address) + " to " +
                         Hex(m.addr) +
                         ": the game reads the data image at the retail addresses, so this "
                         "program will not work");
    }
  }
  d->notes.push_back(
      "its layout differs from the disc's program (sections resized or moved): the changes are "
      "counted section by section");
}

// Steps from function to function through each changed range, so a long range does not cost a
// lookup per byte.
void ChangedFunctions(ExecutableDiff* d) {
  std::vector<std::pair<uint32_t, std::string>> pairs;
  for (const auto& [first, end] : d->code_ranges) {
    uint64_t a = first;
    while (a < end) {
      uint32_t start = 0;
      std::string text = FunctionAt(static_cast<uint32_t>(a), &start);
      // Skips a repeat of the name just added; the sort and unique below remove repeats that are
      // further apart.
      if (pairs.empty() || pairs.back().second != text) pairs.emplace_back(start, std::move(text));
      const uint64_t next = NextFunctionAfter(static_cast<uint32_t>(a));
      const uint64_t n = next == 0xFFFFFFFFu ? end : next;
      // 0xFFFFFFFF stands for no next function and ends the range. The a + 1 guarantees progress
      // whatever the table returns.
      a = std::max(a + 1, std::min<uint64_t>(end, n));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (auto& p : pairs) d->functions.push_back(std::move(p.second));
}

bool InCodeRanges(const ExecutableDiff& d, uint32_t v) {
  for (const auto& [first, end] : d.code_ranges) {
    if (v >= first && v < end) return true;
  }
  return false;
}

// Looks for changed data words that now hold a code address and records those whose target the
// port cannot run. It reads both files at an offset derived from the disc's segments, so it needs
// equal layouts.
void KeepCodePointers(const std::vector<uint8_t>& disc, const std::vector<uint8_t>& mod,
                      const ElfImage& disc_image, const Changes& changes, ExecutableDiff* d) {
  for (uint32_t w : changes.words) {
    if (w < kRetailImageStart || static_cast<uint64_t>(w) + 4 > kRetailImageEnd) continue;
    const ElfImage::Load* seg = nullptr;
    for (const ElfImage::Load& l : disc_image.loads) {
      // The whole word must lie in the part of the segment that is stored in the file.
      if (l.vaddr <= w && static_cast<uint64_t>(w) + 4 <= static_cast<uint64_t>(l.vaddr) + l.filesz) {
        seg = &l;
      }
    }
    if (seg == nullptr) continue;
    const uint64_t offset = static_cast<uint64_t>(seg->offset) + (w - seg->vaddr);
    if (offset + 4 > disc.size() || offset + 4 > mod.size()) continue;
    const uint32_t dv = orvo::bytes::Load32(disc.data() + offset),
                   mv = orvo::bytes::Load32(mod.data() + offset);
    // A value outside the code range is taken as ordinary data and stays changed.
    if (dv == mv || mv < kCodeStart || mv >= kCodeEnd) continue;
    const std::string target = FunctionAt(mv, nullptr);
    const char* reason;
    // A target counts as the mod's code if its own address changed or if any byte of its function
    // did, hence the lookup by function name.
    if (InCodeRanges(*d, mv) ||
        std::find(d->functions.begin(), d->functions.end(), target) != d->functions.end()) {
      reason = ", the mod's own new code,";
    } else if (IsFunctionStart(mv)) {
      continue;  // a pointer to the start of an unchanged retail function keeps working
    } else {
      reason = ", the middle of a function,";
    }
    // Only recorded here, with both values and the file offset; neither buffer is altered.
    d->restores.push_back({w, offset, dv, mv, target});
    const uint32_t diff = dv ^ mv;
    // Counts the bytes of the word that differ, since Note counted each one. For 0x00101000
    // against 0x00101234 the xor is 0x234, so k is 2.
    uint64_t k = 0;
    for (int b = 0; b < 4; ++b) k += ((diff >> (8 * b)) & 0xFFu) != 0;
    for (const RetailSection& row : kRetail) {
      const SectionClass c = ClassOf(row.name);
      if (w >= row.start && w < row.end && IsDataClass(c)) {
        // The word goes back to the disc's value, so its bytes leave the class's count, which
        // stops at 0 rather than wrap.
        uint64_t* count = CountOf(d, c);
        *count = *count > k ? *count - k : 0;
      }
    }
    d->notes.push_back("the data word at " + Hex(w) + " now points to " + Hex(mv) + " (" +
                       target + ")" + reason +
                       " which this port cannot run: it keeps the disc's value (" + Hex(dv) +
                       ", " + FunctionAt(dv, nullptr) + "), so that part of the mod does not apply");
  }
}

}  // namespace

SectionClass ClassOf(std::string_view name) {
  if (name == ".text") return kText;
  if (name == ".data") return kData;
  if (name == ".rodata") return kRodata;
  if (name == ".sdata") return kSdata;
  if (name == ".vutext" || name == ".vudata") return kVu;
  return kOther;
}

std::vector<Region> RegionsOf(const ElfImage& image, uint64_t file_size) {
  std::vector<Region> regions;
  if (!image.sections.empty()) {
    for (const ElfSection& s : image.sections) {
      // Type 8 (no bits) takes no room in the file and type 0 is the null entry, so neither has
      // bytes to compare.
      if (s.type == 8 || s.type == 0 || s.size == 0 || s.offset >= file_size) continue;
      Region r;
      r.file_start = s.offset;
      r.file_end = std::min<uint64_t>(static_cast<uint64_t>(s.offset) + s.size, file_size);
      // An address of 0 marks a section that is not loaded; it counts as outside whatever its
      // name.
      r.section_class = s.addr != 0 ? ClassOf(s.name) : kOther;
      r.address = s.addr;
      r.name = s.name;
      regions.push_back(std::move(r));
    }
  } else {
    for (const ElfImage::Load& l : image.loads) {
      for (const RetailSection& row : kRetail) {
        // Each segment is cut along the retail section table. For a row 0x200 to 0x300 and a
        // segment at 0x280 with 0x100 bytes at offset 0x40, the region is 0x280 to 0x300, file
        // bytes 0x40 to 0xC0.
        const uint32_t lo = std::max(row.start, l.vaddr);
        const uint32_t hi = std::min(row.end, static_cast<uint32_t>(l.vaddr + l.filesz));
        if (lo >= hi) continue;
        Region r;
        r.file_start = static_cast<uint64_t>(l.offset) + (lo - l.vaddr);
        r.file_end = static_cast<uint64_t>(l.offset) + (hi - l.vaddr);
        r.section_class = ClassOf(row.name);
        r.address = lo;
        r.name = row.name;
        regions.push_back(std::move(r));
      }
    }
  }
  // CompareWhole's forward-only cursor needs this order.
  std::sort(regions.begin(), regions.end(),
            [](const Region& a, const Region& b) { return a.file_start < b.file_start; });
  return regions;
}

bool DiffExecutables(const std::vector<uint8_t>& disc, const std::vector<uint8_t>& mod,
                     ExecutableDiff* diff, std::string* error) {
  *diff = ExecutableDiff{};
  ElfImage mod_image, disc_image;
  std::string why;
  if (!ParseElf(mod, &mod_image, &why)) {
    if (error != nullptr) *error = "the mod's SLES_500.00 is not the game's kind of program: " + why;
    return false;
  }
  if (!ParseElf(disc, &disc_image, &why)) {
    if (error != nullptr) *error = "the disc's SLES_500.00 does not read as a program: " + why;
    return false;
  }
  // Built apart and moved out at the end, so a failed parse leaves *diff empty.
  ExecutableDiff d;
  d.disc_entry = disc_image.entry;
  d.mod_entry = mod_image.entry;
  d.same_size = disc.size() == mod.size();
  // A different entry point is only noted; the comparison goes on.
  if (d.mod_entry != kRetailEntry) {
    d.notes.push_back("its program starts at " + Hex(d.mod_entry) + ", not " + Hex(kRetailEntry) +
                      ": the game will not start with it (the game reads only the retail PAL "
                      "program's layout)");
  }
  const std::vector<Region> regions = RegionsOf(disc_image, disc.size());
  const bool same_layout = SameLayout(disc_image, mod_image, d.same_size);
  Changes changes;
  if (same_layout) {
    CompareWhole(disc, mod, regions, &d, &changes);
  } else {
    CompareBySection(disc, mod, mod_image, regions, &d, &changes);
  }
  // Addresses come in ascending order, so one pass joins neighbours: 0x10, 0x11 and 0x14 become
  // [0x10, 0x12) and [0x14, 0x15).
  for (uint32_t a : changes.code) {
    if (!d.code_ranges.empty() && d.code_ranges.back().second == a) {
      ++d.code_ranges.back().second;
    } else {
      d.code_ranges.emplace_back(a, a + 1);
    }
  }
  ChangedFunctions(&d);
  if (same_layout) KeepCodePointers(disc, mod, disc_image, changes, &d);
  if (d.outside_bytes != 0) {
    d.notes.push_back(std::to_string(d.outside_bytes) +
                      " changed byte(s) of the program lie outside what the game loads (its "
                      "headers or the VU overlay copies): they change nothing");
  }
  *diff = std::move(d);
  return true;
}

}  // namespace qr::modimport
