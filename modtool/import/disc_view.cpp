/*
 * Turns a disc image into a list of files that can be looked up by path, and works out which
 * program it boots and for which region. Open walks the folders into `files_`, indexes them in
 * `by_path_`, then reads SYSTEM.CNF through that same index to set `boot_`, from which the region
 * follows, so these steps cannot change places. Find, ReadFile and Source then serve other code
 * from the open image, and the small text helpers give paths and names one form.
 */
#include "modtool/import/disc_view.h"

#include <cstdio>

#include "engine/app/host/disc_walk.h"

namespace qr::modimport::detail {
namespace {

constexpr uint64_t kMaxSystemCnf = 4096;
const char kFoldersText[] = "its folders cannot be read: the image is damaged or incomplete";

// Without a ";" find gives npos and substr keeps the whole name; "A.BIN;1" becomes "A.BIN".
std::string StripVersion(std::string_view name) {
  return std::string(name.substr(0, name.find(';')));
}

// Only the first four letters count: "SLES_500.00" gives "SLES" and so "PAL". An empty or short
// name, or an unlisted prefix, gives "any".
const char* RegionOf(const std::string& boot) {
  const std::string head = Upper(FileName(boot)).substr(0, 4);
  if (head.size() < 4) return "any";
  for (const char* p : {"SLES", "SCES", "SCED", "SLED"}) if (head == p) return "PAL";
  for (const char* p : {"SLUS", "SCUS"}) if (head == p) return "NTSC-U";
  for (const char* p : {"SLPM", "SLPS", "SCPS", "SCAJ", "SLAJ"}) if (head == p) return "NTSC-J";
  return "any";
}

}  // namespace

std::string Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t a = 0, b = text.size();
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

// Separators at the end go first, so "mods/pack/" gives "pack" and not an empty name; a path of
// separators alone gives "".
std::string FileName(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string Gb(uint64_t bytes) {
  char text[32];
  if (bytes < 1073741824ull) {
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1048576.0 + 0.5);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1073741824.0);
  }
  return text;
}

// For example "\data\a.bin;1" becomes "/DATA/A.BIN;1", then "DATA/A.BIN;1", then "DATA/A.BIN".
std::string NormalDiscPath(std::string_view path) {
  std::string p = Upper(path);
  for (char& c : p) if (c == '\\') c = '/';
  size_t lead = 0;
  while (lead < p.size() && p[lead] == '/') ++lead;
  p.erase(0, lead);
  return StripVersion(p);
}

bool Disc::Open(const std::string& image_path, std::string* error) {
  path_ = image_path;
  // Cleared first so that a Disc opened again keeps nothing of the earlier image, even when this
  // call fails.
  files_.clear();
  by_path_.clear();
  boot_.clear();
  region_.clear();
  std::string why;
  if (!iso_.Open(image_path, &why)) {
    if (error != nullptr) *error = "it is not a disc image (" + why + ")";
    return false;
  }
  // Names become host path components when a mod is laid out: unsafe ones refuse the image.
  orvo::app::DiscWalkRules rules;
  rules.skip_empty_names = true;
  rules.refuse_unsafe_names = true;
  std::vector<orvo::app::DiscFile> found;
  orvo::app::DiscWalkFault fault;
  const bool walked = orvo::app::WalkDisc(iso_, rules, &found, &fault);
  if (!walked) {
    if (error != nullptr) {
      *error = fault == orvo::app::DiscWalkFault::kUnsafeName
                   ? std::string(kFoldersText) + " (it holds a name that is not a safe file name)"
                   : kFoldersText;
    }
    return false;
  }
  files_.reserve(found.size());
  for (orvo::app::DiscFile& f : found) files_.push_back({std::move(f.path), f.first_sector, f.size});
  // Maps to positions in `files_`. emplace keeps the first file when two have the same path. Find
  // normalizes only the path it is asked for, so the paths stored here must already be in normal
  // form.
  for (size_t i = 0; i < files_.size(); ++i) by_path_.emplace(files_[i].path, i);
  ReadSystemCnf();
  region_ = RegionOf(boot_);
  return true;
}

void Disc::ReadSystemCnf() {
  const DiscFile* cnf = Find("SYSTEM.CNF");
  // Without a SYSTEM.CNF of at most 4096 bytes `boot_` stays empty and the region becomes "any";
  // Open still succeeds.
  if (cnf == nullptr || cnf->size > kMaxSystemCnf) return;
  std::vector<uint8_t> bytes;
  if (!ReadFile(*cnf, &bytes)) return;
  const std::string text(bytes.begin(), bytes.end());
  size_t start = 0;
  // The last line ends at text.size(), which makes start one larger and ends the loop. A "\r\n"
  // pair yields an empty line between its two characters, which has no "=" and is passed over.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && Upper(Trim(line.substr(0, eq))) == "BOOT2") {
      std::string value = Trim(line.substr(eq + 1));
      // The device prefix is seven characters long: "cdrom0:\SLES_500.00;1" leaves
      // "\SLES_500.00;1", which normalizes to "SLES_500.00".
      if (value.size() >= 7 && Lower(value.substr(0, 7)) == "cdrom0:") value.erase(0, 7);
      boot_ = NormalDiscPath(value);
    }
    start = end + 1;
  }
}

// The pointer leads into `files_`, so it holds only until the next Open.
const DiscFile* Disc::Find(std::string_view path) const {
  auto it = by_path_.find(NormalDiscPath(path));
  return it == by_path_.end() ? nullptr : &files_[it->second];
}

bool Disc::ReadFile(const DiscFile& file, std::vector<uint8_t>* bytes) const {
  // The size comes from the image: refuse an extent past the volume before allocating for it.
  const uint64_t volume = static_cast<uint64_t>(iso_.VolumeSectors()) * 2048;
  const uint64_t start = static_cast<uint64_t>(file.sector) * 2048;
  // Testing start first keeps `volume - start` from wrapping below zero. With 1000 sectors the
  // volume is 2,048,000 bytes; a file at sector 999 has 2,048 bytes left, so a size of 2,049 is
  // refused.
  if (start > volume || file.size > volume - start) {
    bytes->clear();
    return false;
  }
  bytes->resize(file.size);
  if (file.size == 0) return true;
  // A short read returns false but leaves the buffer at full size, so callers must go by the
  // result and not by the length.
  return iso_.ReadBytes(static_cast<uint64_t>(file.sector) * 2048, file.size, bytes->data()) ==
         file.size;
}

// The source is given the address of `iso_`, so this Disc must outlive it and stay in place.
std::unique_ptr<ImageFileSource> Disc::Source(const DiscFile& file) const {
  return std::make_unique<ImageFileSource>(&iso_, file.sector, file.size);
}

}  // namespace qr::modimport::detail
