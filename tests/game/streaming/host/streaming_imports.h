// The host side of the streaming tests' own import (streaming_imports.cpp).
#pragma once

namespace streaming_test {

// Starts the boundaries the import steps the host's link-ahead through from 0 again.
void ResetLinkAheadBoundary();

}  // namespace streaming_test
