// The retail addresses the physics' ports are registered at: start-up, the frame, the class tables
// and the other subsystems' callers reach them there, whatever name they know them by.
#include "game/physics/body_table.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_list.h"
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/physics/volume_planes.h"
#include "game/physics/spring_rig.h"
#include "game/testkit/qtest.h"

QT_TEST(PhysicsRetailAddresses, EachReachesItsPort) {
  const struct {
    const char* name;
    u32 address;
    u32 port;
  } ports[] = {
      {"world constructor", 0x00292E00u, qt::PortIndex(&FUN_00292e00)},
      {"world step", 0x002909C8u, qt::PortIndex(&FUN_002909c8)},
      {"body adder", 0x00290880u, qt::PortIndex(&FUN_00290880)},
      {"body removal", 0x00292E90u, qt::PortIndex(&FUN_00292e90)},
      {"DynamicBody destructor", 0x00292300u, qt::PortIndex(&FUN_00292300)},
      {"place at a matrix", 0x00291CB8u, qt::PortIndex(&FUN_00291cb8)},
      {"damping", 0x00291EA8u, qt::PortIndex(&FUN_00291ea8_n32)},
      {"spring", 0x0028A9F0u, qt::PortIndex(&FUN_0028a9f0_n32)},
      {"set velocity", 0x00291E28u, qt::PortIndex(&FUN_00291e28)},
      {"impulse", 0x0028A518u, qt::PortIndex(&FUN_0028a518)},
      {"rig constructor", 0x00190A18u, qt::PortIndex(&FUN_00190a18)},
      {"rig update", 0x00190738u, qt::PortIndex(&FUN_00190738)},
      {"spring step", 0x001900C8u, qt::PortIndex(&FUN_001900c8)},
      {"chain destructor", 0x00191B90u, qt::PortIndex(&FUN_00191b90)},
      {"list destructor", 0x0018F7D8u, qt::PortIndex(&FUN_0018f7d8)},
      {"contact pass start", 0x00288818u, qt::PortIndex(&BeginContacts)},
      {"triangle volume appender", 0x00284DA8u, qt::PortIndex(&FUN_00284da8)},
      {"triangle gathering", 0x00284978u, qt::PortIndex(&FUN_00284978)},
      {"instance gathering", 0x00284F40u, qt::PortIndex(&FUN_00284f40)},
      {"point inside planes", 0x00288200u, qt::PortIndex(&FUN_00288200_n32)},
      {"push out of planes", 0x002881E0u, qt::PortIndex(&FUN_002881e0)},
      {"contact list constructor", 0x00292F28u, qt::PortIndex(&FUN_00292f28)},
      {"contact list release", 0x00292F70u, qt::PortIndex(&FUN_00292f70)},
      {"groups range", 0x0029359Cu, qt::PortIndex(&GroupsRange)},
      {"ground under a hull", 0x002816F8u, qt::PortIndex(&FUN_002816f8_n32)},
  };
  for (const auto& p : ports) {
    if (qt::RetailPortIndex(p.address) != p.port) QT_FAIL(p.name);
  }
}
