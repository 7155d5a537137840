// Start-up's part of a harness run (--harness-out): the run.meta keys it sets once the harness is
// armed (what the run was started with) and at the end of the run (what it saw). Game thread.
#pragma once

#include <string>

#include "hle/app/command_line.h"

namespace qr::startup {

// What start-up knows of the run when it arms the harness.
struct HarnessStart {
  const LaunchOptions* options = nullptr;
  std::string elf_name;       // the executable's name inside the disc image
  bool rows_asked = false;    // --text-language or --speech-language was given
};

// disc, elf, field_hz, skip_movies, stream_model, language_request, language_rows_request (only
// when asked), play_pad, pad_script and load_state, from the published settings and the options.
void SetStartKeys(const HarnessStart& start);
// present (the presentation census), clock, audio_ring, exit_status, watchdog, language (with
// "; text9=" and the game's text 9 once its texts are loaded), mods (the census row) and heap
// (once the game's heap has started).
void SetClosingKeys(int exit_status);

}  // namespace qr::startup
