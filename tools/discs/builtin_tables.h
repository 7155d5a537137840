#pragma once
// The built-in disc tables of the game program (JSON texts embedded from tools/discs at build
// time, in registration order) and their registration into the disc-table registries.

namespace qr::discs {

// Null-terminated list of the built-in JSON texts, in registration order.
extern const char* const kRetailLists[];

}  // namespace qr::discs

namespace qr::disc {

// Registers the built-in texts once per process; later calls do nothing. A text that fails is
// reported on standard error and left out; it is not tried again.
void RegisterBuiltInTables();

// The work of RegisterBuiltInTables over any null-terminated list of texts that outlive the
// process's use of the registries (no once-flag).
void RegisterTableTexts(const char* const* texts);

}  // namespace qr::disc
