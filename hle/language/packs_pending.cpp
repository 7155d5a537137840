// Stand-in of the language packs until they are built: no rows, no texts, nothing to forget.
#include "hle/language/packs.h"

namespace qr::language::mod {

void AppendRows(Table*) {}
std::string PortText(uint32_t) { return ""; }
void Reset() {}

}  // namespace qr::language::mod
