/*
 * Builds an ISO image in a new temporary folder with the chosen maker, then publishes settings
 * that name it and asks the service locator for its file service. Image making, where failures are
 * reported, comes before publishing, so a call that returns false leaves the previous disc and its
 * folder in place.
 */
#include "tests/game/kit/host_disc.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::testkit {
namespace {

// The folder of the latest image; replaced by the next UseDisc, removed at exit.
std::unique_ptr<fixtures::TempDir>& Folder() {
  static auto* folder = new std::unique_ptr<fixtures::TempDir>();
  return *folder;
}

bool Fail(std::string* error, const std::string& line) {
  if (error != nullptr) *error = line;
  return false;
}

bool WriteWithIsoWriter(const std::vector<DiscFile>& files, const std::string& image, const std::string& cut_inside,
                        std::string* error) {
  fixtures::IsoWriter iso;
  for (const DiscFile& f : files) iso.AddFile(f.path, f.bytes);
  if (!iso.Write(image, fixtures::IsoSectors::k2048, error)) return false;
  if (cut_inside.empty()) return true;
  // Extent gives the file's first sector, and the cut keeps that one sector: a file starting at
  // sector 20 leaves an image of 21 x 2048 = 43,008 bytes. Only a file longer than 2048 bytes then
  // reaches past the end.
  uint32_t sector = 0;
  if (!iso.Extent(cut_inside, &sector, nullptr)) return Fail(error, cut_inside + ": not in the image");
  std::error_code ec;
  std::filesystem::resize_file(image, uint64_t(sector + 1) * 2048, ec);
  return ec ? Fail(error, image + ": cannot cut") : true;
}

bool WriteWithXorriso(const std::vector<DiscFile>& files, const std::string& tree, const std::string& image,
                      std::string* error) {
  if (!fixtures::OnPath("xorriso")) {
    return Fail(error, "xorriso: not installed (tools/setup.sh installs it)");
  }
  for (const DiscFile& f : files) {
    const std::filesystem::path path = std::filesystem::path(tree) / f.path;
    std::error_code ec;
    // The error code is not looked at, because a folder that could not be made shows up as a
    // failed write just below.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!fixtures::WriteBytes(path.string(), f.bytes)) return Fail(error, path.string() + ": cannot write");
  }
  const std::string command = "xorriso -as mkisofs -quiet -o '" + image + "' '" + tree + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return Fail(error, image + ": xorriso failed");
  return true;
}

}  // namespace

bool UseDisc(const std::vector<DiscFile>& files, StreamLanding landing, ImageMaker maker, std::string* error,
             const DiscOptions& options) {
  auto folder = std::make_unique<fixtures::TempDir>();
  if (folder->path().empty()) return Fail(error, "cannot make a temporary folder");
  const std::string image = *folder / "disc.iso";
  const bool made = maker == ImageMaker::kXorriso ? WriteWithXorriso(files, *folder / "tree", image, error)
                                                  : WriteWithIsoWriter(files, image, options.cut_inside, error);
  if (!made) return false;
  // Starts from the current settings, so fields not set here keep their values.
  Settings settings = GetSettings();
  settings.deterministic = true;
  settings.iso_path = image;
  settings.stream_instant = landing == StreamLanding::kInstant;
  PublishSettings(settings);
  Services::Get().files();  // made (and bound to the game's file calls) as start-up makes them
  // Replaced last, so the old folder is let go only when the published settings no longer name the
  // image in it.
  Folder() = std::move(folder);
  return true;
}

std::string PatternBytes(size_t n, uint8_t seed) {
  std::string out(n, '\0');
  // The sum wraps at 256: with seed 1, byte 20 is 261 - 256 = 5. The pattern repeats every 256
  // bytes, so reads a whole sector apart look alike; different seeds tell files apart.
  for (size_t i = 0; i < n; ++i) out[i] = char(uint8_t(i * 13 + seed));
  return out;
}

}  // namespace qr::testkit
