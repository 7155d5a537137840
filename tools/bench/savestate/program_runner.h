#pragma once
// The savestate runner as the program's start-up leaves it before the first save of a run, for
// the save's benchmark and for the test that checks its sections against the program's: a game of
// the program's 32 MiB memory waiting on its fiber at its first checkpoint, every service that owns
// a section made as a run makes them, then the services' own section and the runner's.
//
// One at a time in a process: it starts the services, the registry and the game fiber afresh and
// puts them back when it goes.

#include <cstdint>
#include <memory>
#include <string>

namespace qr::bench {

// The sections of the program's first save, as its sidecar lists them, in tag order: the runner's
// test holds the benchmark's runner to them, and the title road's F5 test the program.
inline constexpr char kProgramSections[] =
    "QRAU:v1,QRCK:v1,QRFL:v1,QRGX:v1,QRHD:v1,QRIO:v1,QRMC:v1,QRMV:v1,QRPD:v1,QRSK:v1,QRST:v1,"
    "QRSV:v1,QRSY:v1,QRWA:v1,RAM0:v1";

class ProgramRunner {
 public:
  // The install's key is made (or kept) in `key_folder`.
  explicit ProgramRunner(const std::string& key_folder);
  ~ProgramRunner();
  ProgramRunner(const ProgramRunner&) = delete;
  ProgramRunner& operator=(const ProgramRunner&) = delete;

  // The runner's save at the game's boundary.
  bool Save(const std::string& path, std::string* error);
  // Drops the runner's kept file image, so that the next save is the first of a fresh runner.
  void ForgetImage();

 private:
  struct Game;
  std::unique_ptr<Game> game_;
};

}  // namespace qr::bench
