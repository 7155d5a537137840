// The touch queries a full character frame runs after its movement: a box before a follower swung
// by its leader, the hit boxes of the pushing and swinging modes, the spheres of scenery touches
// and pick-ups, and the particle spheres that hurt. Each gathers from the character's chunk and
// tells the character of every instance found through its touch operation (class operation 19)
// with the touch vector (0, 0, 0, 1). Result arrays live on the stack. Game fiber only.
#pragma once

#include "game/character/resets_falls.h"  // CharacterHitboxSet
#include "game/platform/module.h"

struct BoxHullCache;
struct CoopLink;
struct PlacementQuery;
struct PlayableCharacterContext;
struct TimeClock;

// Room of the queries' result arrays.
inline constexpr u32 kHullTouchRoom = 180;
inline constexpr u32 kSphereTouchRoom = 45;

// The swing touch of a follower (pose flag 0x400000) in the middle of its leader's swing: the box
// (-0.4, -0.65, -0.4)..(0.4, 0, 0.8) placed by the character's first model joint.
void FUN_00130af0(PlayableCharacterContext* character);
// Whether the link's swing is in its middle: the link swinging (state 2) and the swing time of the
// leader's link (this one when it names a follower, else the leader's) strictly between 0.2 and
// 0.99. Also known as `CharacterLink::InSwing`.
bool FUN_0015fb70(const CoopLink* link);
// The hit-box touch of motion modes 6, 10 and 13: a leader's larger hit box; nothing for a
// follower; else the standing hit box and the collision profile's standing hull together.
void FUN_00130cb0(PlayableCharacterContext* character);
// The scenery sphere of radius 1.0 around the world box's middle (not in motion modes 6 and 10),
// then, for the current player character only, the pick-ups within 1.5 of it.
void FUN_00130e58(PlayableCharacterContext* character, TimeClock* clock);
// Whether the character is the one the player plays (the counted reference at guest 0x30A928 names
// its instance; no reference and no instance count too). Also known as `CharacterAgent::IsPlayer`.
bool FUN_0013f488(PlayableCharacterContext* character);
// A particle sphere touching the character (its ride's sphere while riding, else 0.9 around the
// player position raised by 1.0) hurts it: damage kind 8 at its position.
void FUN_00131040(PlayableCharacterContext* character);
// Tells the character of every result of the filled query, in order.
void FUN_001413e0(PlayableCharacterContext* character, const PlacementQuery* query);
// The pick-up loop over a filled query: a pick-up (main node of kind 17) is drawn to the character;
// any other main node is sent event 1.
void FUN_0013f4b0(PlayableCharacterContext* character, const PlacementQuery* query,
                  TimeClock* clock);
