// Runs the built quillrun-modtool program and captures its exit code and both streams.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport::testing {

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Under `timeout`: a run past `seconds` ends with code 124. 0: no limit.
inline ToolRun RunModtoolWithin(int seconds, const std::vector<std::string>& args) {
  fixtures::TempDir scratch;
  std::string command = Quote(QR_MODTOOL_BIN);
  if (seconds > 0) command = "timeout " + std::to_string(seconds) + " " + command;
  for (const auto& a : args) command += " " + Quote(a);
  command += " >" + Quote(scratch / "out") + " 2>" + Quote(scratch / "err");
  ToolRun r;
  const int status = std::system(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Get(scratch / "out");
  r.err = Get(scratch / "err");
  return r;
}

inline ToolRun RunModtool(const std::vector<std::string>& args) { return RunModtoolWithin(0, args); }

}  // namespace qr::modimport::testing
