#pragma once
// The change-set builders: each turns one kind of mod into a change set against the player's disc.
// A modified disc image is compared file by file; a crate's layers and a folder's loose files are
// placed on disc files or archive entries, the archive rebuilt with them and compared like an
// image's. All answer false with a lower-case fragment in `error` ("stopped" when the plan was
// cancelled); warnings go to the change set in the order raised.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modtool/formats/progress.h"
#include "modtool/formats/release_archives.h"
#include "modtool/import/change_set.h"
#include "modtool/import/disc_view.h"

namespace qr::modimport::detail {

inline constexpr char kArchiveIndex[] = "ZORBI6/ZORBI.BH";
inline constexpr char kArchiveData[] = "ZORBI6/ZORBI.BD";

bool ChangesFromImage(const Disc& disc, const std::string& image, ChangeSet* changes, Plan* plan,
                      std::string* error);
bool ChangesFromCrate(const Disc& disc, const std::string& folder, ChangeSet* changes, Plan* plan,
                      std::string* error);
bool ChangesFromFolder(const Disc& disc, const std::string& path, ChangeSet* changes, Plan* plan,
                       std::string* error);

// Files one mod file (its bytes in `source`, which the change set owns) against the disc.
bool AddFile(const Disc& disc, const std::string& path, const ByteSource* source,
             ChangeSet* changes, Plan* plan, std::string* error);
// Files the mod's archive pair (index bytes and data) against the disc's.
bool AddArchive(const Disc& disc, std::vector<uint8_t> index, const ByteSource* data,
                ChangeSet* changes, Plan* plan, std::string* error);
// Lays mod files (by archive key) into a base archive pair and files the result.
bool RebuildArchive(const Disc& disc, const std::vector<uint8_t>& base_index,
                    const ByteSource* base_data,
                    const std::map<std::string, const ByteSource*>& entries,
                    const std::map<std::string, std::string>& names, ChangeSet* changes,
                    Plan* plan, std::string* error);

// The known releases' archives the builders check against (KnownArchives); tests put their own
// list in place for the life of a ScopedReleases.
const std::vector<ReleaseArchive>& Releases();
class ScopedReleases {
 public:
  explicit ScopedReleases(const std::vector<ReleaseArchive>* releases);
  ~ScopedReleases();
  ScopedReleases(const ScopedReleases&) = delete;
  ScopedReleases& operator=(const ScopedReleases&) = delete;

 private:
  const std::vector<ReleaseArchive>* previous_;
};

bool ReadAll(const ByteSource& source, std::vector<uint8_t>* bytes);
// Whether a known release is not the disc's own (by its boot executable's name).
bool OtherRelease(const Disc& disc, const ReleaseArchive& release);
// Line ends before the first zero byte; CR LF and LF CR count once.
uint32_t TextCount(const std::vector<uint8_t>& bytes);

}  // namespace qr::modimport::detail
