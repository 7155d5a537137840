#pragma once
// VCDIFF (RFC 3284) as xdelta3 writes it: the file header, and decoding the windows with the
// default code table and address cache, source windows from the disc image, target windows from
// the output already made, and xdelta3's per-window Adler-32.

#include <cstdint>
#include <string>

#include "modtool/formats/patch_header.h"

namespace qr::modimport::detail {

// Reads the VCDIFF file header at the stream's position; leaves the stream at the first window.
bool VcdiffHeader(Stream& stream, PatchHeader* header, std::string* error);

// Walks every window's header without decoding it (the sections are skipped, not read) and
// refuses what the applier would refuse before decoding a window: damaged window headers, copies
// from past the image's end, and windows that use secondary compression. Sets the size of the
// image the patch makes.
bool VcdiffWindows(const std::string& patch_path, uint64_t image_size, uint64_t* target_size,
                   std::string* error);

bool ApplyVcdiff(const std::string& patch_path, const std::string& image_path,
                 const std::string& output_path, const PatchProgress& progress,
                 PatchHeader* header, std::string* error);

}  // namespace qr::modimport::detail
