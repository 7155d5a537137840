// The tiny operations of the instance node prototype's, the object node base's and the object
// node's class tables: each takes the node (and at most one argument) and answers a constant, or
// does nothing; the retail class tables fix which slot holds which.
#include "game/instances/instance_node.h"
#include "game/platform/ports.h"

namespace {

void Nothing(void*, u32) {}
u32 Zero(void*, u32) { return 0; }
u32 One(void*, u32) { return 1; }
u32 Byte255(void*, u32) { return 255; }
// The object node base's kind: 1, the kind of an object node in the node tables.
u32 ObjectNodeBase_Kind(void*, u32) { return 1; }
u32 ObjectNodeKindMark(void*, u32) { return 6157; }  // 0x180D
// 1 while the node holds no attached sound's voice.
u32 NoAttachedSound(InstanceNodeType0* node, u32) { return node->sound_voice == 255 ? 1u : 0u; }

}  // namespace

QR_RETAIL_PORT(0x0023C7A0, ObjectNodeKindMark);
QR_RETAIL_PORT(0x0023C7A8, ObjectNodeBase_Kind);
QR_RETAIL_PORT(0x0023C7B0, Nothing);
QR_RETAIL_PORT(0x002549B0, Nothing);  // a body callback that does nothing
QR_RETAIL_PORT(0x0023C7D0, Nothing);
QR_RETAIL_PORT(0x0023C7D8, Nothing);
QR_RETAIL_PORT(0x0023C7E0, Nothing);
QR_RETAIL_PORT(0x0023C7E8, Nothing);
QR_RETAIL_PORT(0x0023C7F8, Nothing);
QR_RETAIL_PORT(0x0023C808, Nothing);
QR_RETAIL_PORT(0x0023C810, Nothing);
QR_RETAIL_PORT(0x0023C838, Nothing);
QR_RETAIL_PORT(0x0023C840, Nothing);
QR_RETAIL_PORT(0x0023C848, Nothing);
QR_RETAIL_PORT(0x0023C850, Nothing);
QR_RETAIL_PORT(0x0023DDD0, Nothing);
QR_RETAIL_PORT(0x0023E118, Nothing);
QR_RETAIL_PORT(0x0023C7B8, Zero);
QR_RETAIL_PORT(0x0023C7C0, Zero);
QR_RETAIL_PORT(0x0023C7C8, Zero);
QR_RETAIL_PORT(0x0023C820, Zero);
QR_RETAIL_PORT(0x0023C828, Zero);
QR_RETAIL_PORT(0x0023C830, Zero);
QR_RETAIL_PORT(0x0023C8E8, Zero);
QR_RETAIL_PORT(0x0023C8F0, Zero);
QR_RETAIL_PORT(0x0023C8F8, Zero);
QR_RETAIL_PORT(0x0023C900, Zero);
QR_RETAIL_PORT(0x0023C908, Zero);
QR_RETAIL_PORT(0x0023C930, Zero);
QR_RETAIL_PORT(0x0023C7F0, Byte255);
QR_RETAIL_PORT(0x0023C800, Byte255);
QR_RETAIL_PORT(0x0023C818, One);
QR_RETAIL_PORT(0x0023C940, One);
QR_RETAIL_PORT(0x0023C948, One);
QR_RETAIL_PORT(0x0023C950, One);
QR_RETAIL_PORT(0x0023C998, NoAttachedSound);
