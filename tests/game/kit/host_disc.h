// The host disc of a module test: an ISO image with the given files, written into a folder of the
// test's own and named in the published settings, so the product's disc service, game file calls
// (orve_files_*) and stream service (orve_stream_*) of that test read it. Call it from a set-up
// (QR_MODULE_SETUP), before the test's first import makes a service. Without it a module test has
// no disc: the stream service refuses to start and every file is missing.
//
//   QR_MODULE_SETUP("Reads") {
//     ASSERT_TRUE(qr::testkit::UseDisc({{"DATA/A.BIN", bytes}}, qr::testkit::StreamLanding::kInstant));
//   }
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qr::testkit {

struct DiscFile {
  std::string path;   // "DIR/NAME.EXT", stored as given (the host opens names upper-cased)
  std::string bytes;
};

// How the stream service lands reads: on its drive model (at a frame boundary, a poll or a wait
// once the modelled drive is done), or at once in the read's own call.
enum class StreamLanding { kDriveModel, kInstant };

// Who makes the image: the project's IsoWriter, or xorriso (a real outside tool; its absence is a
// failure, since the test set-up installs it).
enum class ImageMaker { kIsoWriter, kXorriso };

// Options of the image.
struct DiscOptions {
  // When not empty, the image is cut one sector into this file (IsoWriter images): its extent then
  // lies outside the image, as on a damaged or truncated disc.
  std::string cut_inside;
};

// Makes the image, publishes deterministic settings naming it, with the landing chosen, and makes
// the locator's disc and file services from them (as start-up does). False
// (with one line in `error`) when the image cannot be made; the settings are then unchanged.
bool UseDisc(const std::vector<DiscFile>& files, StreamLanding landing = StreamLanding::kDriveModel,
             ImageMaker maker = ImageMaker::kIsoWriter, std::string* error = nullptr,
             const DiscOptions& options = {});

// `n` bytes of a recognisable pattern (byte i is i x 13 + seed).
std::string PatternBytes(size_t n, uint8_t seed = 1);

}  // namespace qr::testkit
