// The maths ports with a name whose retail address is known are in the module's retail function
// list under it.
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/testkit/qtest.h"

QT_TEST(Ports, NamedMathsPortsAreRegisteredAtTheirRetailAddresses) {
  struct Named {
    u32 address;
    u32 index;
  };
  const Named named[] = {
      {0x0011BFA0u, qt::PortIndex(&RSQRT_n32)},        {0x00186550u, qt::PortIndex(&PlaneFromTriangle)},
      {0x00187090u, qt::PortIndex(&GetRotationVec_)},  {0x0018D570u, qt::PortIndex(&MultiplyMatByMat)},
      {0x0018EC48u, qt::PortIndex(&TransformVector_)}, {0x0018EC80u, qt::PortIndex(&MultiplyMatrixByVector)},
      {0x0018ED00u, qt::PortIndex(&InitIdentityMatrix)}, {0x0018ED30u, qt::PortIndex(&MultiplyMatrices)},
      {0x0018EDB0u, qt::PortIndex(&Rotate_)},
  };
  for (const Named& n : named) QT_EXPECT_EQ(qt::RetailPortIndex(n.address), n.index);
}
