// Code models (the records a resource set's code-model table holds), as the loading code reaches
// them; the objects and resources code builds them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct CodeModel;

// The code model's deleting destructor (bit 0 of `flags` frees it).
void ReleaseCodeModelItem(CodeModel* model, u32 flags);
