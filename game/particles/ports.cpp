#include "game/particles/ports.h"

#include "game/platform/ports.h"

// Every named port is a function of the module.
#define QR_PARTICLE_PORT_EXISTS(name) static_assert(sizeof(&name) == 4);
QR_PARTICLE_NAMED_PORTS(QR_PARTICLE_PORT_EXISTS)
#undef QR_PARTICLE_PORT_EXISTS

QR_RETAIL_PORT(0x001BA240, KillParticles);
QR_RETAIL_PORT(0x001BA1D0, ResetParticleEmitters);
QR_RETAIL_PORT(0x001AE810, ClearDecals);
