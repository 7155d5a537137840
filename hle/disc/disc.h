#pragma once
// qr::Disc: the host's disc drive. It owns the one volume through which every disc read of the
// running game goes (a plain IsoFs, or the overlay with the enabled disc mods laid over the
// image), opens the player's image once, on first demand, and answers the game's disc calls.
// An open is tried once: a failed open is final for the life of the process, as is a good one.
//
// Game thread only; no lock.

#include <functional>
#include <memory>
#include <string>

#include "engine/app/host/iso_fs.h"
#include "hle/app/settings.h"

namespace qr {

class Disc {
 public:
  // Makes the disc volume; the mods layer (MakeDiscVolume) in the program, a plain volume or a
  // test's volume elsewhere. A maker that gives nothing leaves a plain IsoFs.
  using VolumeMaker = std::function<std::unique_ptr<orvo::app::IsoFs>()>;

  // Makes the volume and copies the image path; media 2, not open, not tried; opens nothing.
  Disc(const Settings& settings, const VolumeMaker& make_volume);
  ~Disc();
  Disc(const Disc&) = delete;
  Disc& operator=(const Disc&) = delete;

  // Whether the image is open; opens it on the first call.
  bool Initialise();
  // Stores the media type when it is 1 (CD) or 2 (DVD); other values are refused.
  bool SetMedia(int media);
  // Drive status in the codes of the game's CD library: 2 ready (image open), else 6.
  int WaitReady() const;
  bool IsOpen() const { return open_; }

  const orvo::app::IsoFs& volume() const { return *volume_; }
  const std::string& error() const { return error_; }
  const std::string& image_path() const { return image_path_; }
  int media() const { return media_; }
  bool tried() const { return tried_; }

  // The disc service the game's imports reach: the last one made that still lives.
  static Disc* Bound();

 private:
  std::unique_ptr<orvo::app::IsoFs> volume_;
  std::string image_path_;
  std::string error_;
  int media_ = 2;
  bool open_ = false;
  bool tried_ = false;
  bool verbose_ = false;
};

}  // namespace qr
