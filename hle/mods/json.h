#pragma once
// qr::json: how the game program reads mod descriptions, the rules shared with the mod tool
// (engine/app/host/mod_json.h).

#include <string>
#include <string_view>

#include "engine/app/host/mod_json.h"

namespace qr::json {

using Value = orvo::app::json::Value;

// Call it as json::Parse: a Value is the host reader's, so an unqualified call also finds
// orvo::app::json::Parse (the disc tables' rules).
[[nodiscard]] inline bool Parse(std::string_view text, Value* out, std::string* error = nullptr) {
  return orvo::app::mod_json::Parse(text, out, error);
}

inline const char* Message(orvo::app::json::Fault fault) { return orvo::app::mod_json::Message(fault); }

}  // namespace qr::json
