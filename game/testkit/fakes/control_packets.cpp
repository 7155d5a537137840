// Recording fakes of the control-packet steps (built with the packet executor), each acting as its
// contract says on the runner's words:
//   "StepControlPacketMotion" (runner, clock)  answer 1: the motion finished (packet to previous,
//                                              kRunnerMotionFinished); 0 by default
//   "StopControlPacket" (runner)               the packet to previous, motion cleared; answers 1
//   "ApplyTrajectoryPose" (trajectory, agent)
//   "ExecuteControlPacket" (runner, clock)     the packet moves (kRunnerMotionRunning) from the
//                                              clock's time; answers 0
#include "game/core/clock.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/testkit/qtest.h"

void StepControlPacketMotion(BehaviourRunner* runner, TimeClock* clock) {
  if (qt::NeighbourCall("StepControlPacketMotion", 0, runner, clock) == 0) return;
  runner->previous = runner->packet;
  runner->packet = nullptr;
  runner->flags =
      (runner->flags & ~(kRunnerMotionRunning | kRunnerMotionFinished)) | kRunnerMotionFinished;
}

s32 StopControlPacket(BehaviourRunner* runner) {
  runner->previous = runner->packet;
  runner->packet = nullptr;
  runner->flags &= ~kRunnerMotionRunning;
  return static_cast<s32>(qt::NeighbourCall("StopControlPacket", 1, runner));
}

void ApplyTrajectoryPose(Trajectory* trajectory, InstanceNodeType0* agent) {
  qt::NeighbourCall("ApplyTrajectoryPose", 0, trajectory, agent);
}

s32 ExecuteControlPacket(BehaviourRunner* runner, TimeClock* clock) {
  runner->flags |= kRunnerMotionRunning;
  runner->packet_start = clock->time;
  return static_cast<s32>(qt::NeighbourCall("ExecuteControlPacket", 0, runner, clock));
}
