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
  // `env` goes before the program (switches such as QR_CHUNK_LOG=1).
  Road Run(const qr::fixtures::TitleDisc& disc, int stop_at, const std::string& env = "") {
    std::string error;
    const std::string image = dir_ / "title.iso";
    EXPECT_TRUE(disc.Write(image, &error)) << error;
    const std::string harness = dir_ / "harness";
    const std::string cards = dir_ / "cards";
    std::system(("rm -rf '" + harness + "' '" + cards + "' && mkdir -p '" + cards + "'").c_str());
    const std::string err_path = dir_ / "stderr.txt";
    const std::string command = "cd '" + dir_.path() + "' && HOME='" + dir_.path() +
                                "' QR_NO_RESPAWN=1 QR_NO_QOS=1 SDL_AUDIODRIVER=dummy " + env + " '" QR_QUILLRUN_BIN "' --iso '" + image +
                                "' --config none --deterministic --mc-dir '" + cards + "' --harness-out '" +
                                harness + "' --stop-at " + std::to_string(stop_at) + " 2>'" +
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

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

TEST_F(TitleRoad, TheFlowGoesAsFarAsThePortedCodeReaches) {
  const Road road = Run(qr::fixtures::TitleDisc(), 520, "QR_CHUNK_LOG=1");
  EXPECT_EQ(road.status, 0) << road.err;
  // The start-up picture lets Starting go on; the card check passes on the empty card folder and
  // the two logo movies, which the disc's movie table does not name, count as over.
  EXPECT_EQ(Joined(road.states),
            "WaitingForLoader Starting WaitingForPad CheckingCard MallowbyLogo QuorrelLogo LoadingTitle")
      << road.err;
  // LoadingTitle shows a loading picture, then queues the title chunk: its loader is made and
  // focused, and both sides start loading. Where the road stops today: the chunk's scenery file,
  // queued on reader storage 0, is never read, so the SM2 side stays loading and Title never comes.
  EXPECT_TRUE(Has(road.err, "[qr.io] chunk loaders @431: the focus is 'title'\n")) << road.err;
  const size_t loading = road.err.find("'title' SM2 loading, RM2 loading; depth 0");
  EXPECT_NE(loading, std::string::npos) << road.err;
  EXPECT_EQ(road.err.find("[qr.io] chunk loaders @", loading), std::string::npos) << road.err;
}

}  // namespace title_road
