// Recording fakes of the agents' head-tracker life (built with the agents): freeing and making a
// tracker.
#include "game/agents/head_tracking.h"
#include "game/agents/instance_node.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

// Freeing (the word cleared), recorded.
void FreeHeadTracker(InstanceNodeType0* agent) {
  qt::NeighbourCall("FreeHeadTracker", 0, agent);
  agent->hearing = nullptr;
}

// A new tracker, recorded: the old one freed through FreeHeadTracker (recorded), then a zeroed
// 224-byte controller holding `settings`.
void CreateHeadTracking(InstanceNodeType0* node, const HeadTrackingSettings* settings, TimeClock* clock) {
  qt::NeighbourCall("CreateHeadTracking", 0, node, settings, clock);
  if (node->hearing != nullptr) FreeHeadTracker(node);
  auto* controller = static_cast<HeadTrackingController*>(MemoryAllocate(224));
  memset(controller, 0, 224);
  controller->settings = settings;
  node->hearing = controller;
}
