// Runs an outside tool (python3 and the like) that makes a test's reference values independently.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qr::modimport::testing {

// The standard output of a shell command line; false when it cannot run or exits non-zero.
inline bool CommandOutput(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  out->clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  return pclose(p) == 0;
}

}  // namespace qr::modimport::testing
