#include "engine/gs/local_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/bytes.h"

namespace orvo::gs {
namespace {

constexpr uint32_t kMemoryBlocks = kGsMemoryBytes / kGsBlockBytes;

// How the two sides are arranged and how many bytes a pixel reads and writes.
struct Sides {
  Psm source, dest;
  uint32_t read_bytes, write_bytes;
};

Sides SidesOf(const LocalCopyRect& r) {
  Sides s;
  s.source = Is16BitMode(r.spsm) ? kPsmCt16 : kPsmCt32;
  s.dest = Is16BitMode(r.dpsm) ? kPsmCt16 : kPsmCt32;
  s.read_bytes = Is16BitMode(r.spsm) ? 2 : 4;
  s.write_bytes = Is16BitMode(r.dpsm) ? 2 : (r.dpsm == kPsmCt24 || r.dpsm == kPsmZ24) ? 3 : 4;
  return s;
}

// The writes made straight into the image, per page, for VramImage::NoteDirectWrites.
struct DirectWrites {
  uint64_t lines[VramImage::kPages] = {};
  uint32_t writes[VramImage::kPages] = {};
  // A write of at most 4 bytes at an address aligned to them: one line of one page.
  void Note(uint32_t at) {
    lines[at / kGsPageBytes] |= 1ull << ((at % kGsPageBytes) / 128);
    ++writes[at / kGsPageBytes];
  }
  void NoteBlock(uint32_t at, uint32_t pixels) {
    lines[at / kGsPageBytes] |= 3ull << ((at % kGsPageBytes) / 128);
    writes[at / kGsPageBytes] += pixels;
  }
};

class Copier {
 public:
  Copier(VramImage& image, const LocalCopyRect& r) : image_(image), r_(r), s_(SidesOf(r)) {}

  // Column `col` of the rows the two addressers stand on.
  void Pixel(const PsmLayout::RowAddresser& from_row, const PsmLayout::RowAddresser& to_row,
             uint32_t col, DirectWrites* direct) {
    const uint32_t from = from_row.ByteAddress(r_.ssax + col);
    const uint32_t to = to_row.ByteAddress(r_.dsax + col);
    uint8_t* m = image_.memory();
    uint8_t pixel[4] = {0, 0, 0, 0};
    for (uint32_t b = 0; b < s_.read_bytes; ++b) pixel[b] = m[(from + b) & VramImage::kAddressMask];
    if (direct == nullptr) {
      image_.WriteStream(to, pixel, s_.write_bytes);
      return;
    }
    std::memcpy(m + to, pixel, s_.write_bytes);
    direct->Note(to);
  }

  // Every pixel in the GS's order; through WriteStream when `direct` is null.
  void Pixels(DirectWrites* direct) {
    PsmLayout::RowAddresser from_row, to_row;
    for (uint32_t rr = 0; rr < r_.rrh; ++rr) {
      const uint32_t row = (r_.dir & 1) ? r_.rrh - 1 - rr : rr;
      from_row.Begin(s_.source, r_.ssay + row, r_.sbp / 256, r_.sbw / 64);
      to_row.Begin(s_.dest, r_.dsay + row, r_.dbp / 256, r_.dbw / 64);
      for (uint32_t cc = 0; cc < r_.rrw; ++cc) {
        Pixel(from_row, to_row, (r_.dir & 2) ? r_.rrw - 1 - cc : cc, direct);
      }
    }
  }

  // Whether whole blocks may move: one arrangement, one offset inside the block, every
  // destination block distinct and apart from every source block.
  bool BlocksAllowed() {
    if (s_.source != s_.dest) return false;
    const uint32_t pixel = s_.source == kPsmCt16 ? 2 : 4;
    if (s_.read_bytes != pixel || (s_.write_bytes != pixel && s_.write_bytes != 3)) return false;
    const PsmDescriptor& d = PsmLayout::Describe(s_.dest);
    bw_ = d.block_width;
    bh_ = d.block_height;
    if (r_.ssax % bw_ != r_.dsax % bw_ || r_.ssay % bh_ != r_.dsay % bh_) return false;
    auto source = std::make_unique<uint64_t[]>(kMemoryBlocks / 64);
    auto dest = std::make_unique<uint64_t[]>(kMemoryBlocks / 64);
    ForEachBlock(r_.ssax, r_.ssay, r_.sbp, r_.sbw, [&](uint32_t b) {
      source[b / 64] |= 1ull << (b % 64);
      return true;
    });
    return ForEachBlock(r_.dsax, r_.dsay, r_.dbp, r_.dbw, [&](uint32_t b) {
      const uint64_t bit = 1ull << (b % 64);
      if ((source[b / 64] | dest[b / 64]) & bit) return false;
      dest[b / 64] |= bit;
      return true;
    });
  }

  // The destination in any order, page tile by page tile: whole pages by 8 KiB where both sides
  // start a page there, else whole blocks by 256 bytes and the edges by pixel.
  void Blocks(DirectWrites& direct) {
    const PsmDescriptor& d = PsmLayout::Describe(s_.dest);
    pw_ = d.page_width;
    ph_ = d.page_height;
    const uint32_t x_end = r_.dsax + r_.rrw, y_end = r_.dsay + r_.rrh;
    for (uint32_t py = r_.dsay / ph_; py <= (y_end - 1) / ph_; ++py) {
      const uint32_t y0 = std::max(py * ph_, r_.dsay), y1 = std::min((py + 1) * ph_, y_end);
      for (uint32_t px = r_.dsax / pw_; px <= (x_end - 1) / pw_; ++px) {
        const uint32_t x0 = std::max(px * pw_, r_.dsax), x1 = std::min((px + 1) * pw_, x_end);
        if (!WholePage(x0, x1, y0, y1, direct)) BlocksOf(x0, x1, y0, y1, direct);
      }
    }
    FlushRun();
  }

 private:
  template <typename Fn>
  bool ForEachBlock(uint32_t x, uint32_t y, uint32_t bp, uint32_t buffer_width, Fn&& fn) const {
    PsmLayout::RowAddresser top;
    const uint32_t bw = bw_, bh = bh_;
    const uint32_t first_x = x / bw, last_x = (x + r_.rrw - 1) / bw, last_y = (y + r_.rrh - 1) / bh;
    for (uint32_t by = y / bh; by <= last_y; ++by) {
      top.Begin(s_.dest, by * bh, bp / 256, buffer_width / 64);
      for (uint32_t bx = first_x; bx <= last_x; ++bx) {
        if (!fn(top.ByteAddress(bx * bw) / kGsBlockBytes)) return false;
      }
    }
    return true;
  }

  // The tile [x0, x1) x [y0, y1) as one 8 KiB run when it is a whole page on both sides.
  bool WholePage(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, DirectWrites& direct) {
    if (x1 - x0 != pw_ || y1 - y0 != ph_ || x0 % pw_ != 0 || y0 % ph_ != 0) return false;
    const uint32_t sx = x0 - r_.dsax + r_.ssax, sy = y0 - r_.dsay + r_.ssay;
    if (sx % pw_ != 0 || sy % ph_ != 0) return false;
    PsmLayout::RowAddresser from_top, to_top;
    from_top.Begin(s_.source, sy, r_.sbp / 256, r_.sbw / 64);
    to_top.Begin(s_.dest, y0, r_.dbp / 256, r_.dbw / 64);
    const uint32_t from = from_top.ByteAddress(sx), to = to_top.ByteAddress(x0);
    if (from % kGsPageBytes != 0 || to % kGsPageBytes != 0) return false;
    if (run_bytes_ == 0 || from != run_from_ + run_bytes_ || to != run_to_ + run_bytes_) {
      FlushRun();
      run_from_ = from;
      run_to_ = to;
    }
    run_bytes_ += kGsPageBytes;  // pages that follow each other on both sides go as one run
    direct.lines[to / kGsPageBytes] = ~0ull;
    direct.writes[to / kGsPageBytes] += pw_ * ph_;
    return true;
  }

  // The blocks of the tile [x0, x1) x [y0, y1): whole ones by 256 bytes, the rest by pixel.
  void BlocksOf(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, DirectWrites& direct) {
    PsmLayout::RowAddresser from_top, to_top;
    for (uint32_t by = y0 / bh_; by <= (y1 - 1) / bh_; ++by) {
      const uint32_t top = std::max(by * bh_, y0), bottom = std::min((by + 1) * bh_, y1);
      const bool whole_rows = bottom - top == bh_;
      if (whole_rows) {
        from_top.Begin(s_.source, top - r_.dsay + r_.ssay, r_.sbp / 256, r_.sbw / 64);
        to_top.Begin(s_.dest, top, r_.dbp / 256, r_.dbw / 64);
      }
      for (uint32_t bx = x0 / bw_; bx <= (x1 - 1) / bw_; ++bx) {
        const uint32_t left = std::max(bx * bw_, x0), right = std::min((bx + 1) * bw_, x1);
        if (whole_rows && right - left == bw_) {
          const uint32_t from = from_top.ByteAddress(left - r_.dsax + r_.ssax);
          const uint32_t to = to_top.ByteAddress(left) & ~(kGsBlockBytes - 1);
          CopyBytes(from & ~(kGsBlockBytes - 1), to, kGsBlockBytes);
          direct.NoteBlock(to, bw_ * bh_);
        } else {
          Edge(left, right, top, bottom, direct);
        }
      }
    }
  }

  void FlushRun() {
    if (run_bytes_ != 0) CopyBytes(run_from_, run_to_, run_bytes_);
    run_bytes_ = 0;
  }

  // `n` bytes inside the memory on each side; a 24-bit destination keeps its fourth bytes.
  void CopyBytes(uint32_t from, uint32_t to, uint32_t n) {
    uint8_t* m = image_.memory();
    if (s_.write_bytes != 3) {
      std::memcpy(m + to, m + from, n);
      return;
    }
    for (uint32_t i = 0; i < n; i += 4) {
      const uint32_t kept = bytes::Load32(m + to + i) & 0xFF000000u;
      bytes::Store32(m + to + i, kept | (bytes::Load32(m + from + i) & 0x00FFFFFFu));
    }
  }

  // The destination pixels [x0, x1) x [y0, y1) of a block the rectangle covers in part.
  void Edge(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, DirectWrites& direct) {
    PsmLayout::RowAddresser from_row, to_row;
    for (uint32_t y = y0; y < y1; ++y) {
      const uint32_t row = y - r_.dsay;
      from_row.Begin(s_.source, r_.ssay + row, r_.sbp / 256, r_.sbw / 64);
      to_row.Begin(s_.dest, y, r_.dbp / 256, r_.dbw / 64);
      for (uint32_t x = x0; x < x1; ++x) Pixel(from_row, to_row, x - r_.dsax, &direct);
    }
  }

  VramImage& image_;
  const LocalCopyRect& r_;
  const Sides s_;
  uint32_t bw_ = 8, bh_ = 8, pw_ = 64, ph_ = 32;
  uint32_t run_from_ = 0, run_to_ = 0, run_bytes_ = 0;  // whole pages not yet copied
};

}  // namespace

bool Is16BitMode(Psm psm) {
  return psm == kPsmCt16 || psm == kPsmCt16S || psm == kPsmZ16 || psm == kPsmZ16S;
}

LocalCopyPath CopyLocal(VramImage& image, const LocalCopyRect& rect) {
  if (rect.rrw == 0 || rect.rrh == 0) return LocalCopyPath::kPixels;
  Copier copier(image, rect);
  if (image.observed()) {
    copier.Pixels(nullptr);
    return LocalCopyPath::kObserved;
  }
  auto direct = std::make_unique<DirectWrites>();
  const bool blocks = copier.BlocksAllowed();
  if (blocks) {
    copier.Blocks(*direct);
  } else {
    copier.Pixels(direct.get());
  }
  image.NoteDirectWrites(direct->lines, direct->writes);
  return blocks ? LocalCopyPath::kBlocks : LocalCopyPath::kPixels;
}

}  // namespace orvo::gs
