#pragma once
// What an import reports when it has put a mod folder in place.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::modimport {

struct Report {
  std::string id;
  std::string name;
  std::string mod_json;
  std::vector<std::string> files_changed;
  std::vector<std::string> files_added;
  std::vector<std::string> warnings;
  uint64_t bytes_written = 0;
  std::vector<std::string> code_changes;
  bool code_changes_unsupported = false;
  bool replaced = false;
};

}  // namespace qr::modimport
