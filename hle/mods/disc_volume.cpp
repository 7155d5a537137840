#include "hle/mods/disc_volume.h"

#include <cinttypes>
#include <cstdio>

#include "engine/platform/host.h"
#include "hle/mods/region_files.h"

namespace qr::mods {

bool ModsVolume::Open(const std::string& path, std::string* error) {
  const uint64_t t0 = orvo::host::MonotonicNowNs();
  if (!DiscOverlay::Open(path, error)) return false;
  const double ms = static_cast<double>(orvo::host::MonotonicNowNs() - t0) / 1e6;
  const Report& r = report();
  for (const std::string& line : r.failed) {
    std::fprintf(stderr, "[quillrun] mods: the disc overlay left out %s\n", line.c_str());
  }
  for (const std::string& note : r.notes) std::fprintf(stderr, "[quillrun] mods: disc %s\n", note.c_str());
  std::string applied;
  for (const std::string& id : r.applied) applied += (applied.empty() ? "" : ",") + id;
  std::fprintf(stderr,
               "[quillrun] mods: disc overlay %s: %u file(s), %u virtual, %" PRIu64
               " bytes over the disc's %" PRIu64 ", composed in %.1f ms, %u base check(s) in %.1f ms\n",
               applied.empty() ? "none" : applied.c_str(), r.files, r.virtual_files, ImageBytes(),
               static_cast<uint64_t>(VolumeSectors()) * 2048, ms, r.base_checks,
               static_cast<double>(r.base_check_ns) / 1e6);
  return true;
}

std::vector<orvo::app::DiscOverlay::Layer> EnabledDiscLayers() { return {}; }

std::unique_ptr<orvo::app::IsoFs> MakeDiscVolume() {
  std::vector<orvo::app::DiscOverlay::Layer> layers = EnabledDiscLayers();
  orvo::app::DiscOverlay::Layer region;
  if (RegionLayer(&region)) layers.push_back(std::move(region));
  if (layers.empty()) return std::make_unique<orvo::app::IsoFs>();
  return std::make_unique<ModsVolume>(std::move(layers));
}

}  // namespace qr::mods
