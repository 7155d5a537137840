// The retail addresses the physics' ports are registered at: start-up, the frame, the class tables
// and the other subsystems' callers reach them there, whatever name they know them by.
#include "game/agents/agent_body.h"
#include "game/agents/object_movement.h"
#include "game/physics/body_pairs.h"
#include "game/physics/collider_pass.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_events.h"
#include "game/physics/contact_response.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_list.h"
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/physics/physics_world.h"
#include "game/physics/volume_planes.h"
#include "game/physics/spring_rig.h"
#include "game/testkit/qtest.h"

// Checks registration alone: no port is called, so the test builds no world, body or heap state
// first. The same port is looked up two ways, once from its function pointer while the table is
// built and once from its retail address in the loop, and the two indices must agree. A port that
// works perfectly in its own tests still fails here if it is registered at another address.
QT_TEST(PhysicsRetailAddresses, EachReachesItsPort) {
  // Rows stand on their own and their order carries no meaning, so a new port needs just a row
  // here and the header that declares it. Naming a function that no longer exists stops the build
  // instead of failing at run time.
  const struct {
    // Used just as the failure label. It tells the port's role in words, which helps where the
    // function's own name is nothing but an address.
    const char* name;
    // Where a port is named FUN_ plus hex digits, those digits repeat this address, as with
    // FUN_00290880 at 0x00290880; a suffix such as _n32 is not part of it. For a port with a
    // descriptive name, such as StepPhysicsWorld, the row itself is what ties name to address.
    // Addresses are not all multiples of 8: the groups range is at 0x0029359C.
    u32 address;
    // An index rather than a pointer, since the ports have differing signatures and could not
    // share one pointer-typed column.
    u32 port;
  } ports[] = {
      {"world constructor", 0x00292E00u, qt::PortIndex(&ConstructPhysicsWorld)},
      {"world step", 0x002909C8u, qt::PortIndex(&StepPhysicsWorld)},
      {"statics entry", 0x00293320u, qt::PortIndex(&FUN_00293320)},
      {"body adder", 0x00290880u, qt::PortIndex(&FUN_00290880)},
      {"body removal", 0x00292E90u, qt::PortIndex(&RemoveBodyFromTable)},
      {"DynamicBody destructor", 0x00292300u, qt::PortIndex(&FUN_00292300)},
      {"body contact list", 0x002922A0u, qt::PortIndex(&DynamicBodyCache)},
      {"body contact mask", 0x00292468u, qt::PortIndex(&DynamicBodySetCacheMask)},
      {"place at a matrix", 0x00291CB8u, qt::PortIndex(&PlaceBodyAtMatrix)},
      {"damping", 0x00291EA8u, qt::PortIndex(&DampBody)},
      {"spring", 0x0028A9F0u, qt::PortIndex(&ApplySpringForce)},
      {"set velocity", 0x00291E28u, qt::PortIndex(&SetLinearVelocity)},
      {"impulse", 0x0028A518u, qt::PortIndex(&FUN_0028a518)},
      {"rig constructor", 0x00190A18u, qt::PortIndex(&FUN_00190a18)},
      {"rig update", 0x00190738u, qt::PortIndex(&FollowSpringOwner)},
      {"spring step", 0x001900C8u, qt::PortIndex(&StepSpringBody)},
      {"chain destructor", 0x00191B90u, qt::PortIndex(&FUN_00191b90)},
      {"list destructor", 0x0018F7D8u, qt::PortIndex(&FUN_0018f7d8)},
      {"contact pass start", 0x00288818u, qt::PortIndex(&BeginContacts)},
      {"triangle volume appender", 0x00284DA8u, qt::PortIndex(&AddTriangleContact)},
      {"triangle gathering", 0x00284978u, qt::PortIndex(&GatherTriangleContacts)},
      {"instance gathering", 0x00284F40u, qt::PortIndex(&GatherInstanceContacts)},
      {"point inside planes", 0x00288200u, qt::PortIndex(&PointInsidePlanes)},
      {"push out of planes", 0x002881E0u, qt::PortIndex(&PushOutOfSpaceAgain)},
      {"contact list constructor", 0x00292F28u, qt::PortIndex(&ConstructCollisionCache)},
      {"contact list release", 0x00292F70u, qt::PortIndex(&FUN_00292f70)},
      {"groups range", 0x0029359Cu, qt::PortIndex(&GroupsRange)},
      {"ground under a hull", 0x002816F8u, qt::PortIndex(&FUN_002816f8_n32)},
      {"sized body world pass", 0x0028E140u, qt::PortIndex(&FUN_0028e140)},
      {"static world response", 0x0028C040u, qt::PortIndex(&FUN_0028c040)},
      {"limited push", 0x0028DB88u, qt::PortIndex(&FUN_0028db88)},
      {"carry or put back", 0x0028DEF0u, qt::PortIndex(&FUN_0028def0)},
      {"centre offset", 0x0028BF48u, qt::PortIndex(&FUN_0028bf48)},
      {"landing event", 0x0023DA70u, qt::PortIndex(&OnRigidBodyLanded)},
      {"hard contact event", 0x0023DB68u, qt::PortIndex(&OnRigidBodyLandedHard)},
      {"scrape event", 0x0023DBE8u, qt::PortIndex(&OnRigidBodyScraped)},
      {"impact sound", 0x00225058u, qt::PortIndex(&PlaySurfaceImpactSound)},
      {"contact mode", 0x00246C10u, qt::PortIndex(&SetBodyMode)},
      {"motion mode", 0x00246F70u, qt::PortIndex(&SetColliderMode)},
      {"frame end", 0x00254A10u, qt::PortIndex(&FUN_00254a10)},
      {"sized query", 0x002924C0u, qt::PortIndex(&FUN_002924c0)},
      {"hull query", 0x002924C8u, qt::PortIndex(&FUN_002924c8)},
      {"hull body world pass", 0x0028F728u, qt::PortIndex(&FUN_0028f728)},
      {"contact block reservation", 0x00290C58u, qt::PortIndex(&FUN_00290c58)},
      {"ellipsoid pair products", 0x00292500u, qt::PortIndex(&FUN_00292500)},
      {"sized pair operation", 0x00292AE0u, qt::PortIndex(&FUN_00292ae0)},
      {"hull pair operation", 0x00292D40u, qt::PortIndex(&FUN_00292d40)},
      {"sized instance pass", 0x0028EFD8u, qt::PortIndex(&FUN_0028efd8)},
      {"hull instance pass", 0x0028FC50u, qt::PortIndex(&FUN_0028fc50)},
      {"hull buoyancy", 0x0028FB00u, qt::PortIndex(&FUN_0028fb00_n32)},
      {"hull body hulls", 0x0028F590u, qt::PortIndex(&FUN_0028f590)},
      {"hull centre change", 0x00292D08u, qt::PortIndex(&FUN_00292d08)},
      {"chunk collider pass", 0x002433E8u, qt::PortIndex(&CollideChunkRigidBodies)},
      {"object movement step", 0x00230E58u, qt::PortIndex(&FUN_00230e58)},
      {"collision set-up release", 0x0023E668u, qt::PortIndex(&ClearCollisionBody)},
      {"object destruction", 0x00254030u, qt::PortIndex(&FUN_00254030)},
      {"object gravity scale", 0x002541E0u, qt::PortIndex(&SetBodyGravityScale)},
      {"collider motion reverted", 0x002546A0u, qt::PortIndex(&ClearColliderMotionBits)},
  };
  for (const auto& p : ports) {
    // For "world step", the index found at 0x002909C8 must be the one StepPhysicsWorld has. Were
    // another port registered there, the indices would differ and the failure would read "world
    // step", naming the row at fault.
    if (qt::RetailPortIndex(p.address) != p.port) QT_FAIL(p.name);
  }
}
