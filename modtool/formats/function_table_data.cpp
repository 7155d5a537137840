// The built-in retail function table. Empty: the rows are data about the retail executable that
// this project does not have (see README). Each row: {address, "name", "note"}, ascending.
#include "modtool/formats/function_table.h"

namespace qr::modimport {

const std::span<const FunctionNameEntry> kFunctionNames{};
const size_t kFunctionNameCount = kFunctionNames.size();

}  // namespace qr::modimport
