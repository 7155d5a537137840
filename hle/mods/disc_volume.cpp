/*
 * Builds the disc volume with its mod layers and reports what the overlay did. MakeDiscVolume
 * gathers the enabled mods' layers and the region layer and picks the volume class; the caller
 * then calls Open. Open composes the image through the base class first, since the report it
 * prints and the figures it passes to NoteOverlay exist only after that. The region layer is kept
 * apart from the mods, so the census names and counts mod changes alone.
 */
#include "hle/mods/disc_volume.h"

#include <cinttypes>
#include <cstdio>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/platform/host.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/mods/folders.h"
#include "hle/mods/order.h"
#include "hle/mods/region_files.h"

namespace qr::mods {
namespace {

constexpr uint64_t kCensusEvery = 600;
constexpr char kBy[] = ", by ";

// A note names a layer other than the region layer among the layers after its last ", by ".
bool ChangedByMod(const std::string& note, const std::string& region) {
  // Searches from the end, so a ", by " inside the file's own path does not cut the note too
  // early.
  const size_t by = note.rfind(kBy);
  if (by == std::string::npos) return false;
  const std::string names = note.substr(by + sizeof(kBy) - 1);
  size_t start = 0;
  // With region "eu", the names "eu+hd" pass "eu", go on at 3 and return true at "hd". For "eu"
  // alone, end is 2 and start becomes 3, past the size, so the loop ends with false.
  while (start <= names.size()) {
    size_t end = names.find('+', start);
    if (end == std::string::npos) end = names.size();
    if (names.compare(start, end - start, region) != 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Runs before the base class is destroyed, while composed_reads can still be called.
ModsVolume::~ModsVolume() { NoteOverlay({}, 0, nullptr); }

bool ModsVolume::Open(const std::string& path, std::string* error) {
  const uint64_t t0 = orvo::host::MonotonicNowNs();
  if (!DiscOverlay::Open(path, error)) return false;
  const uint64_t t1 = orvo::host::MonotonicNowNs();
  const Report& r = report();
  // An entry reads as an id, ": " and the reason. When the id is a known mod made for another
  // region, the line names both discs; anything else, including an entry without a colon, is
  // printed as it stands.
  for (const std::string& entry : r.failed) {
    const size_t colon = entry.find(": ");
    Info info;
    if (colon != std::string::npos && FindInfo(entry.substr(0, colon), &info) &&
        OtherRegion(info.base.region)) {
      orvo::notice::Textf(
                   "[quillrun] mods: the disc overlay left out %s: it was made for %s, and this is "
                   "%s (%s)\n",
                   entry.substr(0, colon).c_str(), RegionDisc(info.base.region).c_str(),
                   RegionDisc(DiscRegion()).c_str(), entry.substr(colon + 2).c_str());
    } else {
      orvo::notice::Textf("[quillrun] mods: the disc overlay left out %s\n", entry.c_str());
    }
  }
  for (const std::string& note : r.notes)
    orvo::notice::Textf("[quillrun] mods: disc %s\n", note.c_str());
  std::string applied;
  for (const std::string& id : r.applied) applied += (applied.empty() ? "" : ",") + id;
  orvo::notice::Textf(
               "[quillrun] mods: disc overlay over %s: layers %s, %u files replaced or added (%u "
               "in the virtual "
               "region), image %" PRIu64 " bytes (the disc's %" PRIu64
               "); composed in %.1f ms (base checks: %u in "
               "%.1f ms)\n",
               path.c_str(), applied.empty() ? "none" : applied.c_str(), r.files, r.virtual_files,
               ImageBytes(), uint64_t{VolumeSectors()} * 2048, double(t1 - t0) / 1e6, r.base_checks,
               double(r.base_check_ns) / 1e6);

  std::vector<std::string> names;
  bool has_region = false;
  for (const std::string& id : r.applied) {
    if (!region_.empty() && id == region_) {
      has_region = true;
    } else {
      names.push_back(id);
    }
  }
  // Without a region layer every overlaid file is a mod's work. With one, r.files also counts
  // files the region layer alone supplied, so the notes that name another layer are counted
  // instead.
  uint32_t changed = r.files;
  if (has_region) {
    changed = 0;
    for (const std::string& note : r.notes) changed += ChangedByMod(note, region_) ? 1 : 0;
  }
  if (names.empty()) {
    NoteOverlay({}, 0, nullptr);
  } else {
    // The callback holds a bare pointer to this volume and reads the counter when it is called,
    // which is why the destructor has to replace it.
    NoteOverlay(names, changed, [this] { return composed_reads(); });
  }

  const uint64_t every = CensusInterval();
  if (every > 0 && !census_hook_) {
    census_hook_ = true;
    // The hook captures the interval by value and not the volume, so it does not depend on the
    // volume's lifetime. Boundary 0 is excluded by hand, because 0 is a multiple of every
    // interval.
    Services::Get().clock().AddBoundaryHook("mods census", [every](uint64_t boundary) {
      if (boundary != 0 && boundary % every == 0)
        orvo::notice::Textf("[qr.mods] %s (boundary %" PRIu64 ")\n", CensusRow().c_str(),
                     boundary);
    });
  }
  return true;
}

std::vector<orvo::app::DiscOverlay::Layer> EnabledDiscLayers() {
  std::vector<orvo::app::DiscOverlay::Layer> layers;
  for (const DiscLayer& d : DiscLayers()) {
    orvo::app::DiscOverlay::Layer layer;
    layer.id = d.id;
    layer.folder = d.folder;
    Info info;
    if (FindInfo(d.id, &info)) {
      for (const FileRow& row : info.files) {
        // Only "ranges" rows with a stated base size become base checks; rows of another form are
        // passed over.
        if (row.form != "ranges" || row.base_bytes == 0) continue;
        layer.base_checks.push_back({row.path, row.base_bytes, row.base_sha256,
                                     row.base_sample_sha256, row.base_sample_windows,
                                     row.base_sample_window_bytes});
      }
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

uint64_t CensusInterval() {
  const int64_t every = orvo::env::Integer("QR_GFX_SUMMARY_EVERY", int64_t{kCensusEvery});
  // Values below 1 become 0 before the cast, since -1 as uint64_t would be a huge interval instead
  // of off.
  return every < 1 ? 0 : uint64_t(every);
}

std::unique_ptr<orvo::app::IsoFs> MakeDiscVolume() {
  std::vector<orvo::app::DiscOverlay::Layer> layers = EnabledDiscLayers();
  orvo::app::DiscOverlay::Layer region;
  std::string region_name;
  if (RegionLayer(&region)) {
    // The name is copied before the layer is moved away; Open needs it to tell the region layer
    // from the mods.
    region_name = region.id;
    layers.push_back(std::move(region));
  }
  if (layers.empty()) return std::make_unique<orvo::app::IsoFs>();
  return std::make_unique<ModsVolume>(std::move(layers), region_name);
}

}  // namespace qr::mods
