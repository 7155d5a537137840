// What a playable character's step leaves behind: the ground it stands on (a static triangle, a
// hull, or a moving hull that carries it on the next step), the surface under it and the surfaces
// told of the contact, the instances it touched, water, squeezes that may crush it, the type-3
// character's wall grab, and the bounce of a kept velocity. The stepper calls these after resolving
// a move against the global contact set; the set's volume indices come from the resolvers and are
// checked against the lists' room. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionSurface;
struct ContactSet;
struct PlayableCharacterContext;
struct WalkController;

// Ground kinds in bits 0xF00 of the character's state word (+112).
inline constexpr u32 kGroundKindMask = 0xF00;
inline constexpr u32 kGroundTriangle = 0x100;
inline constexpr u32 kGroundHull = 0x200;
inline constexpr u32 kGroundMovingHull = 0x300;

// Records the ground from the final resolve of a step: `contact` is the solid-list volume under the
// character (-1 none), `point` the resolved reference point, `move` the frame's move (a move
// pointing up leaves the character ungrounded), `normal` the ground normal. A moving hull whose
// matrix is scaled is kept as a plain hull. A hull volume without an instance is a hull with no
// reference.
void FUN_00138700(PlayableCharacterContext* agent, s32 contact, const Vector4* point,
                  const Vector4* move, const Vector4* normal, ContactSet* set);
// The carry of a moving hull since the last ground record: true with the displacement of the
// reference point in `carry` (w 1) and the hull's yaw change in radians in `yaw` (also kept at
// +768). False, outputs untouched, off a moving hull (+768 then 0), when the hull's stamp changed
// or the hull is gone.
s32 FUN_00135730(PlayableCharacterContext* agent, Vector4* carry, f32* yaw);
// The surface under the character: the stored triangle's, the stood-on hull's (the default record
// after a stamp change), the default record when grounded on nothing recorded, else 0. A hull
// ground whose instance is gone is forgotten (kind 0) and gives 0.
CollisionSurface* FUN_00135650(PlayableCharacterContext* agent);
// Contact messages to the ground surface and to the surface of every touched or pushed volume
// that wants them.
void FUN_00135a68(PlayableCharacterContext* agent, ContactSet* set);
// The character's touch operation (19) for every instance volume touched, with the side: (0, 1, 0)
// above, (0, -1, 0) below, else the origin once per touch flag.
void FUN_001358d0(PlayableCharacterContext* agent, ContactSet* set);
// The water volumes holding the reference point: water triangles start the water reaction and
// their surface's message; water hulls are touches. Out of water the object node's water state
// becomes -1.
void FUN_00135bc8(PlayableCharacterContext* agent, ContactSet* set);
// A character in the air facing a grab-surface wall with no ground within 2 below it takes the
// wall-cling ride (type 7) against the wall.
void FUN_00135d90(PlayableCharacterContext* agent, ContactSet* set);
// Tells every pushing or overlapping object that takes squeeze events that it squeezes the
// character (event 8); true when none did.
s32 FUN_001363e8(PlayableCharacterContext* agent, ContactSet* set);
// The co-op leader's squeeze of its carried partner: a push of more than 0.2 (up to 0.4 only when
// the leader's reference point is within reach of `point`) that no object takes counts toward the
// partner's crush.
void FUN_001365e8_n32(PlayableCharacterContext* agent, ContactSet* set, const Vector4* point,
                      f32 push_length);
// Adds a squeeze (2 in the co-op modes, else 4); from 8 on the character takes a crushing hit of
// 100 unless it is immune (bit 0x400 of its body's +16).
void FUN_00136740(PlayableCharacterContext* agent);
// The velocity kept at the walk controller's +64 bounced off the unit normal with restitution `e`.
void FUN_001604b8_n32(WalkController* record, const Vector4* normal, f32 e);
