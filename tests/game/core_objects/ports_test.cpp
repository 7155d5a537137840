// The clock and place ports with a name whose retail address is known are in the module's retail
// function list under it.
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/testkit/qtest.h"

QT_TEST(Ports, NamedClockAndPlacePortsAreRegisteredAtTheirRetailAddresses) {
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00191FC8u), qt::PortIndex(&AdvanceClocks));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x0018B738u), qt::PortIndex(&RotateAndTranslate));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x0019AD48u), qt::PortIndex(&Rotate));
}
