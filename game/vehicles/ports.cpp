#include "game/vehicles/ports.h"

// Every named port is a function of the module.
#define QR_NAMED_PORT_EXISTS(name) static_assert(sizeof(&name) == 4);
QR_VEHICLES_NAMED_PORTS(QR_NAMED_PORT_EXISTS)
#undef QR_NAMED_PORT_EXISTS
