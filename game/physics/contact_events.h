// The object node's contact events (its class-table slots 29 to 31 and the world passes' water
// touch): landing, hard-contact and scrape sounds and particles scaled by speed, the agents'
// hearing of landings, the camera shake, the water state and reactions, and surface messages to the
// node's linked record; the surfaces' one-shot impact sounds and marks and the rides' surface
// sounds. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionSurface;
struct CollisionTriangle;
struct InstanceContext;
struct InstanceNodeType0;

// Contact kinds of the surface sound and particle tables.
inline constexpr u32 kLandingContact = 0;
inline constexpr u32 kHardContact = 4;
inline constexpr u32 kScrapeContact = 5;

// A landing of velocity change dv at world point q: true when the landing effect was called
// (|dv|^2 above 10 on a surface with a landing sound); agents hear a landing above 10 on any
// surface.
s32 OnRigidBodyLanded(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q,
                      const Vector4* dv);
// A hard contact (|v|^2 above 15) and a scrape (above 0.2): true when the contact sound was called.
s32 OnRigidBodyLandedHard(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q,
                          const Vector4* v);
s32 OnRigidBodyScraped(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q,
                       const Vector4* v);
// The landing effect, at most every 0.5 s a node: sound, camera shake, a strong hit to the linked
// record, particles. `excess` is the squared speed above the event's threshold.
void PlaySurfaceContact_n32(InstanceNodeType0* node, CollisionSurface* s, u32 kind,
                            const Vector4* q, const Vector4* v, f32 excess);
// The node's continuous contact sound, started once and then only retuned, and particles.
void PlaySurfaceContactHard_n32(InstanceNodeType0* node, CollisionSurface* s, u32 kind,
                                const Vector4* q, const Vector4* v, f32 excess);
// A touch of a water triangle at point p: the water point, state 12 and the reaction; a water
// message to the linked record when the node's object rigid body asks for one. A triangle whose
// surface is not water changes nothing (0).
s32 OnRigidBodyTouchedWater(InstanceNodeType0* node, const CollisionTriangle* t, const Vector4* p);
// Slot 9 of the receiver's second class table (its +64, the context's Damage) with the surface's
// message; always 0 (the Damage answers nothing), and nothing called for no surface.
s32 SendSurfaceContactMessage(void* receiver, CollisionSurface* s);

// The surface's one-shot impact sound for the node at q: the voice, 0 when the sound is not loaded,
// 0xFFFF when the surface has none.
s32 PlaySurfaceImpactSound(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q);
// Six decals scattered within 0.4 of q and, when the surface has a particle, six bursts on a circle
// of 0.9 around it, 0.2 below.
void SpawnSurfaceImpactParticles(InstanceContext* instance, CollisionSurface* s, const Vector4* q);
// The ride's surface under it (the node told of a change) and its rolling or sliding sound,
// started once and retuned to the speed of `v` at every call.
void SetCharacterSurface(void* ride, CollisionSurface* s, const Vector4* v);
