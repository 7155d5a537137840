/*
 * Owns the disc volume, opens the image on first demand and remembers the outcome, so later calls
 * only report it. The newest living instance is the one Bound gives to the rest of the host.
 */
#include "hle/disc/disc.h"

#include "engine/base/notice.h"
#include "hle/disc/io.h"

namespace qr {
namespace {
Disc* g_bound = nullptr;
}  // namespace

Disc::Disc(const Settings& settings, const VolumeMaker& make_volume)
    : image_path_(settings.iso_path), verbose_(settings.verbose) {
  if (make_volume) volume_ = make_volume();
  if (volume_ == nullptr) volume_ = std::make_unique<orvo::app::IsoFs>();
  g_bound = this;
}

Disc::~Disc() {
  // A newer instance may have taken the binding; only the bound one clears it.
  if (g_bound == this) g_bound = nullptr;
}

Disc* Disc::Bound() { return g_bound; }

bool Disc::Initialise() {
  if (open_) return true;
  if (tried_) return false;
  // Set before the path check, so an empty path also counts as the one try.
  tried_ = true;
  if (image_path_.empty()) {
    error_ = "no disc image (qr::Settings::iso_path empty)";
    return false;
  }
  open_ = volume_->Open(image_path_, &error_);
  if (!open_) {
    if (verbose_) orvo::notice::User("disc", "%s", error_.c_str());
    return false;
  }
  error_.clear();
  // Reached once at most, and only with the image open.
  io::Start();
  return true;
}

bool Disc::SetMedia(int media) {
  if (media != 1 && media != 2) return false;
  media_ = media;
  return true;
}

int Disc::WaitReady() const { return open_ ? 2 : 6; }

}  // namespace qr
