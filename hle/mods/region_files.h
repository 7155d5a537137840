#pragma once
// The computed files that region selection lays over the disc: one extra overlay layer, named by
// its tag, placed after the layers of the enabled disc mods when the disc volume is made.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/host/disc_overlay.h"

namespace qr::mods {

// {disc path, function (bytes below, output, error) -> bool}
using RegionFile = std::pair<std::string, std::function<bool(const std::vector<uint8_t>& base,
                                                             std::vector<uint8_t>* out,
                                                             std::string* error)>>;

// Keeps the files and their tag for the disc volume made later, replacing any list given before
// (the tag is kept empty when the list is empty).
void SetRegionFiles(const std::string& tag, std::vector<RegionFile> files);

// The layer the region files make: {id = the tag, no folder, no base checks, the computed files
// in the order given}. False, and the layer untouched, when no files are set.
bool RegionLayer(orvo::app::DiscOverlay::Layer* layer);

}  // namespace qr::mods
