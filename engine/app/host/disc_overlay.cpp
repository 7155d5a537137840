/*
 * Presents a disc image with files replaced, added or computed by a stack of layers, without
 * writing to the image. Open composes the layers in order, each over the result of those before
 * it, so an overlaid file becomes a list of segments that point at image bytes, payload files,
 * memory or zeros. Layout then gives these files and the new folders their sectors and builds the
 * tables that Find, List and ReadBytes search. A layer's files and folders stay in pending lists
 * until the whole layer has composed, so a refused layer leaves the volume as it was.
 */
#include "engine/app/host/disc_overlay.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/base/ascii_case.h"
#include "engine/base/whole_file.h"
#include "engine/hash/sha256.h"
#include "engine/platform/host.h"

namespace orvo::app {
namespace {

constexpr uint64_t kSector = 2048;
// The largest value of the 32-bit size field of IsoFs::Entry, so FileEntry and List can narrow a
// composed size without loss.
constexpr uint64_t kMaxComposed = 4294967295ull;    // a composed file stays below 4 GiB
constexpr uint64_t kMaxRangesText = 67108864;       // 64 MiB
constexpr uint64_t kMaxComputedInput = 67108864;    // 64 MiB
// Hashing reads at most this much at a time (1 MiB), so a file of several gigabytes needs only a
// small buffer.
constexpr uint64_t kPiece = 1048576;

// "FILE.BIN;1" becomes "FILE.BIN". Without a ';' find gives npos and substr keeps the whole name.
std::string StripVersion(const std::string& name) { return name.substr(0, name.find(';')); }

std::string LastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

using ascii::Upper;

// A file name as List compares them: without its version, upper-case.
std::string NameKey(const std::string& name) { return Upper(StripVersion(name)); }

std::string Hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

// True when start + length lies within size, without overflow.
bool Fits(uint64_t start, uint64_t length, uint64_t size) {
  // The subtraction comes after length <= size, so it cannot wrap. With size 100, start 90 and
  // length 20, the test is 90 <= 80 and fails; start + length is never formed, as it could
  // overflow for huge values from a ranges file.
  return length <= size && start <= size - length;
}

// Reads decimal or 0x-prefixed hexadecimal that fills the whole text: no sign, blank or suffix
// passes. A leading zero does not mean octal, so "010" is 10. On failure *value is left as it was.
bool ParseUnsigned(const std::string& text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (text.size() == 2) return false;
    for (size_t i = 2; i < text.size(); ++i) {
      const char c = text[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      // A set bit among the top four would be shifted out by the next digit, so a seventeenth
      // significant hex digit is refused, while leading zeros may be as many as you like.
      if (v > (UINT64_MAX >> 4)) return false;
      v = (v << 4) | static_cast<uint64_t>(d);
    }
  } else {
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      const uint64_t d = static_cast<uint64_t>(c - '0');
      // The limit is rearranged from v * 10 + d <= UINT64_MAX so that the test itself cannot
      // overflow.
      if (v > (UINT64_MAX - d) / 10) return false;
      v = v * 10 + d;
    }
  }
  *value = v;
  return true;
}

// Hidden files and the folder litter of desktop systems are not disc content. WalkDiscTree applies
// this to folders too, so a whole tree under a dot name is passed over.
bool SkippedName(const std::string& name) {
  if (name.empty() || name[0] == '.') return true;
  const std::string u = Upper(name);
  return u == "THUMBS.DB" || u == "DESKTOP.INI";
}

// lstat looks at the link itself, where stat would follow it and report its target. A path that
// does not exist counts as no link.
bool IsSymlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The canonical form of a host path, or empty when it cannot be resolved.
std::string Canonical(const std::string& path) {
  // With a null second argument realpath allocates the result with malloc, so it has to go back
  // through free.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// Both paths are resolved first, so links and ".." in them are already followed when the prefixes
// are compared. The folder itself does not count as inside, and a path that does not exist gives
// false.
bool InsideFolder(const std::string& folder, const std::string& path) {
  const std::string root = Canonical(folder);
  const std::string target = Canonical(path);
  if (root.empty() || target.empty()) return false;
  // The character after the prefix must be a separator: "/mods/ab/x" starts with "/mods/a" but is
  // not in it. A root of "/" already ends in the separator, hence the other alternative.
  return target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
         (root.back() == '/' || target[root.size()] == '/');
}

IsoFs::Entry FileEntry(const DiscOverlay::File& f) {
  IsoFs::Entry e;
  e.sector = f.lba;
  // The narrowing keeps the value, since composing refuses any file over kMaxComposed.
  e.size = static_cast<uint32_t>(f.size);
  e.directory = false;
  std::memcpy(e.recorded, f.recorded, sizeof e.recorded);
  e.name = f.iso_name;
  return e;
}

IsoFs::Entry DirEntry(const DiscOverlay::Dir& d) {
  IsoFs::Entry e;
  e.sector = d.lba;
  // One sector, which is what Layout reserves for each made folder.
  e.size = 2048;
  e.directory = true;
  e.name = d.name;
  return e;
}

}  // namespace

// One host file found under a layer's "disc" folder, before it is composed. `path` is its
// normalized disc path and the key for sorting and lookup, `host_path` is where its bytes are
// read, and `source` is its name in messages and notes. With `ranges` set, the host file is a text
// that describes the disc file and not the disc file's own bytes.
struct DiscOverlay::Item {
  std::string path;
  std::string host_path;
  std::string source;
  bool ranges = false;
};

namespace {

// A mod file's `source` when its name (without ".ranges") is not the last component of its disc
// `path`, else the empty text.
std::string NamedFrom(const std::string& source, bool ranges, const std::string& path) {
  std::string name = LastComponent(source);
  // Seven is the length of ".ranges". The comparison then ignores case only on the mod's side,
  // because disc paths are already upper-case.
  if (ranges && name.size() > 7) name.resize(name.size() - 7);
  return Upper(name) == LastComponent(path) ? std::string() : source;
}

}  // namespace

DiscOverlay::DiscOverlay(std::vector<Layer> layers) : layers_(std::move(layers)) {}

DiscOverlay::~DiscOverlay() { Release(); }

// ---- path rules ------------------------------------------------------------------------------

std::string DiscOverlay::NormalizePath(const std::string& path) {
  // Gives the one spelling used as key in all the path tables. "cdrom0:\Data\file.bin;1" loses
  // everything up to the colon, then splits at either slash into an empty part, "DATA" and
  // "FILE.BIN", and comes out as "DATA/FILE.BIN". Empty parts are dropped, so leading, doubled and
  // trailing slashes make no difference.
  std::string rest = path;
  const size_t colon = rest.find(':');
  if (colon != std::string::npos && rest.size() >= 5) {
    if (ascii::Lower(std::string_view(rest).substr(0, 5)) == "cdrom") rest = rest.substr(colon + 1);
  }
  std::string out;
  size_t start = 0;
  // <= lets the last component through when the text ends in a slash; it is then empty and
  // ignored. The loop ends because start is set one past the end of the text.
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("/\\", start);
    if (end == std::string::npos) end = rest.size();
    const std::string component = Upper(StripVersion(rest.substr(start, end - start)));
    if (!component.empty()) {
      if (!out.empty()) out += '/';
      out += component;
    }
    start = end + 1;
  }
  return out;
}

// Accepts a relative path with either kind of slash and joins it again with '/', without empty and
// "." parts: "a/./b\c" becomes "a/b/c". Absolute paths, any ':' and any ".." component are
// refused. *out is written only on success, and FileRange relies on that to recognise a refusal by
// its empty string. Links are not looked at here; InsideFolder does that.
bool DiscOverlay::SafeRelative(const std::string& text, std::string* out) {
  if (text.empty() || text[0] == '/' || text[0] == '\\' || text.find(':') != std::string::npos) {
    return false;
  }
  std::string joined;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    const std::string component = text.substr(start, end - start);
    if (component == "..") return false;
    if (!component.empty() && component != ".") {
      if (!joined.empty()) joined += '/';
      joined += component;
    }
    start = end + 1;
  }
  if (joined.empty()) return false;
  *out = joined;
  return true;
}

// ---- volume ----------------------------------------------------------------------------------

void DiscOverlay::Release() {
  payloads_.Clear();
  files_.clear();
  file_index_.clear();
  dirs_.clear();
  dir_index_.clear();
  files_by_parent_.clear();
  dirs_by_parent_.clear();
  made_dirs_.clear();
  intervals_.clear();
  buffers_.clear();
  overlay_bytes_ = 0;
  composed_reads_.store(0, std::memory_order_relaxed);
}

void DiscOverlay::Close() {
  Release();
  IsoFs::Close();
}

bool DiscOverlay::Open(const std::string& path, std::string* error) {
  report_ = Report{};
  // The disc must be open before any layer is composed, since composing looks up the disc's own
  // files and folders through IsoFs.
  if (!IsoFs::Open(path, error)) return false;
  overlay_bytes_ = IsoFs::ImageBytes();
  // Order matters: a later layer sees the files of the earlier ones as the volume below it. A
  // layer that fails is reported with its reason and skipped, and the next one is composed over
  // what has been applied so far, so Open still succeeds.
  for (const Layer& layer : layers_) {
    std::string reason;
    if (ComposeLayer(layer, &reason)) {
      report_.applied.push_back(layer.id);
    } else {
      report_.failed.push_back(layer.id + ": " + reason);
    }
  }
  // Runs once after the last layer, because only then are the final size of each file and the full
  // set of made folders known.
  Layout();
  return true;
}

// Returns the number by which a segment names an open payload file, later handed to
// payloads_.Pread, or a negative number with `error` set.
int32_t DiscOverlay::PayloadFd(const std::string& host_path, int64_t* size, std::string* error) {
  const int32_t payload = payloads_.Open(host_path, size);
  if (payload < 0 && error != nullptr) *error = "cannot open " + host_path;
  return payload;
}

bool DiscOverlay::Find(const std::string& path, Entry* entry) const {
  // With nothing overlaid the disc answers directly and the path is not normalized.
  if (files_.empty() && dirs_.empty()) return IsoFs::Find(path, entry);
  const std::string p = NormalizePath(path);
  // Overlaid files come first, so a replaced file is found with its new sector and size and not
  // with those the disc records.
  if (auto f = file_index_.find(p); f != file_index_.end()) {
    *entry = FileEntry(files_[f->second]);
    return true;
  }
  if (auto d = dir_index_.find(p); d != dir_index_.end()) {
    *entry = DirEntry(dirs_[d->second]);
    return true;
  }
  return IsoFs::Find(path, entry);
}

// Lists a folder by its sector, not by its path: the disc's own entries first, with replaced files
// patched in place, then added files and made folders.
bool DiscOverlay::List(const Entry& directory, std::vector<Entry>* entries) const {
  if (files_.empty() && dirs_.empty()) return IsoFs::List(directory, entries);
  entries->clear();
  if (!directory.directory) return false;
  // A made folder has no directory record on the image, so reading its sector through IsoFs would
  // find nothing to parse. Its listing comes from the overlay tables alone.
  const bool created = made_dirs_.count(directory.sector) != 0;
  if (!created && !IsoFs::List(directory, entries)) return false;
  if (auto files = files_by_parent_.find(directory.sector); files != files_by_parent_.end()) {
    // The folder's files by name (no version, any case): the first of a name is the one replaced.
    std::unordered_map<std::string, size_t> by_name;
    for (size_t i = 0; i < entries->size(); ++i)
      if (!(*entries)[i].directory) by_name.emplace(NameKey((*entries)[i].name), i);
    for (const uint32_t index : files->second) {
      const File& f = files_[index];
      if (auto e = by_name.find(NameKey(f.iso_name)); e != by_name.end()) {
        Entry& entry = (*entries)[e->second];
        // Only sector and size change. The entry keeps its position, its recorded data and its
        // name as the disc spells it.
        entry.sector = f.lba;
        entry.size = static_cast<uint32_t>(f.size);
        continue;
      }
      by_name.emplace(NameKey(f.iso_name), entries->size());
      entries->push_back(FileEntry(f));
    }
  }
  if (auto dirs = dirs_by_parent_.find(directory.sector); dirs != dirs_by_parent_.end()) {
    for (const uint32_t index : dirs->second)
      if (dirs_[index].lba != directory.sector) entries->push_back(DirEntry(dirs_[index]));
  }
  return true;
}

// Reads from a composed file by walking its segments, which follow one another without gaps from
// position 0. Bytes at or past `size` read as zeros and count as read, which fills the rest of a
// file's last sector. A short result means that a source failed to read, so callers compare it
// with the length they asked for.
uint64_t DiscOverlay::ReadSegments(const std::vector<Segment>& segments, uint64_t size,
                                   uint64_t offset, uint64_t length, void* buffer) const {
  auto* out = static_cast<uint8_t*>(buffer);
  // Finds the first segment that ends after the offset. With segments of 256 and 16 bytes, offset
  // 256 is not below the first end (256) but is below the second (272), so the second is taken.
  auto it = std::upper_bound(segments.begin(), segments.end(), offset,
                             [](uint64_t o, const Segment& s) { return o < s.position + s.length; });
  uint64_t done = 0;
  while (done < length) {
    const uint64_t at = offset + done;
    if (at >= size || it == segments.end()) {
      std::memset(out + done, 0, length - done);
      return length;
    }
    const Segment& s = *it;
    const uint64_t inner = at - s.position;
    const uint64_t n = std::min(s.length - inner, length - done);
    switch (s.kind) {
      case Segment::kImage:
        if (IsoFs::ReadBytes(s.offset + inner, n, out + done) != n) return done;
        break;
      case Segment::kFile: {
        uint64_t got = 0;
        // A positional read may return fewer bytes than asked, so it is repeated until the piece
        // is full. Zero or a negative result ends the whole read, and the bytes obtained so far
        // are still counted.
        while (got < n) {
          const int64_t r = payloads_.Pread(s.payload, out + done + got, n - got,
                                            s.offset + inner + got);
          if (r <= 0) return done + got;
          got += static_cast<uint64_t>(r);
        }
        break;
      }
      case Segment::kZero:
        std::memset(out + done, 0, n);
        break;
      case Segment::kMemory:
        std::memcpy(out + done, s.data + s.offset + inner, n);
        break;
    }
    done += n;
    ++it;
  }
  return done;
}

uint64_t DiscOverlay::ReadComposed(const File& file, uint64_t offset, uint64_t length,
                                   void* buffer) const {
  return ReadSegments(file.segments, file.size, offset, length, buffer);
}

// Reads the volume by byte offset as though the overlay were part of the image. The range is split
// at the interval borders: inside an interval the file's segments answer, between intervals the
// image does, and past the image's end there are zeros. The result is short if a source fails or
// the volume ends.
uint64_t DiscOverlay::ReadBytes(uint64_t offset, uint64_t length, void* buffer) const {
  if (intervals_.empty() && dirs_.empty()) return IsoFs::ReadBytes(offset, length, buffer);
  if (length == 0 || !IsOpen() || offset >= overlay_bytes_) return 0;
  length = std::min(length, overlay_bytes_ - offset);
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t base_bytes = IsoFs::ImageBytes();
  // Intervals are sorted and do not overlap, which Layout ensures, so one search finds the first
  // that ends after the offset and stepping forward finds the rest.
  auto it = std::upper_bound(intervals_.begin(), intervals_.end(), offset,
                             [](uint64_t o, const Interval& v) { return o < v.end; });
  uint64_t done = 0;
  bool composed = false;
  while (done < length) {
    const uint64_t at = offset + done;
    if (it != intervals_.end() && at >= it->start) {
      // A file of 3,000 bytes at sector 500 has the interval 1,024,000 to 1,028,096. A read at
      // 1,027,000 starts at byte 3,000 of the file and gets zeros up to the interval's end, never
      // the old bytes that the image holds there.
      const uint64_t n = std::min(it->end - at, length - done);
      composed = true;
      const uint64_t got = ReadComposed(files_[it->file], at - it->start, n, out + done);
      done += got;
      if (got != n) break;
      ++it;
      continue;
    }
    const uint64_t gap_end = it != intervals_.end() ? std::min(it->start, overlay_bytes_) : overlay_bytes_;
    uint64_t n = std::min(gap_end - at, length - done);
    if (at < base_bytes) {
      // A gap may cross the end of the image. This piece stops at the end, and the next turn of
      // the loop fills the remainder with zeros. That is also how the sectors of made folders
      // read.
      n = std::min(n, base_bytes - at);
      const uint64_t got = IsoFs::ReadBytes(at, n, out + done);
      done += got;
      if (got != n) break;
    } else {
      std::memset(out + done, 0, n);
      done += n;
    }
  }
  // Counts calls that touched at least one overlaid file, not the pieces within a call. The
  // counter orders no other data, so relaxed is enough.
  if (composed) composed_reads_.fetch_add(1, std::memory_order_relaxed);
  return done;
}

// ---- base checks -----------------------------------------------------------------------------

bool DiscOverlay::WholeSha256(const Reader& read, uint64_t size, std::string* hex) {
  // At least one byte, so the buffer is never empty. For size 0 nothing is read and the result is
  // the digest of no data.
  std::vector<uint8_t> buf(std::max<uint64_t>(std::min(size, kPiece), 1));
  orvo::hash::Sha256 sha;
  for (uint64_t at = 0; at < size;) {
    const uint64_t n = std::min(kPiece, size - at);
    if (!read(at, n, buf.data())) return false;
    sha.Update(buf.data(), n);
    at += n;
  }
  uint8_t digest[32];
  sha.Finish(digest);
  *hex = orvo::hash::Sha256::Hex(digest);
  return true;
}

// Hashes n windows of w bytes, spread evenly from the first byte to the last, as one stream. It is
// a quick check for large files, but a change between two windows goes unnoticed. The count, width
// and placing of the windows are part of the result, so changing any of them invalidates the
// digests stored in mods.
bool DiscOverlay::SampledSha256(const Reader& read, uint64_t size, uint32_t n, uint64_t w,
                                std::string* hex) {
  if (n < 1 || n > 4096 || w < 1 || w > 16777216) return false;
  // When the windows would cover the whole file or overlap, the plain digest is used. The limits
  // above keep the product at 2^36 or less.
  if (static_cast<uint64_t>(n) * w >= size) return WholeSha256(read, size, hex);
  std::vector<uint8_t> buf(std::min(w, kPiece));
  orvo::hash::Sha256 sha;
  for (uint32_t i = 0; i < n; ++i) {
    // For size 1,000, w 100 and n 4 the starts are 0, 300, 600 and 900, so the last window ends
    // exactly at the file's end. A single window is handled apart, as n - 1 would divide by zero.
    const uint64_t start = n == 1 ? 0 : (size - w) * i / (n - 1);
    for (uint64_t done = 0; done < w;) {
      const uint64_t piece = std::min(kPiece, w - done);
      if (!read(start + done, piece, buf.data())) return false;
      sha.Update(buf.data(), piece);
      done += piece;
    }
  }
  uint8_t digest[32];
  sha.Finish(digest);
  *hex = orvo::hash::Sha256::Hex(digest);
  return true;
}

// Decides whether the file below is the one a mod was made over. The size is compared first
// because it costs no reading. After that a sampled digest, if given, takes precedence over the
// whole one, and with neither the size alone decides.
bool DiscOverlay::CheckBase(const BaseCheck& check, const std::vector<Segment>& below,
                            uint64_t size_below, std::string* error) const {
  const std::string p = NormalizePath(check.path);
  const std::string other = "made for another " + p;
  // The messages that use this open a parenthesis, which this text closes.
  const std::string tail = "): the disc or a mod before it is not the one this mod was made over";
  if (size_below != check.bytes) {
    *error = other + " (of " + std::to_string(check.bytes) + " bytes; the one below has " +
             std::to_string(size_below) + tail;
    return false;
  }
  // Lower-cased so that a mod may write its digests in either case.
  const std::string whole = ascii::Lower(check.sha256), sampled = ascii::Lower(check.sampled_sha256);
  Reader read = [&](uint64_t offset, uint64_t length, void* buffer) {
    // Reads through the segments of the file below, so the check also covers what earlier layers
    // made of it. A short read counts as a failure.
    return ReadSegments(below, size_below, offset, length, buffer) == length;
  };
  auto first16 = [](const std::string& s) { return s.substr(0, 16); };
  std::string got;
  if (sampled.empty()) {
    if (whole.empty()) return true;
    if (!WholeSha256(read, size_below, &got)) {
      *error = "its check of " + p + " does not read";
      return false;
    }
    if (got == whole) return true;
    *error = other + " (the same size, other bytes: sha256 " + first16(got) + ", made over " +
             first16(whole) + tail;
    return false;
  }
  if (!SampledSha256(read, size_below, check.windows, check.window_bytes, &got)) {
    *error = "its check of " + p + " does not compute (" + std::to_string(check.windows) +
             " windows of " + std::to_string(check.window_bytes) + " bytes)";
    return false;
  }
  if (got == sampled) return true;
  *error = other + " (the same size, other bytes: sampled sha256 " + first16(got) +
           ", made over " + first16(sampled) + tail;
  return false;
}

// ---- composing a layer -----------------------------------------------------------------------

bool DiscOverlay::ParentOf(const std::string& path, PendingDirs* pending,
                           std::string* error) const {
  const std::string parent = ParentPath(path);
  if (parent.empty()) return true;
  if (dir_index_.count(parent) != 0) return true;
  if (pending->paths.count(parent) != 0) return true;
  if (file_index_.count(parent) != 0) {
    *error = parent + " is a file on the volume below, not a directory";
    return false;
  }
  Entry entry;
  if (IsoFs::Find(parent, &entry)) {
    if (entry.directory) return true;
    *error = parent + " is a file on the disc, not a directory";
    return false;
  }
  if (!ParentOf(parent, pending, error)) return false;
  // Added after the recursive call, so parents precede children: for "A/B/C.BIN" with neither
  // folder present, "A" is added and then "A/B". The two sectors stay 0 until Layout sets them.
  pending->dirs.push_back({parent, LastComponent(parent), 0, 0});
  pending->paths.insert(parent);
  return true;
}

// Collects the files under the layer's "disc" folder. A layer without a folder, or whose "disc" is
// missing or a link, has no items and still succeeds, as it may consist of computed files only.
bool DiscOverlay::WalkDiscTree(const Layer& layer, std::vector<Item>* items,
                               std::string* error) const {
  if (layer.folder.empty()) return true;
  const std::string root = layer.folder + "/disc";
  if (!orvo::host::IsDirectory(root) || IsSymlink(root)) return true;
  std::vector<std::pair<std::string, std::string>> stack{{root, ""}};
  while (!stack.empty()) {
    // A copy, not a reference, because pop_back destroys the element.
    auto [host_dir, rel] = stack.back();
    stack.pop_back();
    std::vector<orvo::host::DirectoryEntry> entries;
    if (!orvo::host::ListDirectory(host_dir, &entries)) {
      *error = "cannot list " + host_dir;
      return false;
    }
    // Sorting makes the walk, and so the order of sources in messages, independent of the order in
    // which the host lists a folder.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : entries) {
      if (SkippedName(e.name)) continue;
      const std::string host = host_dir + "/" + e.name;
      if (IsSymlink(host)) continue;  // never followed: a mod reads only its own folder
      if (e.is_directory) {
        stack.emplace_back(host, rel + Upper(e.name) + "/");
        continue;
      }
      Item item;
      const std::string upper_name = Upper(e.name);
      item.ranges = e.name.size() > 7 &&
                    upper_name.compare(upper_name.size() - 7, 7, ".RANGES") == 0;
      // "movie.pss.ranges" describes the disc file "MOVIE.PSS", so the suffix is removed before
      // the disc path is formed.
      const std::string name = item.ranges ? e.name.substr(0, e.name.size() - 7) : e.name;
      item.path = NormalizePath(rel + name);
      item.host_path = host;
      item.source = "disc/" + rel + e.name;
      if (item.path.empty()) {
        *error = item.source + ": no disc path";
        return false;
      }
      items->push_back(std::move(item));
    }
  }
  return true;
}

namespace {

using Tokens = std::vector<std::pair<size_t, std::string>>;  // (start, text)

// The words of a ranges line, its comment (a '#' at its start or after a blank) cut off.
Tokens RangesTokens(std::string* line) {
  // A '#' inside a word stays, so "a#1.bin" can be named. The line itself is shortened because
  // FileRange later cuts a path out of it by token positions.
  for (size_t i = 0; i < line->size(); ++i) {
    if ((*line)[i] == '#' && (i == 0 || (*line)[i - 1] == ' ' || (*line)[i - 1] == '\t')) {
      line->resize(i);
      break;
    }
  }
  Tokens tokens;
  const std::string& l = *line;
  for (size_t i = 0; i < l.size();) {
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t' || l[i] == '\r')) ++i;
    // Start positions are kept with the words so that a path containing blanks can be taken from
    // the line unchanged. '\r' counts as a blank, which lets files with Windows line ends pass.
    const size_t start = i;
    while (i < l.size() && l[i] != ' ' && l[i] != '\t' && l[i] != '\r') ++i;
    if (i > start) tokens.emplace_back(start, l.substr(start, i - start));
  }
  return tokens;
}

// Appends a non-empty segment at the file's end.
void AppendSegment(DiscOverlay::Segment seg, DiscOverlay::File* file) {
  // Dropping empty segments and placing each one at the current end keeps the list gapless and in
  // rising order, as the search in ReadSegments needs.
  if (seg.length == 0) return;
  seg.position = file->size;
  file->size += seg.length;
  file->segments.push_back(seg);
}

// "base <offset> <length>": the bytes of the file below, as its own segments cut to the range.
bool BaseRange(const Tokens& tokens, const std::string& p, const std::string& path,
               const DiscOverlay::File& below_file, bool has_below, DiscOverlay::File* file,
               std::string* error) {
  uint64_t a = 0, b = 0;
  if (tokens.size() != 3 || !ParseUnsigned(tokens[1].second, &a) ||
      !ParseUnsigned(tokens[2].second, &b)) {
    *error = p + "base <offset> <length>";
    return false;
  }
  if (!has_below) {
    *error = p + "base, but " + path + " is not on the volume below";
    return false;
  }
  if (!Fits(a, b, below_file.size)) {
    *error = p + "base " + Hex(a) + "+" + Hex(b) + " is past the end of the file below (" +
             std::to_string(below_file.size) + " bytes)";
    return false;
  }
  // Cannot overflow, since Fits has just shown that the sum is within the file.
  const uint64_t end = a + b;
  // Copies references, not bytes, and cuts them out of the lower file's own segments, so reading
  // never has to pass through several layers. With segments 0 to 100 and 100 to 300, "base 80 50"
  // yields 20 bytes from the first, its offset moved by 80, and 30 bytes from the start of the
  // second.
  for (const DiscOverlay::Segment& below : below_file.segments) {
    const uint64_t lo = std::max(a, below.position);
    const uint64_t hi = std::min(end, below.position + below.length);
    if (lo >= hi) continue;
    DiscOverlay::Segment cut = below;
    // A zero segment has no source, so there is no offset to move.
    if (cut.kind != DiscOverlay::Segment::kZero) cut.offset += lo - below.position;
    cut.length = hi - lo;
    AppendSegment(cut, file);
  }
  return true;
}

// "file <relpath> <offset> <length>": bytes of a payload file inside the mod's folder.
bool FileRange(DiscOverlay* overlay, const std::string& folder, const std::string& line,
               const Tokens& tokens, const std::string& p, DiscOverlay::File* file,
               std::string* error) {
  uint64_t a = 0, b = 0;
  // The numbers are taken from the end of the line, because the path before them may contain
  // blanks and so span several words.
  if (tokens.size() < 4 || !ParseUnsigned(tokens[tokens.size() - 2].second, &a) ||
      !ParseUnsigned(tokens.back().second, &b)) {
    *error = p + "file <relpath> <offset> <length>";
    return false;
  }
  // The path is everything from the second word up to the offset, with its inner blanks as
  // written. The blanks before the offset are removed next.
  std::string relpath = line.substr(tokens[1].first, tokens[tokens.size() - 2].first - tokens[1].first);
  while (!relpath.empty() && (relpath.back() == ' ' || relpath.back() == '\t')) relpath.pop_back();
  std::string clean;
  const std::string host = folder + "/" + (DiscOverlay::SafeRelative(relpath, &clean) ? clean : "");
  if (clean.empty() || !InsideFolder(folder, host)) {
    // A path that is not inside the folder, also through a link, is never opened.
    if (!clean.empty() && Canonical(host).empty()) {
      *error = p + "cannot open " + host;
    } else {
      *error = p + "'" + relpath + "' is not a path inside the mod's folder";
    }
    return false;
  }
  std::string why;
  int64_t size = -1;
  const int32_t payload = overlay->PayloadFd(host, &size, &why);
  if (payload < 0) {
    *error = p + why;
    return false;
  }
  // The range is checked against the size at the time of opening, so a faulty line refuses the
  // layer now instead of giving short reads later.
  if (size < 0 || !Fits(a, b, static_cast<uint64_t>(size))) {
    *error = p + "file " + clean + " " + Hex(a) + "+" + Hex(b) + " is past its end (" +
             std::to_string(size < 0 ? 0 : size) + " bytes)";
    return false;
  }
  DiscOverlay::Segment seg;
  seg.kind = DiscOverlay::Segment::kFile;
  seg.payload = payload;
  seg.offset = a;
  seg.length = b;
  AppendSegment(seg, file);
  return true;
}

// "zero <length>": zero bytes.
bool ZeroRange(const Tokens& tokens, const std::string& p, DiscOverlay::File* file,
               std::string* error) {
  uint64_t b = 0;
  if (tokens.size() != 2 || !ParseUnsigned(tokens[1].second, &b)) {
    *error = p + "zero <length>";
    return false;
  }
  if (b > kMaxComposed) b = kMaxComposed + 1;  // enough to fail below, never an overflow
  DiscOverlay::Segment seg;
  seg.kind = DiscOverlay::Segment::kZero;
  seg.length = b;
  AppendSegment(seg, file);
  return true;
}

}  // namespace

// Builds a file from a text whose lines each append one piece. Over a file of at least 256 bytes,
// "base 0 0x100", "zero 16" and "file a.bin 0 32" give segments at 0, 256 and 272 and a size of
// 304. A text with no such lines gives an empty file. On failure `file` may be partly filled, and
// the caller discards it.
bool DiscOverlay::ComposeRanges(const std::string& folder, const Item& item,
                                const File& below_file, bool has_below, File* file,
                                std::string* error) {
  const std::string& s = item.source;
  // The text, whole and bounded; a FIFO or link put in the file's place is refused at once.
  std::string text;
  std::string why;
  if (!orvo::file::ReadWholeNoLink(item.host_path, kMaxRangesText, &text, &why)) {
    *error = s + ": does not read (" + orvo::file::ReasonOf(why, item.host_path) + ")";
    return false;
  }
  size_t line_start = 0;
  for (uint64_t number = 1; line_start <= text.size(); ++number) {
    size_t line_end = text.find('\n', line_start);
    // The last line needs no newline at its end. If there is one, an empty last line follows and
    // is ignored like any blank line.
    if (line_end == std::string::npos) line_end = text.size();
    std::string line = text.substr(line_start, line_end - line_start);
    const bool last = line_end == text.size();
    line_start = line_end + 1;
    // Some editors put a UTF-8 byte order mark first, which would otherwise become part of the
    // first word.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    const Tokens tokens = RangesTokens(&line);
    if (tokens.empty()) {
      if (last) break;
      continue;
    }
    const std::string p = s + " line " + std::to_string(number) + ": ";
    const std::string kind = ascii::Lower(tokens[0].second);
    bool ok = false;
    if (kind == "base") {
      ok = BaseRange(tokens, p, item.path, below_file, has_below, file, error);
    } else if (kind == "file") {
      ok = FileRange(this, folder, line, tokens, p, file, error);
    } else if (kind == "zero") {
      ok = ZeroRange(tokens, p, file, error);
    } else {
      *error = p + "'" + tokens[0].second + "' is not base / file / zero";
    }
    if (!ok) return false;
    // Checked after each line, so the size before a line is within the limit and adding one more
    // length cannot wrap 64 bits.
    if (file->size > kMaxComposed) {
      *error = p + "the file is over 4 GB";
      return false;
    }
    if (last) break;
  }
  file->form = "ranges";
  return true;
}

namespace {

// What a layer's file at `path` lies over: an earlier layer's file, else the disc's, else
// nothing (a new file). `file` takes its disc name and record from it, `below` its bytes;
// whether there is anything below.
bool TakeBelow(const DiscOverlay::File* composed_below, bool on_disc, const IsoFs::Entry& disc,
               const std::string& path, DiscOverlay::File* file, DiscOverlay::File* below) {
  bool has_below = false;
  if (composed_below != nullptr) {
    file->iso_name = composed_below->iso_name;
    std::memcpy(file->recorded, composed_below->recorded, sizeof file->recorded);
    // The disc's original sector and size are passed on through all layers, because Layout decides
    // by them, and not by the size in the layer before, whether the final file fits its old place.
    file->on_disc = composed_below->on_disc;
    file->disc_lba = composed_below->disc_lba;
    file->disc_size = composed_below->disc_size;
    file->by = composed_below->by;
    // The segments are copied, so the new file stays valid when it takes the place of the earlier
    // one in files_.
    below->segments = composed_below->segments;
    below->size = composed_below->size;
    has_below = true;
  } else if (on_disc) {
    file->iso_name = disc.name;
    std::memcpy(file->recorded, disc.recorded, sizeof file->recorded);
    file->on_disc = true;
    file->disc_lba = disc.sector;
    file->disc_size = disc.size;
    below->size = disc.size;
    // An empty disc file gets no segment but still counts as being below, so it is replaced, not
    // added.
    if (disc.size != 0) {
      DiscOverlay::Segment seg;
      seg.kind = DiscOverlay::Segment::kImage;
      seg.offset = static_cast<uint64_t>(disc.sector) * kSector;
      seg.length = disc.size;
      below->segments.push_back(seg);
    }
    has_below = true;
  } else {
    // A new file gets the version suffix that ISO 9660 file names carry.
    file->iso_name = LastComponent(path) + ";1";
  }
  file->path = path;
  return has_below;
}

// A whole mod file (`source` names it in faults) as the file's one segment, of at most 4 GB.
bool WholeFile(DiscOverlay* overlay, const std::string& host_path, const std::string& source,
               bool has_below, DiscOverlay::File* file, std::string* error) {
  int64_t size = -1;
  // Without an offset and length to check, the whole payload becomes the content. An empty payload
  // is allowed and leaves the file without segments.
  const int32_t payload = overlay->PayloadFd(host_path, &size, error);
  if (payload < 0) return false;
  if (size < 0 || static_cast<uint64_t>(size) > kMaxComposed) {
    *error = source + ": not a file of at most 4 GB";
    return false;
  }
  if (size != 0) {
    DiscOverlay::Segment seg;
    seg.kind = DiscOverlay::Segment::kFile;
    seg.payload = payload;
    seg.length = static_cast<uint64_t>(size);
    file->segments.push_back(seg);
  }
  file->size = static_cast<uint64_t>(size);
  file->form = has_below ? "replace" : "add";
  return true;
}

}  // namespace

// Turns one item into a pending file. It first rules out clashes between files and folders, then
// finds what lies below, then composes either the whole host file or its ranges. Only `pending`
// and `pending_dirs` receive results, so files_ does not change during a layer and composed_below
// stays valid.
bool DiscOverlay::ComposeItem(const Layer& layer, const std::string& folder, const Item& item,
                              const std::vector<Item>& items, std::vector<File>* pending,
                              PendingDirs* pending_dirs, std::string* error) {
  const std::string& s = item.source;
  const std::string& path = item.path;
  const File* composed_below = nullptr;
  if (auto it = file_index_.find(path); it != file_index_.end()) composed_below = &files_[it->second];
  Entry disc;
  const bool on_disc = IsoFs::Find(path, &disc);
  if (on_disc && disc.directory) {
    *error = s + ": " + path + " is a directory on the disc";
    return false;
  }
  if (dir_index_.count(path) != 0) {
    *error = s + ": " + path + " is a directory an earlier layer made";
    return false;
  }
  // The items are sorted by path: anything below "path/" starts at the first path not before it.
  const std::string prefix = path + "/";
  // Looking at the next item would not be enough: "DATA.BIN" sorts between "DATA" and "DATA/X",
  // because '.' comes before '/'. Searching for "DATA/" goes past such names.
  const auto below_it = std::lower_bound(
      items.begin(), items.end(), prefix,
      [](const Item& other, const std::string& key) { return other.path < key; });
  if (below_it != items.end() && below_it->path.compare(0, prefix.size(), prefix) == 0) {
    *error = s + " is a file and a folder of this layer at once";
    return false;
  }
  std::string why;
  if (!ParentOf(path, pending_dirs, &why)) {
    *error = s + ": " + why;
    return false;
  }

  File file;
  File below;  // segments and size of the bytes below
  const bool has_below = TakeBelow(composed_below, on_disc, disc, path, &file, &below);

  if (!item.ranges) {
    if (!WholeFile(this, item.host_path, s, has_below, &file, error)) return false;
  } else {
    // Base checks matter only for ranges, which reuse bytes of the file below; a whole replacement
    // does not depend on them. Several checks may name the same path, and all of them must pass.
    for (const BaseCheck& check : layer.base_checks) {
      if (NormalizePath(check.path) != path) continue;
      if (!has_below) {
        *error = s + ": made for a " + path + " of " + std::to_string(check.bytes) +
                 " bytes, which the volume below does not have";
        return false;
      }
      const uint64_t t0 = orvo::host::MonotonicNowNs();
      const bool ok = CheckBase(check, below.segments, below.size, &why);
      ++report_.base_checks;
      report_.base_check_ns += orvo::host::MonotonicNowNs() - t0;
      if (!ok) {
        *error = s + ": " + why;
        return false;
      }
    }
    if (!ComposeRanges(folder, item, below, has_below, &file, error)) return false;
  }
  // The list already holds the earlier layers taken over from the file below, so it ends up naming
  // the whole chain in order.
  file.by.push_back(layer.id);
  file.named = NamedFrom(item.source, item.ranges, item.path);
  pending->push_back(std::move(file));
  return true;
}

namespace {

// The bytes a computed file is made from, of at most 64 MB: the file below (`below`, an earlier
// layer's) or else the disc's (`disc`); `file` takes its record from it.
bool ComputedInput(const DiscOverlay& overlay, const DiscOverlay::File* below,
                   const IsoFs::Entry& disc, const std::string& path, DiscOverlay::File* file,
                   std::vector<uint8_t>* input, std::string* error) {
  if (below != nullptr) {
    if (below->size > kMaxComputedInput) {
      *error = path + ": the file below is over 64 MB (not computed in memory)";
      return false;
    }
    input->resize(below->size);
    // Layout has not run yet, so the file has no sectors to read by. Its segments are read
    // directly.
    if (overlay.ReadSegments(below->segments, below->size, 0, below->size, input->data()) !=
        below->size) {
      *error = path + ": the file below does not read";
      return false;
    }
    *file = *below;
    // Name, record, disc place and layer list are kept, while the content is about to be replaced
    // by the computed bytes.
    file->segments.clear();
    return true;
  }
  if (disc.size > kMaxComputedInput) {
    *error = path + ": the disc's file is over 64 MB (not computed in memory)";
    return false;
  }
  input->resize(disc.size);
  // The qualified call goes to the image itself and bypasses the overlay's ReadBytes.
  if (overlay.IsoFs::ReadBytes(static_cast<uint64_t>(disc.sector) * kSector, disc.size,
                               input->data()) != disc.size) {
    *error = path + ": the disc's file does not read";
    return false;
  }
  file->iso_name = disc.name;
  std::memcpy(file->recorded, disc.recorded, sizeof file->recorded);
  file->on_disc = true;
  file->disc_lba = disc.sector;
  file->disc_size = disc.size;
  return true;
}

}  // namespace

// Runs a layer's function over the current content of one file and keeps the output in memory. The
// input is the file as this layer has it so far, else an earlier layer's, else the disc's; for a
// new file it is empty. Computed files run in the order of the layer's list, so a later one for
// the same path receives the output of the one before.
bool DiscOverlay::MakeComputed(const Layer& layer, const Computed& computed,
                               std::vector<File>* pending, PendingDirs* pending_dirs,
                               std::string* error) {
  const std::string path = NormalizePath(computed.path);
  if (path.empty() || !computed.make) {
    *error = "a computed file with no path or function";
    return false;
  }
  File* pending_below = nullptr;
  for (File& f : *pending) {
    if (f.path == path) pending_below = &f;
  }
  const File* below = pending_below;
  if (below == nullptr) {
    if (auto it = file_index_.find(path); it != file_index_.end()) below = &files_[it->second];
  }
  Entry disc;
  const bool on_disc = IsoFs::Find(path, &disc);
  if (on_disc && disc.directory) {
    *error = path + " is a directory on the disc";
    return false;
  }
  File file;
  std::vector<uint8_t> input;
  if (below != nullptr || on_disc) {
    if (!ComputedInput(*this, below, disc, path, &file, &input, error)) return false;
  } else {
    // Only a new file can need new folders. One that exists below already has its parent on the
    // disc or among the made folders.
    std::string why;
    if (!ParentOf(path, pending_dirs, &why)) {
      *error = path + ": " + why;
      return false;
    }
    file.iso_name = LastComponent(path) + ";1";
  }
  file.path = path;
  auto output = std::make_unique<std::vector<uint8_t>>();
  std::string why;
  if (!computed.make(input, output.get(), &why)) {
    *error = path + ": " + why;
    return false;
  }
  if (output->size() > kMaxComposed) {
    *error = path + ": the computed file is over 4 GB";
    return false;
  }
  file.size = output->size();
  if (!output->empty()) {
    Segment seg;
    seg.kind = Segment::kMemory;
    seg.length = output->size();
    // Points into the vector's storage. The vector sits behind a unique_ptr, so neither the move
    // into buffers_ nor later growth of buffers_ moves these bytes. They must not be changed or
    // freed before Release.
    seg.data = output->data();
    file.segments.push_back(seg);
  }
  buffers_.push_back(std::move(output));
  file.form = "computed";
  file.by.push_back(layer.id);
  // Replaced in place, so the pending list keeps one file for each path.
  if (pending_below != nullptr) {
    *pending_below = std::move(file);
  } else {
    pending->push_back(std::move(file));
  }
  return true;
}

// Composes a layer as a whole or not at all. Everything that can be refused happens before the two
// loops at the end, which move the pending folders and files into the volume's tables.
bool DiscOverlay::ComposeLayer(const Layer& layer, std::string* error) {
  std::vector<Item> items;
  if (!WalkDiscTree(layer, &items, error)) return false;
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.path < b.path; });
  // After sorting, equal paths are neighbours. Two host names can meet in one disc path, such as
  // "a.bin" with "A.BIN", or "A.BIN" with "A.BIN.ranges", and neither is preferred over the other.
  for (size_t i = 1; i < items.size(); ++i) {
    if (items[i].path == items[i - 1].path) {
      *error = items[i - 1].source + " and " + items[i].source + " both name " + items[i].path;
      return false;
    }
  }
  std::vector<File> pending;
  PendingDirs pending_dirs;
  for (const Item& item : items) {
    if (!ComposeItem(layer, layer.folder, item, items, &pending, &pending_dirs, error)) return false;
  }
  for (const Computed& c : layer.computed) {
    if (!MakeComputed(layer, c, &pending, &pending_dirs, error)) return false;
  }
  for (Dir& d : pending_dirs.dirs) {
    // ParentOf leaves out folders that are already known, so this never overwrites an entry.
    dir_index_[d.path] = static_cast<uint32_t>(dirs_.size());
    dirs_.push_back(std::move(d));
  }
  for (File& f : pending) {
    auto it = file_index_.find(f.path);
    if (it != file_index_.end()) {
      // A file from an earlier layer is replaced in its slot. The new one already carries whatever
      // it uses of the old one, as copied segments or computed bytes.
      files_[it->second] = std::move(f);
    } else {
      file_index_[f.path] = static_cast<uint32_t>(files_.size());
      files_.push_back(std::move(f));
    }
  }
  return true;
}

// ---- layout ----------------------------------------------------------------------------------

uint32_t DiscOverlay::DirectorySector(const std::string& path) const {
  if (path.empty()) return root.sector;
  if (auto it = dir_index_.find(path); it != dir_index_.end()) return dirs_[it->second].lba;
  Entry entry;
  if (IsoFs::Find(path, &entry)) return entry.sector;
  return root.sector;
}

// Places files and folders in the volume and rebuilds the lookup tables. Sorting by path makes the
// placement depend only on the composed content, and it moves the elements, so the indexes used
// while composing have to be built anew.
void DiscOverlay::Layout() {
  std::sort(files_.begin(), files_.end(), [](const File& a, const File& b) { return a.path < b.path; });
  std::sort(dirs_.begin(), dirs_.end(), [](const Dir& a, const Dir& b) { return a.path < b.path; });
  file_index_.clear();
  dir_index_.clear();
  files_by_parent_.clear();
  dirs_by_parent_.clear();
  made_dirs_.clear();
  for (uint32_t i = 0; i < files_.size(); ++i) file_index_[files_[i].path] = i;
  for (uint32_t i = 0; i < dirs_.size(); ++i) dir_index_[dirs_[i].path] = i;
  report_.notes.clear();
  intervals_.clear();
  report_.files = static_cast<uint32_t>(files_.size());
  report_.virtual_files = 0;
  const uint64_t base_bytes = IsoFs::ImageBytes();
  if (files_.empty() && dirs_.empty()) {
    overlay_bytes_ = base_bytes;
    return;
  }
  // New sectors start after both the volume size the disc declares and the actual end of the
  // image, rounded up to a whole sector, so they cannot cover existing data.
  const uint64_t end = std::max<uint64_t>(static_cast<uint64_t>(VolumeSectors()) * kSector, base_bytes);
  const uint64_t first_free = (end + kSector - 1) / kSector;
  uint64_t next = first_free;
  // Folders are numbered in a pass of their own, so that every parent has its sector before
  // DirectorySector is asked for it here and for the files below.
  for (Dir& d : dirs_) d.lba = static_cast<uint32_t>(next++);
  for (Dir& d : dirs_) d.parent_lba = DirectorySector(ParentPath(d.path));
  for (uint32_t i = 0; i < files_.size(); ++i) {
    File& f = files_[i];
    f.parent_lba = DirectorySector(ParentPath(f.path));
    const uint64_t disc_sectors = (static_cast<uint64_t>(f.disc_size) + kSector - 1) / kSector;
    std::string placement;
    // A file may use all the sectors it had, not just its old size. An original of 5,000 bytes has
    // 3 sectors, or 6,144 bytes: a replacement of 6,100 bytes stays in place, while one of 6,200
    // moves and takes 4 sectors.
    if (f.on_disc && f.size <= disc_sectors * kSector) {
      f.lba = f.disc_lba;
      // The full old extent is kept even for a smaller file, so the leftover sectors read as zeros
      // and do not show remains of the original.
      f.sectors = static_cast<uint32_t>(disc_sectors);
      placement = "in place at lba " + std::to_string(f.lba);
    } else {
      f.lba = static_cast<uint32_t>(next);
      f.sectors = static_cast<uint32_t>((f.size + kSector - 1) / kSector);
      next += f.sectors;
      ++report_.virtual_files;
      placement = std::string(f.on_disc ? "grown: moved" : "added") + " to lba " +
                  std::to_string(f.lba) + " (virtual)";
    }
    // An empty file occupies no sectors, and an interval without length would only get in the way
    // of the search in ReadBytes.
    if (f.sectors != 0) {
      intervals_.push_back({static_cast<uint64_t>(f.lba) * kSector,
                            (static_cast<uint64_t>(f.lba) + f.sectors) * kSector, i});
    }
    std::string by;
    for (const std::string& id : f.by) by += (by.empty() ? "" : "+") + id;
    const std::string named = f.named.empty() ? "" : " (from " + f.named + ")";
    report_.notes.push_back(f.path + named + ": " + f.form + ", " +
                            std::to_string(f.segments.size()) + " segment(s), " + std::to_string(f.size) + " bytes" +
                            (f.on_disc ? " (was " + std::to_string(f.disc_size) + ")" : "") + ", " +
                            placement + ", by " + by);
  }
  std::sort(intervals_.begin(), intervals_.end(),
            [](const Interval& a, const Interval& b) { return a.start < b.start; });
  // Files on a disc may share sectors, and two replacements would then claim the same range. The
  // one that starts first keeps it and the other is noted, because ReadBytes needs intervals that
  // do not overlap.
  std::vector<Interval> kept;
  for (const Interval& v : intervals_) {
    if (kept.empty() || v.start >= kept.back().end) {
      kept.push_back(v);
    } else {
      report_.notes.push_back(files_[v.file].path + ": its sectors overlap " +
                              files_[kept.back().file].path + "'s on the disc: not routed");
    }
  }
  intervals_ = std::move(kept);
  // The volume grows only if something was placed after the image. Otherwise it keeps the image's
  // exact byte count, which need not be a multiple of 2,048.
  overlay_bytes_ = next > first_free ? next * kSector : base_bytes;
  // List receives only a directory entry, so the children are grouped by the parent's sector. This
  // has to come after all sectors are assigned.
  for (uint32_t i = 0; i < files_.size(); ++i) files_by_parent_[files_[i].parent_lba].push_back(i);
  for (uint32_t i = 0; i < dirs_.size(); ++i) {
    dirs_by_parent_[dirs_[i].parent_lba].push_back(i);
    made_dirs_.insert(dirs_[i].lba);
  }
}

}  // namespace orvo::app
