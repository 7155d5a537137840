/*
 * Works out how a mod's files differ from the player's disc and records the differences in a
 * ChangeSet as added, replaced or range-built files. ChangesFromImage opens a modified image,
 * passes the archive's index and data as a pair to AddArchive and the other files to AddFile, then
 * fills in digests already known and lists disc files the image lacks. A file equal to the disc's
 * leaves no entry. The entries hold raw ByteSource pointers that are read after these calls
 * return, so the change set has to own the sources and keep the opened image.
 */
#include "modtool/import/changes.h"

#include <cstring>
#include <set>

#include "engine/base/failure.h"
#include "modtool/formats/archive_index.h"
#include "modtool/formats/exe_diff.h"
#include "modtool/import/resolve.h"

namespace qr::modimport::detail {

namespace {

// Serves both as the chunk size of SameBytes and as the largest size at which AddFile compares a
// file outright instead of building a recipe.
constexpr uint64_t kSmallFile = 1048576;

using orvo::Fail;

bool Cancelled(Plan* plan) { return plan != nullptr && plan->Cancelled(); }

// Compares addresses, so file must be the very entry that Find returned from this disc; a copy of
// it would not be recognised.
bool IsBoot(const Disc& disc, const DiscFile& file) {
  return !disc.boot().empty() && disc.Find(disc.boot()) == &file;
}

// Equal sizes assumed; compares in 1 MiB chunks, any failed read counting as different.
bool SameBytes(const ByteSource& a, const ByteSource& b, Plan* plan) {
  // The buffers never exceed the source's own size, and an empty source skips the loop and counts
  // as equal.
  std::vector<uint8_t> x(size_t(std::min<uint64_t>(kSmallFile, a.Size())));
  std::vector<uint8_t> y(x.size());
  for (uint64_t at = 0; at < a.Size();) {
    const uint64_t n = std::min<uint64_t>(kSmallFile, a.Size() - at);
    if (!a.Read(at, x.data(), n) || !b.Read(at, y.data(), n)) return false;
    if (std::memcmp(x.data(), y.data(), size_t(n)) != 0) return false;
    at += n;
    // A stop also answers false, so a caller has to ask Cancelled before it takes the file as
    // changed, as AddFile does.
    if (plan != nullptr && plan->Cancelled()) return false;
  }
  return true;
}

}  // namespace

// An empty source succeeds without a Read call, because data() of an empty vector may be null.
bool ReadAll(const ByteSource& source, std::vector<uint8_t>* bytes) {
  bytes->resize(size_t(source.Size()));
  if (bytes->empty()) return true;
  return source.Read(0, bytes->data(), bytes->size());
}

// Appends at most one OutFile. True with nothing appended means the mod's file equals the disc's.
// The source pointer is stored as given, so the caller must already have put it in the care of the
// change set.
bool AddFile(const Disc& disc, const std::string& path, const ByteSource* source,
             ChangeSet* changes, Plan* plan, std::string* error) {
  // Refused before a byte of it is read: the game's sizes and a disc file's are 32-bit.
  if (!FitsADiscFile("the mod's " + path, source->Size(), error)) return false;
  const DiscFile* found = disc.Find(path);
  if (found == nullptr) {
    OutFile out;
    // A new file has no disc entry to take its spelling from, so the path is upper-cased; an
    // existing file keeps the disc's own path.
    out.path = Upper(path);
    out.form = OutFile::Add;
    out.source = source;
    changes->files.push_back(std::move(out));
    return true;
  }
  const DiscFile& file = *found;
  OutFile out;
  out.path = file.path;
  out.base = file;
  out.source = source;
  // The boot executable is held whole in memory whatever its size, since DiffExecutables works on
  // both byte vectors.
  if (IsBoot(disc, file)) {
    std::vector<uint8_t> mod_bytes, disc_bytes;
    if (!ReadAll(*source, &mod_bytes) || !disc.ReadFile(file, &disc_bytes))
      return Fail(error, path + " does not read");
    if (mod_bytes == disc_bytes) return true;
    if (!DiffExecutables(disc_bytes, mod_bytes, &changes->executable, error)) return false;
    changes->executable_changed = true;
    if (!changes->executable.restores.empty()) {
      for (const auto& r : changes->executable.restores) {
        // Each restore puts the disc's four bytes back into the mod's copy. One that would pass
        // the end of either file is skipped: in a 100-byte file offset 96 is used and offset 97 is
        // not.
        if (r.file_offset + 4 > mod_bytes.size() || r.file_offset + 4 > disc_bytes.size()) continue;
        std::memcpy(&mod_bytes[size_t(r.file_offset)], &disc_bytes[size_t(r.file_offset)], 4);
      }
      // mod_bytes is local, so the edited copy moves into a source owned by the change set; the
      // source passed in stays as it was.
      out.source = changes->Own(std::make_unique<MemorySource>(std::move(mod_bytes)));
    }
    out.form = OutFile::Replace;
    changes->files.push_back(std::move(out));
    return true;
  }
  // An empty disc file has no bytes that a recipe could reuse, so a mod file of any size replaces
  // it whole.
  if (source->Size() <= kSmallFile || file.size == 0) {
    if (source->Size() == file.size) {
      const std::unique_ptr<ImageFileSource> disc_source = disc.Source(file);
      if (SameBytes(*source, *disc_source, plan)) return true;
    }
    // Without this test, a comparison that was cut short would be recorded as a replaced file.
    if (Cancelled(plan)) return Fail(error, "stopped");
    out.form = OutFile::Replace;
    changes->files.push_back(std::move(out));
    return true;
  }
  const ByteSource* disc_source = changes->Own(disc.Source(file));
  Recipe recipe;
  if (!SameOffsetDiff(*source, 0, source->Size(), *disc_source, 0, file.size, &recipe,
                      Control(plan)))
    return Fail(error, Cancelled(plan) ? "stopped" : path + " does not read");
  // The size is tested too, because a file that is only a shortened copy of the disc's needs no
  // mod bytes and is still a change.
  if (recipe.data_bytes == 0 && recipe.size == file.size) return true;
  // Ranges are kept while at most three quarters of the file comes from the mod. For 4,000,000
  // bytes, 3,000,000 mod bytes stay a recipe and 3,000,001 make it a whole replacement.
  if (recipe.data_bytes * 4 > source->Size() * 3) {
    out.form = OutFile::Replace;
  } else {
    out.form = OutFile::Ranges;
    out.recipe = std::move(recipe);
  }
  changes->files.push_back(std::move(out));
  return true;
}

bool AddArchive(const Disc& disc, std::vector<uint8_t> index, const ByteSource* data,
                ChangeSet* changes, Plan* plan, std::string* error) {
  if (!FitsADiscFile(std::string("the mod's ") + kArchiveData, data->Size(), error)) return false;
  const DiscFile* disc_index = disc.Find(kArchiveIndex);
  const DiscFile* disc_data = disc.Find(kArchiveData);
  std::string parse_error;
  BhIndex base, mod;
  std::vector<uint8_t> base_bytes;
  // Becomes true only when the disc has both archive files, its index reads, and both indexes
  // parse. Otherwise the two files go through AddFile like ordinary ones.
  bool comparable = false;
  if (disc_index != nullptr && disc_data != nullptr && disc.ReadFile(*disc_index, &base_bytes)) {
    parse_error.clear();
    if (ParseBh(base_bytes, &base, &parse_error)) {
      parse_error.clear();
      comparable = ParseBh(index, &mod, &parse_error);
    }
  }
  // Has to be worked out before the next statement, which moves the index bytes away.
  const bool same_index = comparable && base_bytes == index;
  const ByteSource* index_source = changes->Own(std::make_unique<MemorySource>(std::move(index)));
  if (!comparable) {
    changes->warnings.push_back("the archive index does not read as this game's (" + parse_error +
                                "): its files are compared whole");
    return AddFile(disc, kArchiveIndex, index_source, changes, plan, error) &&
           AddFile(disc, kArchiveData, data, changes, plan, error);
  }
  if (!same_index) {
    OutFile out;
    out.path = disc_index->path;
    out.form = OutFile::Replace;
    out.source = index_source;
    out.base = *disc_index;
    changes->files.push_back(std::move(out));
  }
  const ByteSource* base_data = changes->Own(disc.Source(*disc_data));
  Recipe recipe;
  ArchiveDiffStats stats;
  if (!ArchiveDiff(mod, *data, base, *base_data, &recipe, &stats, Control(plan)))
    return Fail(error, Cancelled(plan) ? "stopped" : "the archive does not read");
  changes->archive = stats;
  // No mod bytes and an equal size do not prove the data unchanged, since a recipe may reorder the
  // disc's own bytes. Only a single segment starting at offset 0 does.
  if (recipe.data_bytes == 0 && recipe.size == disc_data->size && recipe.segments.size() == 1 &&
      recipe.segments[0].base_offset == 0)
    return true;
  changes->archive_changed = true;
  OutFile out;
  out.path = disc_data->path;
  out.form = OutFile::Ranges;
  out.recipe = std::move(recipe);
  out.base = *disc_data;
  out.source = data;  // the recipe lays out the mod's archive data whole
  changes->files.push_back(std::move(out));
  if (stats.missing >= 1) {
    changes->warnings.push_back(std::to_string(stats.missing) + " entr" +
                                (stats.missing == 1 ? "y" : "ies") +
                                " of the disc's archive are not in the mod's (the mod's index is "
                                "used as it is)");
  }
  return true;
}

bool ChangesFromImage(const Disc& disc, const std::string& image, ChangeSet* changes, Plan* plan,
                      std::string* error) {
  auto view = std::make_shared<Disc>();
  std::string why;
  if (!view->Open(image, &why)) return Fail(error, "the modified image does not read: " + why);
  // The sources and file entries used below belong to this view, so the change set shares
  // ownership of it beyond this call.
  changes->images.push_back(view);
  if (!view->boot().empty() && !disc.boot().empty() && Upper(view->boot()) != Upper(disc.boot())) {
    changes->warnings.push_back("the modified image starts " + view->boot() + ", your disc " +
                                disc.boot() +
                                ": it is another version of the game, and its files are compared "
                                "with yours as they are");
  }
  std::set<std::string> paths;
  const DiscFile* index = nullptr;
  const DiscFile* data = nullptr;
  for (const DiscFile& f : view->files()) {
    paths.insert(f.path);
    const std::string upper = Upper(f.path);
    // The archive's two files are held back until the whole listing is seen, because they may come
    // in either order and are compared as a pair.
    if (upper == kArchiveIndex) {
      index = &f;
      continue;
    }
    if (upper == kArchiveData) {
      data = &f;
      continue;
    }
    const ByteSource* source = changes->Own(view->Source(f));
    if (!AddFile(disc, f.path, source, changes, plan, error)) return false;
  }
  if (index != nullptr && data != nullptr) {
    std::vector<uint8_t> bytes;
    if (!view->ReadFile(*index, &bytes))
      return Fail(error, "the modified image's archive index does not read");
    const ByteSource* source = changes->Own(view->Source(*data));
    if (!AddArchive(disc, std::move(bytes), source, changes, plan, error)) return false;
  } else if (index != nullptr || data != nullptr) {
    // With only one half of the archive present there is no pair to parse, so it is compared as a
    // plain file.
    const DiscFile& lone = index != nullptr ? *index : *data;
    const ByteSource* source = changes->Own(view->Source(lone));
    if (!AddFile(disc, lone.path, source, changes, plan, error)) return false;
  }
  // Files that are exactly a file of the modified image take its digest from the image's read.
  for (OutFile& out : changes->files) {
    if (out.source == nullptr || !out.sha256.empty()) continue;
    const SourceIdentity id = out.source->Identity();
    // Only sources that read straight from this image can match. The start is tested before the
    // cast because the map's key is 32-bit and a larger value would wrap onto another file's key.
    if (id.object != &view->reader() || id.start > UINT32_MAX) continue;
    const auto known = changes->image_sha256.find({uint32_t(id.start), id.size});
    if (known != changes->image_sha256.end()) out.sha256 = known->second;
  }
  std::vector<std::string> missing;
  for (const DiscFile& f : disc.files())
    if (paths.count(f.path) == 0) missing.push_back(f.path);
  // The removed files are only reported; they add nothing to changes->files.
  changes->removed.insert(changes->removed.end(), missing.begin(), missing.end());
  if (!missing.empty()) {
    changes->warnings.push_back(std::to_string(missing.size()) +
                                " file(s) of your disc are not on the modified image (" +
                                missing[0] + (missing.size() >= 2 ? ", ..." : "") +
                                "): a mod cannot remove a file, so the game keeps your disc's");
  }
  return true;
}

}  // namespace qr::modimport::detail
