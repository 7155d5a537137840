/*
 * Keeps one list of computed files and turns it into an overlay layer on request.
 */
#include "hle/mods/region_files.h"

namespace qr::mods {
namespace {

struct RegionFiles {
  std::string tag;
  std::vector<RegionFile> files;
};

RegionFiles& Current() {
  static RegionFiles current;
  return current;
}

}  // namespace

void SetRegionFiles(const std::string& tag, std::vector<RegionFile> files) {
  RegionFiles& c = Current();
  c.tag = files.empty() ? std::string() : tag;
  c.files = std::move(files);
}

bool RegionLayer(orvo::app::DiscOverlay::Layer* layer) {
  const RegionFiles& c = Current();
  if (c.files.empty()) return false;
  // Built apart and moved out at the end; the kept files are copied, so a later call makes the
  // same layer again.
  orvo::app::DiscOverlay::Layer made;
  made.id = c.tag;
  for (const RegionFile& f : c.files) made.computed.push_back({f.first, f.second});
  *layer = std::move(made);
  return true;
}

}  // namespace qr::mods
