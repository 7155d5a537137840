/*
 * Ties a disc image to its digests and remembers them between imports. Identify calls Measure,
 * which builds the cache key, asks Load for an entry with that key and reads the whole image only
 * on a miss; Identify then saves a fresh result and looks up the release label. Hashes serves one
 * file at a time from the same `files` map, reading the image and saving again when an entry is
 * incomplete. The map, `key` and `cache_path` are the shared state, so Measure has to set the last
 * two before Load or Save can be of use.
 */
#include "modtool/import/disc_record.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/app/host/disc_overlay.h"
#include "modtool/formats/digests.h"
#include "modtool/formats/files.h"
#include "modtool/formats/json.h"
#include "modtool/import/image_pass.h"

namespace qr::modimport::detail {

// The sizes and SHA-1 digests of the retail images are not in this tree yet; rows without them
// never match, so such an image is recorded as an unknown dump.
const KnownDump kKnownDumps[4] = {
    {"SLES-50000 v1.01", 0, ""},
    {"SLUS-20000 v1.00", 0, ""},
    {"SLUS-20000 v2.00", 0, ""},
    {"SLPM-60000 v1.00", 0, ""},
};

namespace {

constexpr uint64_t kMaxCache = 8u << 20;
// Save puts the current image first and stops at this many entries, so the images saved longest
// ago drop out.
constexpr size_t kMaxDiscs = 8;
const char kCacheName[] = ".import-cache.json";

// The text goes into the cache key as "64x65536", so changing either constant makes older entries
// miss instead of mixing digests of different shapes.
std::string SampleShape(const char* between) {
  return std::to_string(kSampleWindows) + between + std::to_string(kSampleWindowBytes);
}

// Gives 0 when the file cannot be examined; the key is still built, with 0 as its time part.
int64_t ModifiedSeconds(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return int64_t(st.st_mtime);
}

// One image named by a relative and by an absolute path should give one cache key. Links are not
// resolved, and when the path cannot be made absolute it is used as given.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(io::Path(path), ec);
  if (ec) return path;
  return io::Utf8(absolute);
}

bool ReadCache(const std::string& path, json::Value* root) {
  std::string text;
  if (!io::ReadWhole(path, kMaxCache, &text)) return false;
  return json::Parse(text, root, nullptr);
}

}  // namespace

std::string KnownDumpLabel(uint64_t size, const std::string& sha1) {
  for (const auto& row : kKnownDumps) {
    // A row of size 0 is a placeholder. Skipping it first keeps an image of size 0 with an empty
    // digest from matching it.
    if (row.size == 0 || row.size != size) continue;
    if (sha1 == row.sha1) return row.label;
  }
  return "";
}

bool DiscRecord::Measure(const std::string& image_path, const std::string& folder, Plan* plan,
                         std::string* error, const Disc* disc) {
  io::File image;
  if (!image.OpenRead(image_path)) {
    if (error != nullptr) *error = "your disc image cannot be read (" + image_path + ")";
    return false;
  }
  disc_size = image.size;
  image.Close();
  cache_path = folder.empty() ? std::string() : io::Join(folder, kCacheName);
  // The key joins path, size, time and shape, for example
  // "/iso/a.iso|4700000000|1700000000|64x65536". A change in one part makes Load miss, so the
  // image is read again.
  key = AbsolutePath(image_path) + "|" + std::to_string(disc_size) + "|" +
        std::to_string(ModifiedSeconds(image_path)) + "|" + SampleShape("x");
  // Load compares against `key` and opens `cache_path`, so both must be filled in by now.
  from_cache = Load();
  if (from_cache) return true;
  // One read of the image gives its SHA-1 and the SHA-256 of every file on it, so the base checks
  // of any mod made over this disc need no further read.
  ImagePassRequest request;
  request.whole = ImagePassRequest::kSha1;
  if (disc != nullptr) {
    request.sector_bytes = disc->reader().SectorSize();
    request.data_offset = disc->reader().DataOffset();
    // Extents count 2048 data bytes per sector. The product is made in 64 bits: sector 3,000,000
    // starts at byte 6,144,000,000, which 32 bits cannot hold.
    for (const DiscFile& f : disc->files()) request.extents.push_back({uint64_t{f.sector} * 2048, f.size});
  }
  ImagePassResult pass;
  std::string why;
  if (!ImagePass(image_path, request, plan, &pass, &why)) {
    // "stopped" is passed on unchanged so that a caller can tell a cancelled import from an image
    // that does not read.
    if (error != nullptr) *error = why == "stopped" ? why : "your disc image does not read to its end";
    return false;
  }
  image_bytes_read += pass.bytes_read;
  sha1 = pass.whole;
  if (disc != nullptr) {
    for (size_t i = 0; i < disc->files().size(); ++i) {
      // The extents were requested in the order of disc->files(), so index i names the same file
      // in both lists. A file without a digest, or whose sampling fails, is just left out of the
      // map; Hashes works it out if it is asked for.
      if (pass.extents[i].empty()) continue;
      const DiscFile& f = disc->files()[i];
      FileHashes h;
      h.sha256 = pass.extents[i];
      if (!Sampled(*disc, f, h.sha256, plan, &h.sample_sha256)) continue;
      files[f.path] = h;
    }
  }
  return true;
}

bool DiscRecord::Sampled(const Disc& disc, const DiscFile& file, const std::string& whole,
                         Plan* plan, std::string* hex) {
  // Windows that cover the file make the sampled digest the whole one.
  if (uint64_t{kSampleWindows} * kSampleWindowBytes >= file.size) {
    *hex = whole;
    return true;
  }
  const std::unique_ptr<ImageFileSource> source = disc.Source(file);
  const orvo::app::DiscOverlay::Reader reader = [&](uint64_t offset, uint64_t length,
                                                   void* buffer) {
    // Returning false from the reader is how a cancelled plan ends the hashing early.
    if (plan != nullptr && plan->Cancelled()) return false;
    if (!source->Read(offset, buffer, length)) return false;
    image_bytes_read += length;
    return true;
  };
  return orvo::app::DiscOverlay::SampledSha256(reader, file.size, kSampleWindows,
                                               kSampleWindowBytes, hex);
}

bool DiscRecord::Identify(const Disc& disc, const std::string& folder, Plan* plan,
                          std::string* error) {
  if (!Measure(disc.path(), folder, plan, error, &disc)) return false;
  // A record that came from the cache is already stored there, so only a new measurement is
  // written.
  if (!from_cache) Save();
  known_dump = KnownDumpLabel(disc_size, sha1);
  if (plan != nullptr && !plan->Cancelled() && plan->stage < plan->stages.size()) plan->Step(1.0);
  return true;
}

bool DiscRecord::Load() {
  // Set before anything can fail, so that Hashes does not try a missing or unreadable cache again
  // for every file.
  loaded = true;
  files.clear();
  if (cache_path.empty()) return false;
  json::Value root;
  if (!ReadCache(cache_path, &root)) return false;
  const json::Value* discs = root.Get("discs");
  if (discs == nullptr || discs->kind != json::ValueKind::Array) return false;
  for (const json::Value& d : discs->items) {
    if (d.String("key", "") != key) continue;
    sha1 = d.String("sha1", "");
    const json::Value* list = d.Get("files");
    if (list != nullptr && list->kind == json::ValueKind::Object) {
      for (const auto& [name, value] : list->members)
        files[name] = FileHashes{value.String("sha256", ""), value.String("sample_sha256", "")};
    }
    // Only a digest of 40 characters counts as a hit; otherwise Measure goes on to read the image.
    // The first entry with this key decides.
    return sha1.size() == 40;
  }
  return false;
}

void DiscRecord::Save() const {
  if (cache_path.empty()) return;
  json::Value old;
  // An unreadable cache, or one that is not an object, is replaced by a new one and does not stop
  // the import.
  if (!ReadCache(cache_path, &old) || old.kind != json::ValueKind::Object) old = json::Value::Obj();
  json::Value discs = json::Value::Arr();
  json::Value mine = json::Value::Obj();
  mine.Set("key", json::Value::Str(key));
  mine.Set("sha1", json::Value::Str(sha1));
  json::Value list = json::Value::Obj();
  for (const auto& [path, h] : files) {
    json::Value entry = json::Value::Obj();
    entry.Set("sha256", json::Value::Str(h.sha256));
    entry.Set("sample_sha256", json::Value::Str(h.sample_sha256));
    list.Set(path, std::move(entry));
  }
  mine.Set("files", std::move(list));
  discs.Push(std::move(mine));
  const json::Value* previous = old.Get("discs");
  if (previous != nullptr && previous->kind == json::ValueKind::Array) {
    for (const json::Value& d : previous->items) {
      if (discs.items.size() >= kMaxDiscs) break;
      // The entry for this key was pushed above with the current hashes, so its older copy must
      // not follow it.
      if (d.String("key", "") == key) continue;
      discs.Push(json::Value(d));
    }
  }
  json::Value root = json::Value::Obj();
  root.Set("format", json::Value::Num(1));
  root.Set("note", json::Value::Str("the mod importer's record of the disc images it read (their "
                                    "SHA-1 and file hashes): safe to delete"));
  // Load does not look at this field; the shape inside each key is what decides a match.
  root.Set("sample", json::Value::Str(SampleShape(" x ")));
  root.Set("discs", std::move(discs));
  // The result is not checked: without a cache the next import only has to read the image again.
  io::WriteWhole(cache_path, json::Write(root));
}

bool DiscRecord::Hashes(const Disc& disc, const DiscFile& file, Plan* plan, FileHashes* out,
                        std::string* error) {
  if (!loaded) Load();
  const auto cached = files.find(file.path);
  // Both digests must have their full 64 characters; an entry with one of them missing is worked
  // out again from the image.
  if (cached != files.end() && cached->second.sha256.size() == 64 &&
      cached->second.sample_sha256.size() == 64) {
    *out = cached->second;
    return true;
  }
  const std::unique_ptr<ImageFileSource> source = disc.Source(file);
  // The hashing calls report only failure, so this flag records whether the reader gave up because
  // of a cancel or a bad read.
  bool stopped = false;
  const orvo::app::DiscOverlay::Reader reader = [&](uint64_t offset, uint64_t length,
                                                   void* buffer) {
    if (plan != nullptr && plan->Cancelled()) {
      stopped = true;
      return false;
    }
    if (!source->Read(offset, buffer, length)) return false;
    image_bytes_read += length;
    return true;
  };
  FileHashes h;
  if (orvo::app::DiscOverlay::WholeSha256(reader, file.size, &h.sha256) &&
      orvo::app::DiscOverlay::SampledSha256(reader, file.size, kSampleWindows, kSampleWindowBytes,
                                            &h.sample_sha256)) {
    files[file.path] = h;
    // Saved after each newly hashed file, so the work already done is kept if a later file fails
    // or the import is cancelled.
    Save();
    *out = h;
    return true;
  }
  if (error != nullptr) *error = stopped ? "stopped" : "your disc's " + file.path + " does not read";
  return false;
}

}  // namespace qr::modimport::detail
