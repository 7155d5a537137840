// The model and rigid-model readers: the bytes of a resource item (through a Stream) into the
// model record the host makes its meshes from and the rigid-model (and mesh) record that names
// its materials and model. The bytes come from discs and mods: every count and size is weighed
// against the bytes the stream has left and the blocks it needs; a read that cannot go on stops
// with what it has read (the record's counts lowered to it) and one "[qr.gfx]" line. Game fiber
// only.
#pragma once

#include "game/graphics/graphics_records.h"

struct Stream;

// Parts into disk-data nodes (one per part, its id in the node-id array), each announced to the
// host with orve_gfx2_model_loaded as soon as its bytes are in; trailers read and dropped. The
// record's earlier arrays are overwritten, not freed.
void ModelRead(RigidModelData* model, Stream* stream);
// Materials and model acquired by id (one reference each, in file order) and the two shader flags
// of the materials' first four shaders.
void ReadRigidModelData(RigidModel* record, Stream* stream);
// `size` bytes of the stream into a new disk-data node, its id in *node; null (the id -1) when the
// stream holds fewer bytes or no node with a data position can be had.
void* ReadDiskNodeData(s32* node, u32 size, Stream* stream);
