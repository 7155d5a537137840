// The ride on the road (`PlaceRide`, over the whole level): the hoverboard, a plain object of the
// title chunk, answers two user messages (test requests in Playing): the mount message's script
// puts the player on the board (the hoverboard command: `SetPlayerVehicle` of ride type 5, the
// board's object node the ride's partner), the step-off message's script ends the ride. The body
// trace (--trace-bodies 1, QR_TRACE_BODIES_ALL=1) shows the ride's body, the instance trace
// (QR_TRACE_INSTANCES=board) the board placed at it, and the player probe (--trace-player 1) the
// rider placed from the board. A damaged ride script is refused with its line.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "tests/fixtures/title_ride.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleBoardStart;

constexpr int kRideMountAt = 1000, kRideStepOffAt = 1100, kRideStopAt = 1140;
// The menus into Playing, then the stick held forward (the follow camera behind the hero looks
// along +z) for 40 boundaries, from 1038, once the board hovers.
constexpr char kRidePlan[] = "idle 40\nhold NONE 40 128 0 128 128\nidle 60\n";
constexpr int kRideHeldFrom = 1038, kRideHeldTo = 1078;

std::string RideMessages(int mount_at = kRideMountAt) {
  return "QR_TEST_ACTIONS='message board " + std::to_string(qr::fixtures::kTitleMountMessage) + "@" +
         std::to_string(mount_at) + ";message board " +
         std::to_string(qr::fixtures::kTitleStepOffMessage) + "@" + std::to_string(kRideStepOffAt) + "'";
}

struct RideVec {
  float x = 0, y = 0, z = 0;
};

// The ride's body per boundary: a body of the rider's (the "[bodies]" lines of 'hero').
struct RideBodySample {
  RideVec pos, vel;
  float mass = 0;
};

std::map<int, RideBodySample> RideBodies(const std::string& err) {
  std::map<int, RideBodySample> out;
  const std::string head = "[bodies] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    if (!Has(line, " 'hero' inst ")) continue;
    int boundary = 0;
    RideBodySample s;
    const size_t pos = line.find(" pos ("), vel = line.find(" vel ("), mass = line.find(" mass ");
    if (std::sscanf(line.c_str(), "[bodies] @%d", &boundary) != 1 || pos == std::string::npos ||
        vel == std::string::npos || mass == std::string::npos ||
        std::sscanf(line.c_str() + pos, " pos (%f %f %f)", &s.pos.x, &s.pos.y, &s.pos.z) != 3 ||
        std::sscanf(line.c_str() + vel, " vel (%f %f %f)", &s.vel.x, &s.vel.y, &s.vel.z) != 3 ||
        std::sscanf(line.c_str() + mass, " mass %f", &s.mass) != 1) {
      ADD_FAILURE() << "unreadable body line: " << line;
      continue;
    }
    out[boundary] = s;
  }
  return out;
}

// The board's instance per boundary: its place and its up axis.
struct RideBoardSample {
  RideVec pos, up;
};

std::map<int, RideBoardSample> BoardSamples(const std::string& err) {
  std::map<int, RideBoardSample> out;
  const std::string head = "[inst] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    int boundary = 0;
    RideBoardSample s;
    unsigned context = 0;
    if (std::sscanf(line.c_str(), "[inst] @%d 0x%x 'board' pos (%f %f %f) y %*x up (%f %f %f)", &boundary,
                    &context, &s.pos.x, &s.pos.y, &s.pos.z, &s.up.x, &s.up.y, &s.up.z) == 8) {
      out[boundary] = s;
    }
  }
  return out;
}

// The number of bodies the world holds at `boundary` (its "[bodies] @N world" line), -1 without one.
int RideBodiesAt(const std::string& err, int boundary) {
  const std::string head = "[bodies] @" + std::to_string(boundary) + " world ";
  const size_t at = err.find(head);
  unsigned bodies = 0;
  if (at == std::string::npos || std::sscanf(err.c_str() + at + head.size(), "%*s %u bodies", &bodies) != 1)
    return -1;
  return int(bodies);
}

// The z of the played character's facing at `boundary` (its probe line's "face (x z)").
float RideFacingZ(const std::string& err, int boundary) {
  const std::string head = "[probe] @" + std::to_string(boundary) + " pos ";
  const size_t at = err.find(head);
  const size_t face = at == std::string::npos ? at : err.find(" face (", at);
  float x = 0, z = 0;
  if (face == std::string::npos || std::sscanf(err.c_str() + face, " face (%f %f)", &x, &z) != 2) {
    ADD_FAILURE() << "no probe line at " << boundary;
  }
  return z;
}

}  // namespace

// Before the mount the world holds the crate's body alone and the board lies at its start. The
// mount message's starter names the player as its receiver 1, the rider of the hoverboard command:
// from the next boundary the world holds the ride's body (the rider's, mass 5), which the
// thrusters lift to the hover height (3.5 over the floor) and the held stick drives forward at the
// Part's thrust (0.7 of full lean times 32 a unit of mass, less the drag); the board's instance
// takes the body's pose each frame (the pose the ride's step saw, one physics step behind the
// body's trace) and the rider stands on it, 0.76 down its up axis and 0.15 back along its forward
// axis. The step-off message ends the ride: the body leaves the world, the board stays where it
// was, and the rider, put down upright facing against the board's forward axis, falls to the
// floor and stands there.
TEST_F(TitleRoad, TheHeroMountsTheHoverboardRidesItAndStepsOff) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kRidePlan;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceRide(&disc);
  const Road road = Run(disc, kRideStopAt, "QR_TRACE_BODIES_ALL=1 QR_TRACE_INSTANCES=board " + RideMessages(),
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 1 --trace-bodies 1");
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;
  EXPECT_TRUE(Has(road.err, "[qr.test] b 1000: message board 7")) << road.err;
  EXPECT_TRUE(Has(road.err, "[qr.test] b 1100: message board 8")) << road.err;

  const std::map<int, RideBodySample> bodies = RideBodies(road.err);
  const std::map<int, RideBoardSample> boards = BoardSamples(road.err);
  const std::vector<PlayerSample> riders = PlayerSamples(road.err);
  std::map<int, PlayerSample> rider;
  for (const PlayerSample& s : riders) rider[s.boundary] = s;
  ASSERT_FALSE(bodies.empty()) << "no ride body:\n" << road.err;
  EXPECT_EQ(bodies.begin()->first, kRideMountAt + 2);  // the message read, its behaviour run
  EXPECT_EQ(bodies.rbegin()->first, kRideStepOffAt + 1);
  EXPECT_EQ(RideBodiesAt(road.err, kRideMountAt + 1), 1);
  EXPECT_EQ(RideBodiesAt(road.err, kRideMountAt + 2), 2);
  EXPECT_EQ(RideBodiesAt(road.err, kRideStepOffAt + 2), 1);
  ASSERT_TRUE(boards.count(kRideMountAt)) << road.err;
  EXPECT_NEAR(boards.at(kRideMountAt).pos.x, kTitleBoardStart[0], 1e-4);
  EXPECT_NEAR(boards.at(kRideMountAt).pos.z, kTitleBoardStart[2], 1e-4);

  for (const auto& [b, body] : bodies) {
    EXPECT_FLOAT_EQ(body.mass, 5.0f) << "@" << b;
    EXPECT_NEAR(body.pos.x, 0.0f, 1e-3) << "@" << b;  // the stick straight forward
    if (b >= kRideHeldFrom && b <= kRideStepOffAt) {
      EXPECT_GT(body.pos.y, 3.0f) << "@" << b;  // hovering at about 3.5
      EXPECT_LT(body.pos.y, 4.0f) << "@" << b;
    }
    // The board where the ride's step saw the body, the rider on it.
    if (!bodies.count(b - 1) || !boards.count(b) || !rider.count(b)) continue;
    const RideBoardSample& board = boards.at(b);
    const RideVec& seen = bodies.at(b - 1).pos;
    EXPECT_NEAR(board.pos.y, seen.y, 2e-3) << "@" << b;
    EXPECT_NEAR(board.pos.z, seen.z, 2e-3) << "@" << b;
    const RideVec forward{0.0f, -board.up.z, board.up.y};  // the board turns about x alone
    const PlayerSample& r = rider.at(b);
    EXPECT_NEAR(r.pos[1], board.pos.y - 0.76f * board.up.y - 0.15f * forward.y, 2e-3) << "@" << b;
    EXPECT_NEAR(r.pos[2], board.pos.z - 0.76f * board.up.z - 0.15f * forward.z, 2e-3) << "@" << b;
  }
  // The held stick's push: 0.7 x 32 = 22.4 a second less the drag, about 21 units a second
  // squared over the first 20 boundaries held.
  ASSERT_TRUE(bodies.count(kRideHeldFrom + 2) && bodies.count(kRideHeldFrom + 22));
  const float speed_up = (bodies.at(kRideHeldFrom + 22).vel.z - bodies.at(kRideHeldFrom + 2).vel.z) * 3.0f;
  EXPECT_GT(speed_up, 19.0f);
  EXPECT_LT(speed_up, 22.4f);
  // Let go, the board glides on, slowed by the drag alone.
  ASSERT_TRUE(bodies.count(kRideHeldTo + 2) && bodies.count(kRideHeldTo + 20));
  EXPECT_LT(bodies.at(kRideHeldTo + 20).vel.z, bodies.at(kRideHeldTo + 2).vel.z);
  EXPECT_GT(bodies.at(kRideHeldTo + 20).vel.z, bodies.at(kRideHeldTo + 2).vel.z - 2.0f);

  // Stepped off: the board stays, the rider faces back and lands on the floor.
  ASSERT_TRUE(boards.count(kRideStopAt - 1) && boards.count(kRideStepOffAt + 2) && rider.count(kRideStopAt - 1));
  EXPECT_FLOAT_EQ(boards.at(kRideStopAt - 1).pos.z, boards.at(kRideStepOffAt + 2).pos.z);
  const PlayerSample& down = rider.at(kRideStopAt - 1);
  EXPECT_EQ(down.standing, 1u);
  EXPECT_NEAR(down.pos[1], 0.0f, 0.05f);
  EXPECT_GT(down.pos[2], 26.0f);
  EXPECT_LT(RideFacingZ(road.err, kRideStopAt - 1), -0.9f);
}

// The damaged ride: the mount script's command an id that builds nothing. The script reader says
// so and ends the command list: the mount message runs an empty state, no ride is made and the
// world keeps the crate's body alone; the run goes on in Playing, no trap.
TEST_F(TitleRoad, ADamagedRideNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kRidePlan;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::RideFields fields;
  fields.mount_command = 6;
  qr::fixtures::PlaceRide(&disc, fields);
  const Road road = Run(disc, kRideMountAt + 6, "QR_TRACE_BODIES_ALL=1 " + RideMessages(),
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 1");
  ExpectRanOn(road, "Playing",
              "[quillrun] script 0x0051: command id 6 builds nothing; the rest of the list is not read");
  EXPECT_TRUE(Has(road.err, "[qr.test] b 1000: message board 7")) << road.err;
  EXPECT_TRUE(RideBodies(road.err).empty()) << road.err;
  EXPECT_EQ(RideBodiesAt(road.err, kRideMountAt + 4), 1);
}

}  // namespace title_road
