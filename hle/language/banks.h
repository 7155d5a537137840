// The disc's language banks: the texts Language\Code\<slot>.txt of the archive pair
// ZORBI6/ZORBI.BH and ZORBI.BD, one per slot name of the executable, each with the language its
// opening reads as, the console language code the game is given for it and whether the disc
// holds its voice file ZORBI6/<slot>.MB.
//
// The index and the texts are disc data: the index is read whole only when it is 8 bytes to
// 1 MiB, every entry is checked against the buffer before it is read (a damaged index ends the
// scan at the last whole entry, entries before it still count), and at most 2,048 bytes of each
// text are read. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/host/iso_fs.h"

namespace qr::language {

struct Bank {
  uint32_t slot_index = 0;  // the slot's place in the slot list: the game's text bank number
  std::string slot_name;    // as the slot list gives it
  std::string language;     // what the text reads as, else the slot name in small letters
  bool recognized = false;  // the language came from the text
  std::string sample;       // the opening's tenth line, "" when it has fewer
  int32_t console_language = 1;
  bool has_speech = false;      // ZORBI6/<slot>.MB is a file of non-zero size
  std::string speech_language;  // LanguageOfSlotName of the slot name
};

// 2 "French", 4 "German", 3 "Spanish", 5 "Italian" (exact); 1 for any other name.
int32_t ConsoleLanguageOfSlot(const std::string& slot_name);

// The same as orvo::app::language_probes::Recognize.
std::string RecognizeContent(std::string_view text, std::string* sample);

// Fills `banks` (emptied first) from an open volume, slot names in the executable's order (an
// empty list reads as the European slots). True when at least one bank was found; otherwise
// `banks` stays empty and `error` (may be null) gets the reason.
bool EnumerateFromVolume(const orvo::app::IsoFs& volume, const std::vector<std::string>& slots,
                         std::vector<Bank>* banks, std::string* error);

// The whole text of the archive entry `path` (names compared with A-Z made a-z; the first equal
// entry counts), read from the volume's ZORBI6/ZORBI.BH and ZORBI.BD. The index is scanned as for
// the banks and stops at its damage. False with the reason in `reason`: "no ZORBI6/ZORBI.BH +
// ZORBI.BD", "ZORBI.BH did not read whole", "no <path> in the archive" or "<path> did not read
// whole" (also for an entry outside ZORBI.BD or above 16 MiB); `text` is untouched then.
bool ReadArchiveText(const orvo::app::IsoFs& volume, const std::string& path, std::string* text,
                     std::string* reason);

// The same over an image opened as a volume of its own; an image that does not open gives false
// with the volume's reason.
bool EnumerateFromDisc(const std::string& image, const std::vector<std::string>& slots,
                       std::vector<Bank>* banks, std::string* error);

}  // namespace qr::language
