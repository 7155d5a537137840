// The retail data image's class-table entries that module tests have no image for. The module's
// installer fills only the entries a description fixes; the others are the retail data's (on the
// synthetic disc, its data image's choice). Over a fresh memory such an entry starts, in module
// tests, as its base class's entry, so that code built on the class keeps the base's behaviour
// unless a test installs its own. Host side, after the installer.
#pragma once

namespace qr::testkit {

// Every listed entry that is still empty takes its base class's entry.
void FillRetailEntriesFromBases();

}  // namespace qr::testkit
