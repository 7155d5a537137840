#pragma once
// BPS patches: header and footer reading, the self-check and the image check, and decoding the
// actions into a new file.

#include <cstdint>
#include <string>

#include "modtool/formats/patch_header.h"

namespace qr::modimport::detail {

// Reads the header, metadata and footer CRCs from a stream at the patch's start; first_action
// receives the file offset of the first action.
bool BpsParse(Stream& stream, PatchHeader* header, uint64_t* first_action, std::string* error);

bool ApplyBps(const std::string& patch_path, const std::string& image_path,
              const std::string& output_path, const PatchProgress& progress, PatchHeader* header,
              std::string* error);

}  // namespace qr::modimport::detail
