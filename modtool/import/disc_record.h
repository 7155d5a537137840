#pragma once
// What the import knows of the player's disc image (size, SHA-1, known release) and the hashes of
// its files, kept in a small cache in the mods folder (".import-cache.json") so that a second
// import over an unchanged image reads nothing but the disc files it still needs.

#include <cstdint>
#include <map>
#include <string>

#include "modtool/formats/progress.h"
#include "modtool/import/disc_view.h"

namespace qr::modimport::detail {

struct FileHashes {
  std::string sha256;         // whole file, 64 lower-case hex digits
  std::string sample_sha256;  // 64 windows of 65,536 bytes
};

inline constexpr uint32_t kSampleWindows = 64;
inline constexpr uint64_t kSampleWindowBytes = 65536;

struct DiscRecord {
  uint64_t disc_size = 0;
  std::string sha1;
  std::string known_dump;
  std::string cache_path;
  std::string key;
  std::map<std::string, FileHashes> files;
  bool loaded = false;
  // Bytes this record read from the image (its SHA-1 and file hashes); the cache's saving.
  uint64_t image_bytes_read = 0;

  bool from_cache = false;  // Measure found the image's SHA-1 in the cache

  // The image's size and SHA-1: from the cache in `folder` when it holds this image (same path,
  // size, modification time and sample shape), else read from the image, stepping the plan; with
  // the disc's view, the same read also gives every file's hashes. Writes nothing.
  bool Measure(const std::string& image_path, const std::string& folder, Plan* plan,
               std::string* error, const Disc* disc = nullptr);
  // Measure, keeping a newly read SHA-1 in the cache, and the known release it names.
  bool Identify(const Disc& disc, const std::string& folder, Plan* plan, std::string* error);
  bool Hashes(const Disc& disc, const DiscFile& file, Plan* plan, FileHashes* out,
              std::string* error);
  bool Load();
  // The sampled SHA-256 of a disc file whose whole SHA-256 is known (the whole one when the
  // windows cover the file).
  bool Sampled(const Disc& disc, const DiscFile& file, const std::string& whole, Plan* plan,
               std::string* hex);
  void Save() const;
};

// The known retail releases: label, image size and SHA-1 of the whole image.
struct KnownDump {
  const char* label;
  uint64_t size;
  const char* sha1;
};
extern const KnownDump kKnownDumps[4];
// The label of the known release with this size and SHA-1, or "".
std::string KnownDumpLabel(uint64_t size, const std::string& sha1);

}  // namespace qr::modimport::detail
