// Stand-ins of the control-packet steps until the packet executor and its motion step are built
// (game/platform/pending.h): a packet is made current but never moves, so it never finishes by its
// motion; a winning body still ends it.
#include "game/platform/pending.h"

#include "game/agents/trajectory.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"

QR_PENDING_STAND_IN(StepControlPacketMotion);
void StepControlPacketMotion(BehaviourRunner*, TimeClock*) {
  QR_NOT_BUILT_YET(StepControlPacketMotion);
}

QR_PENDING_STAND_IN(StopControlPacket);
s32 StopControlPacket(BehaviourRunner* runner) {
  QR_NOT_BUILT_YET(StopControlPacket);
  runner->previous = runner->packet;
  runner->packet = nullptr;
  runner->flags &= ~kRunnerMotionRunning;
  return 0;
}

QR_PENDING_STAND_IN(ApplyTrajectoryPose);
void ApplyTrajectoryPose(Trajectory*, InstanceNodeType0*) { QR_NOT_BUILT_YET(ApplyTrajectoryPose); }

QR_PENDING_STAND_IN(ExecuteControlPacket);
s32 ExecuteControlPacket(BehaviourRunner*, TimeClock*) {
  QR_NOT_BUILT_YET(ExecuteControlPacket);
  return 0;
}
