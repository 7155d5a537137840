#pragma once
// The disc volume every disc reader of the game program goes through: a plain ISO 9660 volume
// when nothing is laid over the disc, otherwise a ModsVolume with one layer per enabled disc mod
// (in the mods' order, each with the base checks of its "ranges" files) and, last, the layer of
// the region files. Opening it prints what the overlay did, hands the registry the census
// figures and adds the "mods census" boundary hook once (every QR_GFX_SUMMARY_EVERY boundaries,
// 600 when unset, none below 1). Disc mods take effect only here, when the volume is opened.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/host/disc_overlay.h"

namespace qr::mods {

// The overlay with its report printed after it opens.
class ModsVolume : public orvo::app::DiscOverlay {
 public:
  // `region` names the layer of the region files ("" when there is none).
  ModsVolume(std::vector<Layer> layers, std::string region)
      : DiscOverlay(std::move(layers)), region_(std::move(region)) {}
  // Clears the registry's census figures first, so their read counter never outlives the volume.
  ~ModsVolume() override;
  bool Open(const std::string& path, std::string* error) override;

 private:
  std::string region_;
  bool census_hook_ = false;
};

// The layers of the enabled disc mods, in order, each with the base checks of its description.
std::vector<orvo::app::DiscOverlay::Layer> EnabledDiscLayers();

// The census interval QR_GFX_SUMMARY_EVERY gives (a decimal number after optional blanks and a
// sign, the rest ignored; unset 600); 0 when the census is off.
uint64_t CensusInterval();

// The disc volume, owned by the caller; not yet opened.
std::unique_ptr<orvo::app::IsoFs> MakeDiscVolume();

}  // namespace qr::mods
