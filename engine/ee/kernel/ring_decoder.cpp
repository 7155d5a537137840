// RingDecoder: .rlog files back into events and merged text. The file is outside input: every
// header, count and length is checked against the bytes the file still holds before it is used.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "engine/base/whole_file.h"
#include "engine/ee/kernel/ringlog.h"
#include "engine/platform/host.h"

namespace orvo::ringlog {
namespace {

// Largest event count accepted for one ring; this value itself still passes.
constexpr uint32_t kMaxRingEvents = 16777216;

// Exact reads from a descriptor, knowing how much of the file is left.
class FileReader {
 public:
  // Only a regular file, opened without waiting on a FIFO or device.
  explicit FileReader(const char* path) : fd_(orvo::file::OpenRegular(path, nullptr, nullptr)) {
    if (fd_ >= 0) size_ = orvo::host::FdSize(fd_);
  }
  ~FileReader() {
    if (fd_ >= 0) orvo::host::FdClose(fd_);
  }
  // The reader owns the descriptor, and a copy would close it a second time.
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool open() const { return fd_ >= 0 && size_ >= 0; }
  // Meaningful only once open() is true: a negative size would turn into a huge unsigned one.
  uint64_t remaining() const { return uint64_t(size_) - offset_; }
  // False, reading nothing, when fewer than `length` bytes are left.
  bool Read(void* out, uint64_t length) {
    // Compared with what is left, not as offset plus length, so a huge length cannot wrap the sum.
    if (length > remaining()) return false;
    uint8_t* p = static_cast<uint8_t*>(out);
    for (uint64_t done = 0; done < length;) {
      const int64_t n = orvo::host::FdPread(fd_, p + done, size_t(length - done), offset_ + done);
      // Zero means the file ended before its measured size, which fails just like a read error.
      // The buffer may then be partly filled.
      if (n <= 0) return false;
      done += uint64_t(n);
    }
    // Moves only after a complete read, so a failed one leaves the position where it was.
    offset_ += length;
    return true;
  }

 private:
  int fd_;
  // Stays negative when no descriptor was obtained.
  int64_t size_ = -1;
  uint64_t offset_ = 0;
};

// "0x..." of the low and high words.
uint32_t Hi(uint64_t v) { return uint32_t(v >> 32); }
uint32_t Lo(uint64_t v) { return uint32_t(v); }
// The count must stay below 64, or the shift is undefined. For example, Bits(0x12340000, 16, 16)
// is 0x1234.
uint32_t Bits(uint64_t v, int low, int count) { return uint32_t((v >> low) & ((uint64_t(1) << count) - 1)); }

// Takes up to eight characters, lowest byte first, so `out` needs nine bytes. Unprintable bytes
// become dots and cannot break the output line: 0x42410A gives ".AB".
void MovieName(uint64_t a, char* out) {
  size_t n = 0;
  for (int i = 0; i < 8; ++i) {
    const uint8_t c = uint8_t(a >> (8 * i));
    if (c == 0) break;
    out[n++] = c >= 32 && c <= 126 ? char(c) : '.';
  }
  out[n] = '\0';
}

}  // namespace

const char* RingDecoder::ChannelName(uint8_t channel) {
  static const char* const kNames[] = {"PERF", "EE", "GFX", "INPUT", "MEM"};
  // The channel byte comes from the file, so values past the table have to be handled.
  return channel < 5 ? kNames[channel] : "?";
}

const char* RingDecoder::ReasonName(uint32_t reason) {
  switch (reason) {
    case kCrash: return "crash";
    case kHotkey: return "hotkey";
    case kExit: return "exit";
    case kFatalNoJump: return "fatal_nojump";
    case kTest: return "test";
    default: return "unknown";
  }
}

// Leaves an empty string for a tag without a layout here, which WriteDecodedText uses to drop the
// separating space. Longer text is cut to `size` by snprintf.
void RingDecoder::DecodePretty(const Event& event, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = '\0';
  const uint64_t A = event.a;
  const uint64_t B = event.b;
  char name[9];
  switch (event.tag) {
    case 0x0101: std::snprintf(buffer, size, "prev=%u cur=%u", Hi(A), Lo(A)); break;
    case 0x0102: std::snprintf(buffer, size, "pc=0x%" PRIx64 " a0reg=0x%x ra=0x%x", A, Hi(B), Lo(B)); break;
    case 0x0103: std::snprintf(buffer, size, "target=0x%" PRIx64 " src=0x%" PRIx64, A, B); break;
    case 0x0104:
      // The six-bit fields sit side by side from bit 38. An A of 0x0008304000000000 gives prev=1,
      // cur=3 and a first pend value of 2; the second one comes from the same bits of B.
      std::snprintf(buffer, size, "prev=%u cur=%u pend %u->%u", Bits(A, 38, 6), Bits(A, 44, 6), Bits(A, 50, 6),
                    Bits(B, 50, 6));
      break;
    case 0x0105:
      MovieName(A, name);
      std::snprintf(buffer, size, "name=\"%s\" pre=0x%x post=0x%x ret=%u", name, Bits(B, 48, 16), Bits(B, 32, 16),
                    Lo(B));
      break;
    case 0x0106: std::snprintf(buffer, size, "idx=%u flag=%u ret=%u", Hi(A), Lo(A), Lo(B)); break;
    case 0x0201: std::snprintf(buffer, size, "fbp=0x%" PRIx64 " batches=%" PRIu64, A, B); break;
    case 0x0202: std::snprintf(buffer, size, "fb=0x%" PRIx64 " seq=%" PRIu64, A, B); break;
    case 0x0203: std::snprintf(buffer, size, "draws_cum=%" PRIu64 " qdepth=%" PRIu64, A, B); break;
    case 0x0301:
    case 0x0302:
    case 0x0303:
      // B packs three values: 0x0000000200100030 prints old=0x0010, new=0x0030 and syncv=2.
      std::snprintf(buffer, size, "t_us=%" PRIu64 " old=0x%04x new=0x%04x syncv=%u", A, Bits(B, 16, 16),
                    Bits(B, 0, 16), Hi(B));
      break;
    case 0x0304: std::snprintf(buffer, size, "t_us=%" PRIu64 " ee_frame=%" PRIu64, A, B); break;
    case 0x0305: std::snprintf(buffer, size, "site=%" PRIu64 " calls_per_s=%u syncv=%u", A, Lo(B), Hi(B)); break;
    case 0x0306:
      std::snprintf(buffer, size, "t_us=%" PRIu64 " ee_frame=%u old=0x%04x new=0x%04x", A, Hi(B), Bits(B, 16, 16),
                    Bits(B, 0, 16));
      break;
    case 0x0401: std::snprintf(buffer, size, "t_us=%" PRIu64 " interval_us=%" PRIu64, A, B); break;
    case 0x0402: std::snprintf(buffer, size, "inj=%u flips=%u ee=%u tick=%u", Hi(A), Lo(A), Hi(B), Lo(B)); break;
    case 0x0403: std::snprintf(buffer, size, "site=%" PRIu64 " hits=%u blocked=%u", A, Hi(B), Lo(B)); break;
    case 0x0404:
      // The low word of B counts tenths of a millisecond: 125 prints as 12.5.
      std::snprintf(buffer, size, "enq=%u del=%u fence=%u wbusy_ms=%.1f", Hi(A), Lo(A), Hi(B), Lo(B) / 10.0);
      break;
    case 0x0405:
      // A is in bytes and B in nanoseconds: 2500000 prints as 2.50 ms.
      std::snprintf(buffer, size, "pipe_mb=%.1f wait_ms=%.2f", double(A) / 1048576.0, double(B) / 1000000.0);
      break;
    case 0x0406:
      // The unsigned difference is reinterpreted as signed, so 5 pushed and 7 processed prints a
      // depth of -2.
      std::snprintf(buffer, size, "ee_pushed=%" PRIu64 " processed=%" PRIu64 " depth_frames=%" PRId64, A, B,
                    int64_t(A - B));
      break;
    case 0x0407:
      std::snprintf(buffer, size, "p50_ms=%.1f p95_ms=%.1f threshold_ms=%.1f window=%u", Hi(A) / 1000.0,
                    Lo(A) / 1000.0, Hi(B) / 1000.0, Lo(B));
      break;
    case 0x0408: std::snprintf(buffer, size, "peak_depth=%" PRIu64 " cap=%u overrun_presents=%u", A, Hi(B), Lo(B)); break;
    case 0x0501: std::snprintf(buffer, size, "gauge=%" PRIu64 " bytes=%" PRIu64, A, B); break;
    case 0x0502: std::snprintf(buffer, size, "gauge=%" PRIu64 " count=%" PRIu64, A, B); break;
    case 0x0503:
      std::snprintf(buffer, size, "footprint_mb=%.1f resident_mb=%.1f", double(A) / 1048576.0, double(B) / 1048576.0);
      break;
    default: break;
  }
}

// Reads a 48-byte file header, then for each ring a 16-byte header, its name and its events. A
// rejected file header leaves `out` untouched; a later failure still hands over the rings read so
// far. With `allow_partial` a file that is cut short counts as success, though `error` is still
// set, while an implausible ring header fails either way.
bool RingDecoder::ReadRlog(const char* path, DecodedFile* out, std::string* error, bool allow_partial) {
  auto fail = [&](const char* text, bool result) {
    if (error) *error = text;
    return result;
  };
  DecodedFile file;
  FileReader reader(path);
  if (!reader.open()) return fail("cannot open", false);
  uint8_t header[48];
  if (!reader.Read(header, sizeof header)) return fail("short header", false);
  if (std::memcmp(header, "ZIDUROR1", 8) != 0) return fail("bad magic", false);
  file.version = orvo::bytes::Load32(header + 8);
  file.event_size = orvo::bytes::Load32(header + 12);
  // Events are read straight into Event objects, so the stored size has to match exactly.
  if (file.version != 1 || file.event_size != sizeof(Event)) return fail("version/event_size mismatch", false);
  file.rings = orvo::bytes::Load32(header + 16);
  file.reason = orvo::bytes::Load32(header + 20);
  file.frame = orvo::bytes::Load32(header + 24);
  file.slots_exhausted = orvo::bytes::Load32(header + 28);
  file.wall_ms = orvo::bytes::Load64(header + 32);
  file.lost = orvo::bytes::Load64(header + 40);
  bool ok = true;
  // The ring count needs no limit of its own: each pass consumes at least 16 bytes, so a false
  // count ends at the first short read.
  for (uint32_t i = 0; i < file.rings; ++i) {
    uint8_t section[16];
    if (!reader.Read(section, sizeof section)) {
      ok = fail("short ring header", allow_partial);
      break;
    }
    const uint32_t name_length = orvo::bytes::Load32(section);
    const uint32_t count = orvo::bytes::Load32(section + 4);
    // Fifteen characters are the most that leave a terminator in the 16-byte name buffer below.
    if (name_length > 15 || count > kMaxRingEvents) {
      ok = fail("implausible ring header", false);
      break;
    }
    DecodedRing ring;
    ring.emitted = orvo::bytes::Load64(section + 8);
    char name[16] = {};
    if (!reader.Read(name, name_length)) {
      ok = fail("short ring name", allow_partial);
      break;
    }
    ring.name.assign(name, name_length);
    // Checked against the bytes left before anything is allocated for the events.
    const uint64_t bytes = uint64_t(count) * sizeof(Event);
    if (bytes > reader.remaining()) {
      // The ring is kept without events, so its name and emitted count still reach the text.
      file.decoded.push_back(std::move(ring));
      ok = fail("short event section", allow_partial);
      break;
    }
    ring.events.resize(count);
    if (!reader.Read(ring.events.data(), bytes)) {
      // A failed read may have filled some of the events, so none are kept.
      ring.events.clear();
      file.decoded.push_back(std::move(ring));
      ok = fail("short event section", allow_partial);
      break;
    }
    file.decoded.push_back(std::move(ring));
  }
  // Reached after a break as well, which is how a partial result gets out.
  if (out != nullptr) *out = std::move(file);
  return ok;
}

size_t RingDecoder::WriteDecodedText(const DecodedFile& file, const char* path, FILE* stream) {
  uint64_t drops = 0;
  // Events missing from a ring that was cut short count as dropped too.
  for (const DecodedRing& ring : file.decoded) drops += ring.emitted - ring.events.size();
  std::fprintf(stream, "RLHDR file=%s reason=%s frame=%u rings=%zu drops=%" PRIu64 " wall_ms=%" PRIu64
               " slots_exhausted=%u\n",
               path, ReasonName(file.reason), file.frame, file.decoded.size(), drops, file.wall_ms,
               file.slots_exhausted);
  std::vector<Row> rows;
  for (size_t r = 0; r < file.decoded.size(); ++r) {
    const DecodedRing& ring = file.decoded[r];
    const uint64_t retained = ring.events.size();
    std::fprintf(stream, "RLRING ring=%s emitted=%" PRIu64 " retained=%zu dropped=%" PRIu64 "\n", ring.name.c_str(),
                 ring.emitted, ring.events.size(), ring.emitted - retained);
    for (size_t i = 0; i < ring.events.size(); ++i) {
      // The retained events are numbered as the last ones emitted: with 1000 emitted and 256
      // retained, they run from 744 to 999.
      rows.push_back(Row{ring.events[i].frame, uint32_t(r), ring.emitted - retained + i, ring.events[i]});
    }
  }
  // Merges the rings into one timeline by frame. Within a frame, rings keep their file order and
  // events their sequence, so the order across rings inside a frame says nothing about time.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    if (x.frame != y.frame) return x.frame < y.frame;
    if (x.ring != y.ring) return x.ring < y.ring;
    return x.seq < y.seq;
  });
  for (const Row& row : rows) {
    const TagInfo* tag = FindTag(row.event.tag);
    char pretty[192];
    DecodePretty(row.event, pretty, sizeof pretty);
    // The raw a and b values are printed for known and unknown tags alike, so an event without a
    // readable form still shows its data.
    std::fprintf(stream, "RL f=%u %s %s %s seq=%" PRIu64 " a0=0x%" PRIx64 " a1=0x%" PRIx64 "%s%s%s\n", row.frame,
                 file.decoded[row.ring].name.c_str(), ChannelName(row.event.channel),
                 tag != nullptr ? tag->name : "UNKNOWN_TAG", row.seq, row.event.a, row.event.b,
                 (row.event.flags & 1) != 0 ? " V" : "", pretty[0] != '\0' ? " " : "", pretty);
  }
  // Counts event lines only, without the RLHDR and RLRING lines.
  return rows.size();
}

bool RingDecoder::DecodeFileToText(const char* input, const char* output) {
  DecodedFile file;
  std::string error;
  // Partial files are accepted, so a truncated log still gives text for what could be read. The
  // output is opened only after this succeeds, so a failed decode does not empty an existing file.
  if (!ReadRlog(input, &file, &error, true)) {
    orvo::notice::Printf("ringlog: decode %s failed: %s\n", input, error.c_str());
    return false;
  }
  FILE* stream = std::fopen(output, "w");
  if (stream == nullptr) return false;
  WriteDecodedText(file, input, stream);
  std::fclose(stream);
  return true;
}

}  // namespace orvo::ringlog
