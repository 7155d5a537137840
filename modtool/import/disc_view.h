#pragma once
// The read-only view of the player's disc image: every file with its normal path (upper case,
// "/" between folders, no version suffix), the boot executable named by SYSTEM.CNF and the
// region its name implies. Reads go through the shared ISO 9660 reader.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "engine/base/ascii_case.h"
#include "modtool/import/byte_source.h"

namespace qr::modimport::detail {

struct DiscFile {
  std::string path;
  uint32_t sector = 0;
  uint64_t size = 0;
};

class Disc {
 public:
  // Opens the image and lists its folders through the shared walk (orvo::app::WalkDisc: each
  // folder extent once, at most 16 levels below the root, at most 65,536 files). Names read from
  // the image that could name another place on the host (".", "..", or holding "/", "\", ":" or
  // a control byte) refuse the image.
  bool Open(const std::string& image_path, std::string* error);
  const DiscFile* Find(std::string_view path) const;
  bool ReadFile(const DiscFile& file, std::vector<uint8_t>* bytes) const;
  std::unique_ptr<ImageFileSource> Source(const DiscFile& file) const;

  const std::string& path() const { return path_; }
  const std::vector<DiscFile>& files() const { return files_; }
  const std::string& boot() const { return boot_; }      // e.g. "SLES_500.00"; empty when none
  const std::string& region() const { return region_; }  // "PAL", "NTSC-U", "NTSC-J" or "any"
  const orvo::app::IsoFs& reader() const { return iso_; }

 private:
  void ReadSystemCnf();

  std::string path_;
  orvo::app::IsoFs iso_;
  std::vector<DiscFile> files_;
  std::map<std::string, size_t> by_path_;
  std::string boot_;
  std::string region_;
};

using orvo::ascii::Lower;
using orvo::ascii::Upper;
std::string Trim(std::string_view text);
std::string FileName(std::string_view path);
std::string Gb(uint64_t bytes);
// The normal form of a disc path: upper case, "\" as "/", no leading "/", cut at the first ";".
std::string NormalDiscPath(std::string_view path);

}  // namespace qr::modimport::detail
