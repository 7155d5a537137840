#pragma once
// The disc volume every disc reader of the game program goes through: a plain ISO 9660 volume
// when nothing is laid over the disc, otherwise a ModsVolume with one layer per enabled disc mod
// (in the mods' order) and, last, the layer of the region files.
//
// The mods registry (scanning the mods folder, order and enabling) is not built yet, so no mod
// layer is made: the volume carries the region files alone when region selection set them.

#include <memory>
#include <vector>

#include "engine/app/host/disc_overlay.h"

namespace qr::mods {

// The overlay with its report printed after it opens.
class ModsVolume : public orvo::app::DiscOverlay {
 public:
  explicit ModsVolume(std::vector<Layer> layers) : DiscOverlay(std::move(layers)) {}
  ~ModsVolume() override = default;
  bool Open(const std::string& path, std::string* error) override;
};

// The layers of the enabled disc mods, in order (none until the mods registry exists).
std::vector<orvo::app::DiscOverlay::Layer> EnabledDiscLayers();

// The disc volume, owned by the caller; not yet opened.
std::unique_ptr<orvo::app::IsoFs> MakeDiscVolume();

}  // namespace qr::mods
