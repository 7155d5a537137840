// The launch of an agent's dynamic body: the velocity handed over and the spin about the place's
// first row by the second rate, else about its second row by the first, else none; and the stop of
// the agent's movement.
#include "game/agents/agent_body.h"
#include "game/agents/steering.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

RigidBody* GiveBody(Agent* agent) {
  auto* record = qt::NewRecord<ObjectRigidBody>();
  auto* body = qt::NewRecord<RigidBody>();
  body->mass = 1.0f;
  body->inverse_mass = 1.0f;
  body->orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->inertia = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
  body->inverse_inertia = body->inertia;
  body->inverse_inertia_base = body->inertia;
  body->angular_velocity = Vector4{7.0f, 7.0f, 7.0f, 0.0f};
  record->dynamic_body = GuestAddress(body);
  agent->rigid_body = record;
  return body;
}

}  // namespace

QT_TEST(AgentLaunch, VelocityAndSpin) {
  struct Case {
    const char* label;
    f32 first, second;  // the spin rates
    Vector4 spin;       // the angular velocity afterwards
  };
  const Case cases[] = {
      {"the second rate wins", 3.0f, 2.0f, {2.0f, 0.0f, 0.0f, 0.0f}},
      {"the first alone", 3.0f, 0.0f, {0.0f, 3.0f, 0.0f, 0.0f}},
      {"no rate keeps the spin", 0.0f, 0.0f, {7.0f, 7.0f, 7.0f, 0.0f}},
  };
  const Vector4 v{1.0f, 4.0f, -2.0f, 1.0f};
  for (const Case& c : cases) {
    Agent* agent = qt::NewTestAgent();
    qt::NewAgentContext(nullptr, agent);
    RigidBody* body = GiveBody(agent);
    LaunchBody(agent, &v, c.first, c.second);
    const Vector4 w = body->angular_velocity;
    if (body->velocity.x != v.x || body->velocity.y != v.y || body->velocity.z != v.z) QT_FAIL(c.label);
    if (w.x != c.spin.x || w.y != c.spin.y || w.z != c.spin.z) QT_FAIL(c.label);
  }
  // Without a dynamic body nothing happens.
  Agent* agent = qt::NewTestAgent();
  qt::NewAgentContext(nullptr, agent);
  agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
  LaunchBody(agent, &v, 1.0f, 1.0f);
  QT_EXPECT_EQ(agent->rigid_body->dynamic_body, 0u);
}

QT_TEST(AgentLaunch, StopMoving) {
  Agent* agent = qt::NewTestAgent();
  qt::NewAgentContext(nullptr, agent);
  RigidBody* body = GiveBody(agent);
  agent->mover->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  StopNodeMovement(agent);
  QT_EXPECT_EQ(agent->mover->velocity.x, 0.0f);
  QT_EXPECT_EQ(agent->mover->velocity.y, 0.0f);
  QT_EXPECT_EQ(body->angular_velocity.x, 0.0f);  // re-based, no turn left
}
