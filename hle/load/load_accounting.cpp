#include "hle/load/load_accounting.h"

namespace qr::load {

bool TickLineWanted(double, double) { return true; }
void EndTick(uint64_t, double, std::string*) {}
void NoteTickNotLogged(uint64_t, double, const char*) {}

}  // namespace qr::load
