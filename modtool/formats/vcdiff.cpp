#include "modtool/formats/vcdiff.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "modtool/formats/digests.h"

namespace qr::modimport::detail {
namespace {

constexpr uint64_t kMaxApplicationHeader = 1u << 20;
constexpr uint64_t kMaxWindow = 256u << 20;

constexpr const char* kCannotDecode =
    ", which cannot be read here. Apply it to your disc image with xdelta3 or Delta Patcher, then "
    "add the patched image instead";

enum : uint8_t { kNoop = 0, kAdd = 1, kRun = 2, kCopy = 3 };

struct Half {
  uint8_t type;
  uint8_t size;
  uint8_t mode;
};

struct Code {
  Half half[2];
};

// The default instruction code table (RFC 3284, section 5.6).
std::array<Code, 256> BuildCodeTable() {
  std::array<Code, 256> table{};
  size_t i = 0;
  auto put = [&](Half a, Half b) { table[i++] = Code{{a, b}}; };
  const Half noop{kNoop, 0, 0};
  put({kRun, 0, 0}, noop);
  for (uint8_t size = 0; size <= 17; ++size) put({kAdd, size, 0}, noop);
  for (uint8_t mode = 0; mode < 9; ++mode) {
    put({kCopy, 0, mode}, noop);
    for (uint8_t size = 4; size <= 18; ++size) put({kCopy, size, mode}, noop);
  }
  for (uint8_t mode = 0; mode < 6; ++mode)
    for (uint8_t add = 1; add <= 4; ++add)
      for (uint8_t copy = 4; copy <= 6; ++copy) put({kAdd, add, 0}, {kCopy, copy, mode});
  for (uint8_t mode = 6; mode < 9; ++mode)
    for (uint8_t add = 1; add <= 4; ++add) put({kAdd, add, 0}, {kCopy, 4, mode});
  for (uint8_t mode = 0; mode < 9; ++mode) put({kCopy, 4, mode}, {kAdd, 1, 0});
  return table;
}

const std::array<Code, 256>& CodeTable() {
  static const std::array<Code, 256> table = BuildCodeTable();
  return table;
}

// One of a window's three sections, held whole.
struct Section {
  std::vector<uint8_t> bytes;
  uint64_t pos = 0;

  uint64_t Left() const { return bytes.size() - pos; }
  bool Byte(uint8_t* out) {
    if (pos >= bytes.size()) return false;
    *out = bytes[pos++];
    return true;
  }
  bool Vcd(uint64_t* out) {
    return DecodeVcdInteger([this](uint8_t* b) { return Byte(b); }, out);
  }
};

// RFC 3284 address cache with the default sizes.
struct AddressCache {
  uint64_t near[4];
  uint64_t same[768];
  unsigned next;

  void Clear() {
    std::memset(near, 0, sizeof near);
    std::memset(same, 0, sizeof same);
    next = 0;
  }
  void Update(uint64_t address) {
    near[next] = address;
    next = (next + 1) % 4;
    same[address % 768] = address;
  }
};

std::string SecondaryText(const PatchHeader& header) {
  return "this xdelta patch was made with xdelta3's secondary compression (" +
         (header.compressor.empty() ? std::string("an unknown compressor") : header.compressor) +
         ")" + kCannotDecode;
}

constexpr const char* kCutShort = "the patch ends inside a window";

// A window's header, up to its three sections.
struct Window {
  uint8_t indicator = 0;
  uint64_t seg_size = 0, seg_pos = 0;  // the source or target segment it copies from
  uint64_t target_size = 0;            // bytes the window makes
  uint64_t data_len = 0, inst_len = 0, addr_len = 0;
  uint32_t adler = 0;                  // xdelta3's checksum of the window, when indicator bit 2
};

// Reads the next window's header and checks what can be checked before its sections: its flags,
// a source segment inside the image, a target segment inside what was made so far, no secondary
// compression, no window over 256 MiB, and sections the patch holds. The applier and the check
// before an import share it, so both refuse the same patches with the same words.
bool ReadWindow(Stream& stream, const PatchHeader& header, uint64_t image_size,
                uint64_t target_length, Window* out, std::string* error) {
  Window win;
  uint8_t& w = win.indicator;
  // The caller reads windows only while patch bytes remain, so only a failed read ends here.
  if (!stream.Byte(&w)) return orvo::Fail(error, "the patch cannot be read");
  if (w > 7 || (w & 3) == 3) return orvo::Fail(error, "the patch is damaged (a window's flags)");
  if (w & 3) {
    if (!stream.Vcd(&win.seg_size) || !stream.Vcd(&win.seg_pos)) return orvo::Fail(error, kCutShort);
    if ((w & 1) && !FitsWithin(win.seg_pos, win.seg_size, image_size)) {
      return orvo::Fail(error,
                       "the patch copies from past the end of the disc image: it was made for "
                       "a larger image (a different disc)");
    }
    if ((w & 2) && !FitsWithin(win.seg_pos, win.seg_size, target_length))
      return orvo::Fail(error,
                       "the patch is damaged (a copy from past the end of the image it makes)");
  }
  uint64_t delta_length;
  uint8_t delta_indicator;
  if (!stream.Vcd(&delta_length) || !stream.Vcd(&win.target_size) ||
      !stream.Byte(&delta_indicator) || !stream.Vcd(&win.data_len) || !stream.Vcd(&win.inst_len) ||
      !stream.Vcd(&win.addr_len))
    return orvo::Fail(error, kCutShort);
  if (delta_indicator != 0) return orvo::Fail(error, SecondaryText(header));
  if (win.target_size > kMaxWindow || win.data_len > kMaxWindow || win.inst_len > kMaxWindow ||
      win.addr_len > kMaxWindow)
    return orvo::Fail(error, "the patch is damaged (a window of more than 256 MB)");
  if (w & 4) {
    uint8_t b[4];
    if (!stream.Bytes(b, 4)) return orvo::Fail(error, kCutShort);
    win.adler = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  }
  // Sections are only allocated once the patch is known to hold them (each is at most 256 MiB,
  // so the sum cannot wrap).
  if (win.data_len + win.inst_len + win.addr_len > stream.Size() - stream.Position())
    return orvo::Fail(error, kCutShort);
  *out = win;
  return true;
}

}  // namespace

bool VcdiffWindows(const std::string& patch_path, uint64_t image_size, uint64_t* target_size,
                   std::string* error) {
  Stream stream;
  if (!stream.Open(patch_path)) return orvo::Fail(error, "the patch cannot be read");
  PatchHeader header;
  if (!VcdiffHeader(stream, &header, error)) return false;
  uint64_t total = 0, windows = 0;
  while (stream.Position() < stream.Size()) {
    Window win;
    if (!ReadWindow(stream, header, image_size, total, &win, error)) return false;
    if (!stream.Bytes(nullptr, win.data_len + win.inst_len + win.addr_len))
      return orvo::Fail(error, kCutShort);
    if (__builtin_add_overflow(total, win.target_size, &total))
      return orvo::Fail(error, "the patch is damaged (it makes an image too large to write)");
    ++windows;
  }
  if (windows == 0) return orvo::Fail(error, "the patch has no data");
  *target_size = total;
  return true;
}

bool VcdiffHeader(Stream& stream, PatchHeader* header, std::string* error) {
  uint8_t head[5];
  if (!stream.Bytes(head, 5) || head[0] != 0xD6 || head[1] != 0xC3 || head[2] != 0xC4)
    return orvo::Fail(error, "it is not an xdelta (VCDIFF) patch");
  if (head[3] != 0) {
    return orvo::Fail(error,
                     "this VCDIFF patch is of a version other than the standard one (its fourth "
                     "byte is not 0), which cannot be read here");
  }
  header->format = PatchFormat::kXdelta;
  header->format_name = "xdelta3 (VCDIFF)";
  const uint8_t indicator = head[4];
  if (indicator & 0x01) {
    uint8_t id;
    if (!stream.Byte(&id)) return orvo::Fail(error, "the patch ends inside its header");
    header->compressor = id == 1    ? "djw"
                         : id == 2  ? "lzma"
                         : id == 16 ? "fgk"
                                    : "an unknown compressor";
  }
  if (indicator & 0x02)
    return orvo::Fail(error, std::string("this xdelta patch carries its own code table") +
                                kCannotDecode);
  if (indicator & 0x04) {
    uint64_t length;
    if (!stream.Vcd(&length) || length > kMaxApplicationHeader)
      return orvo::Fail(error, "the patch's header is damaged");
    header->description.resize(length);
    if (!stream.Bytes(header->description.data(), length))
      return orvo::Fail(error, "the patch ends inside its header");
  }
  if (indicator >= 8)
    return orvo::Fail(error, "the patch's header has flags this reader does not know");
  return true;
}

namespace {

// One window's decoding state: its three sections, the address cache, the window's bytes and
// where copies from the source segment read (the image or the target written so far).
struct WindowDecode {
  Section data, inst, addr;
  std::vector<uint8_t> window;
  AddressCache cache;
  Cached* cached = nullptr;
  Target* target = nullptr;
};

// Decodes a copy's address in its mode (`here` is the copy's own position in the segment plus
// window) and updates the cache with it.
bool CopyAddress(WindowDecode& d, const Half& half, uint64_t here, uint64_t* address,
                 std::string* error) {
  uint64_t a = 0;
  constexpr const char* kBadAddress = "the patch is damaged (an address)";
  if (half.mode == 0) {
    if (!d.addr.Vcd(&a)) return orvo::Fail(error, kBadAddress);
  } else if (half.mode == 1) {
    uint64_t dist;
    if (!d.addr.Vcd(&dist) || dist > here) return orvo::Fail(error, kBadAddress);
    a = here - dist;
  } else if (half.mode < 6) {
    uint64_t dist;
    if (!d.addr.Vcd(&dist) || __builtin_add_overflow(d.cache.near[half.mode - 2], dist, &a))
      return orvo::Fail(error, kBadAddress);
  } else {
    uint8_t b;
    if (!d.addr.Byte(&b)) return orvo::Fail(error, kBadAddress);
    a = d.cache.same[(half.mode - 6) * 256 + b];
  }
  d.cache.Update(a);
  *address = a;
  return true;
}

// Copies `size` bytes to the window at `*t`: first from the source segment, the rest from the
// window itself.
bool CopyHalf(WindowDecode& d, const Window& win, const Half& half, uint64_t size, uint64_t* t,
              std::string* error) {
  const uint64_t seg_size = win.seg_size, seg_pos = win.seg_pos;
  const uint64_t here = seg_size + *t;
  uint64_t a = 0;
  if (!CopyAddress(d, half, here, &a, error)) return false;
  if (a >= here) return orvo::Fail(error, "the patch is damaged (a copy from ahead of itself)");
  uint64_t n = size;
  if (a < seg_size) {
    const uint64_t k = std::min(seg_size - a, n);
    const bool ok = (win.indicator & 1) ? d.cached->Read(seg_pos + a, d.window.data() + *t, k)
                                        : d.target->ReadBack(seg_pos + a, d.window.data() + *t, k);
    if (!ok) return orvo::Fail(error, "the patch copies bytes the image does not have");
    *t += k;
    n -= k;
    a = seg_size;
  }
  // The rest comes from the window itself; an overlapping copy repeats its bytes.
  uint64_t from = a - seg_size;
  if (from + n <= *t) {
    if (n > 0) std::memcpy(d.window.data() + *t, d.window.data() + from, n);
    *t += n;
  } else {
    uint8_t* dst = d.window.data();
    for (; n > 0; --n) dst[(*t)++] = dst[from++];
  }
  return true;
}

// Runs the window's instructions into `d.window`; every byte of the window must be written and
// every byte of its data and addresses used.
bool RunInstructions(WindowDecode& d, const Window& win, std::string* error) {
  const auto& table = CodeTable();
  const uint64_t t_size = win.target_size;
  uint64_t t = 0;
  while (d.inst.Left() > 0) {
    uint8_t code_byte = 0;
    d.inst.Byte(&code_byte);
    const Code& code = table[code_byte];
    for (const Half& half : code.half) {
      if (half.type == kNoop) continue;
      uint64_t size = half.size;
      if (size == 0 && !d.inst.Vcd(&size))
        return orvo::Fail(error, "the patch is damaged (an instruction's size)");
      if (size > t_size - t)
        return orvo::Fail(error, "the patch is damaged (an instruction past its window)");
      if (half.type == kRun) {
        uint8_t b;
        if (!d.data.Byte(&b)) return orvo::Fail(error, "the patch is damaged (a run past its data)");
        if (size > 0) std::memset(d.window.data() + t, b, size);
        t += size;
      } else if (half.type == kAdd) {
        if (d.data.Left() < size)
          return orvo::Fail(error, "the patch is damaged (an add past its data)");
        if (size > 0) std::memcpy(d.window.data() + t, d.data.bytes.data() + d.data.pos, size);
        d.data.pos += size;
        t += size;
      } else if (!CopyHalf(d, win, half, size, &t, error)) {
        return false;
      }
    }
  }
  if (t != t_size || d.data.Left() != 0 || d.addr.Left() != 0)
    return orvo::Fail(error, "the patch is damaged (a window does not add up)");
  return true;
}

// Reads the next window from the stream, decodes it, checks its checksum and appends it to the
// target.
bool ApplyWindow(Stream& stream, const PatchHeader& header, uint64_t image_size, WindowDecode& d,
                 std::string* error) {
  Window win;
  if (!ReadWindow(stream, header, image_size, d.target->Length(), &win, error)) return false;
  const uint64_t t_size = win.target_size;
  d.data.bytes.resize(win.data_len);
  d.inst.bytes.resize(win.inst_len);
  d.addr.bytes.resize(win.addr_len);
  if (!stream.Bytes(d.data.bytes.data(), win.data_len) ||
      !stream.Bytes(d.inst.bytes.data(), win.inst_len) ||
      !stream.Bytes(d.addr.bytes.data(), win.addr_len))
    return orvo::Fail(error, kCutShort);
  d.cache.Clear();
  d.data.pos = d.inst.pos = d.addr.pos = 0;
  // Every byte of the window is written by its instructions (checked), so the buffer is only
  // grown, never cleared.
  if (d.window.size() < t_size) d.window.resize(t_size);
  if (!RunInstructions(d, win, error)) return false;
  if ((win.indicator & 4) && Adler32Update(1, d.window.data(), t_size) != win.adler) {
    return orvo::Fail(error,
                     "the patched image does not check out: the patch was made for a different "
                     "disc image than yours");
  }
  if (!d.target->Put(d.window.data(), t_size))
    return orvo::Fail(error, "the temporary image cannot be written (is the disk full?)");
  return true;
}

}  // namespace

bool ApplyVcdiff(const std::string& patch_path, const std::string& image_path,
                 const std::string& output_path, const PatchProgress& progress,
                 PatchHeader* header, std::string* error) {
  Stream stream;
  if (!stream.Open(patch_path)) return orvo::Fail(error, "the patch cannot be read");
  if (!VcdiffHeader(stream, header, error)) return false;

  io::File image;
  if (!image.OpenRead(image_path)) return orvo::Fail(error, "the disc image cannot be read");
  Target target;
  if (!target.Create(output_path))
    return orvo::Fail(error, "the temporary image cannot be written");
  Cached cached(&image);
  const uint64_t patch_size = stream.Size();
  WindowDecode decode;
  decode.cached = &cached;
  decode.target = &target;
  uint64_t windows = 0;
  while (stream.Position() < patch_size) {
    if (!ApplyWindow(stream, *header, image.size, decode, error)) return false;
    ++windows;
    if (progress &&
        !progress(static_cast<double>(stream.Position()) /
                  static_cast<double>(std::max<uint64_t>(patch_size, 1))))
      return orvo::Fail(error, "stopped");
  }

  header->applied_count = windows;
  header->target_size = target.Length();
  if (!target.Close())
    return orvo::Fail(error, "the temporary image cannot be written (is the disk full?)");
  if (windows == 0) return orvo::Fail(error, "the patch has no data");
  return true;
}

}  // namespace qr::modimport::detail
