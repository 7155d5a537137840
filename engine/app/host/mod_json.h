#pragma once
// How the game program reads mod descriptions (each mod folder's mod.json and the built-in mods'
// manifests), shared with the mod tool so that both read a mod.json alike. It is the host's one
// JSON reader (json.h) under stricter rules: JSON's own number grammar (a number out of a
// double's range refused), unique member names, a leading byte-order mark skipped, at most 65
// levels (65 nested empty arrays read; a value inside the innermost does not), and one message
// naming the line and column of the first problem. mod.json is outside input: its size is bounded
// by the caller (1 MiB), the depth limit bounds the recursion, and a message quotes no byte of the
// text, so it prints as is.

#include <string>
#include <string_view>

#include "engine/app/host/json.h"

namespace orvo::app::mod_json {

using Value = orvo::app::json::Value;

// Reads the whole text as one value. `out` is reset to null first; on success it holds the tree.
// On failure `error` (when given) reads "line L col C: <message>"; lines count line feeds before
// the problem, columns count bytes from the last line feed (a byte-order mark is three columns).
[[nodiscard]] bool Parse(std::string_view text, Value* out, std::string* error = nullptr);

// The message of a fault under these rules ("malformed" for one without a message).
const char* Message(orvo::app::json::Fault fault);

}  // namespace orvo::app::mod_json
