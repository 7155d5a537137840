#pragma once
// Start-up's disc identification: the one "[quillrun] disc: ..." line naming the chosen image.

#include <string>

#include "engine/app/host/disc_identity.h"

namespace qr::disc {

// Hash the whole image: the --verify-disc flag, or QR_DISC_VERIFY neither empty nor "0" (read at
// each call).
bool VerifyRequested(bool verify_flag);

// Registers the built-in tables, identifies the image (files of up to 4 MiB hashed, the whole
// image when `verify`), prints the line and copies the record to `identity` (may be null).
// Returns whether the disc was identified; when not, `refusal` (may be null) gets the sentence
// for the player that the line ends with.
bool LogIdentity(const std::string& image_path, orvo::app::DiscIdentity* identity, bool verify,
                 std::string* refusal = nullptr);

}  // namespace qr::disc
