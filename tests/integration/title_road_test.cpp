// The road: quillrun's own entry runs the game on the synthetic title disc
// (tests/fixtures/title_disc.h), headless and deterministic, and the harness's state trace shows
// how far the flow goes. Each state the disc lets the flow reach is expected in order; the last
// expected line is where the ported code stops today (docs/status.md says why).
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/title_disc.h"

namespace title_road {

using qr::fixtures::TempDir;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Road {
  int status = -1;
  std::string err;
  std::vector<std::string> states;  // the state trace's names in order
};

class TitleRoad : public ::testing::Test {
 protected:
  // quillrun on the title disc, deterministic, with an empty card folder, stopped at `stop_at`.
  Road Run(const qr::fixtures::TitleDisc& disc, int stop_at, const std::string& extra = "") {
    std::string error;
    const std::string image = dir_ / "title.iso";
    EXPECT_TRUE(disc.Write(image, &error)) << error;
    const std::string harness = dir_ / "harness";
    const std::string cards = dir_ / "cards";
    std::system(("rm -rf '" + harness + "' '" + cards + "' && mkdir -p '" + cards + "'").c_str());
    const std::string err_path = dir_ / "stderr.txt";
    const std::string command = "cd '" + dir_.path() + "' && HOME='" + dir_.path() +
                                "' QR_NO_RESPAWN=1 QR_NO_QOS=1 SDL_AUDIODRIVER=dummy '" QR_QUILLRUN_BIN "' --iso '" + image +
                                "' --config none --deterministic --mc-dir '" + cards + "' --harness-out '" +
                                harness + "' --stop-at " + std::to_string(stop_at) + " " + extra + " 2>'" +
                                err_path + "' >/dev/null </dev/null";
    const int raw = std::system(command.c_str());
    Road road;
    if (WIFEXITED(raw)) road.status = WEXITSTATUS(raw);
    road.err = ReadWhole(err_path);
    std::istringstream trace(ReadWhole(harness + "/state.trace"));
    for (std::string line; std::getline(trace, line);) {
      const size_t comma = line.rfind(',');
      if (comma != std::string::npos) road.states.push_back(line.substr(comma + 1));
    }
    return road;
  }
  TempDir dir_;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

TEST_F(TitleRoad, TheFlowGoesAsFarAsThePortedCodeReaches) {
  const Road road = Run(qr::fixtures::TitleDisc(), 400);
  EXPECT_EQ(road.status, 0) << road.err;
  // The start-up picture lets Starting go on; the card check passes on the empty card folder and
  // the two logo movies, which the disc's movie table does not name, count as over.
  EXPECT_EQ(Joined(road.states),
            "WaitingForLoader Starting WaitingForPad CheckingCard MallowbyLogo QuorrelLogo LoadingTitle")
      << road.err;
}

}  // namespace title_road
