// The animation and OGI model records a resource set's animation and OGI tables hold, as the
// resource code makes, reads and destroys them (animation_data.h and ogi.h give the records). Game
// fiber only.
#pragma once

#include "game/platform/module.h"

struct BinaryReader;

// An empty 36-byte `Animation` (id -1, descriptor 0, both blocks none, the low 18 bits of the
// resource word cleared).
void InitAnimation(void* record);
// Reads the descriptor and both keyframe blocks. A record whose frame count or rate is 0, or whose
// present tracks have fewer rows than frames, keeps no block and no track bits (one line): no
// player samples it.
void ReadAnimation(void* record, BinaryReader* reader);
// Releases the blend-shape block, then the joint block; frees the record on bit 0 of `flags`.
// Also known as `DestroyAnimationBlock`.
void DestroyAnimation(void* record, u32 flags);

// An empty 144-byte `Ogi` (id -1, counts, arrays and resources 0, the name empty, the low 18 bits
// of the resource word cleared).
void InitOGI(void* record);
// Fills a constructed `Ogi` in the loose layout while no RM2 package was queued, else the compact
// one. Counts beyond the bytes left refuse the rest of the record (one line, the stream at its
// end).
void ReadOgi(void* record, BinaryReader* reader);
// Releases what the reader made; frees the record on bit 0 of `flags`. Also known as
// `DestroyOgiRecord`.
void DestroyOGI(void* record, u32 flags);
