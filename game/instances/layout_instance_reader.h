// Reading a LayoutInstance (layout_instance.h) from the object-instance items of a chunk's instance
// section. Items come from discs and mods: the id arrays and the property list are bounded by the
// stream (chunk_strings.h, instance_props.h), and an item that ends early leaves the fields after
// it at their initial values. Game fiber only.
#pragma once

#include "game/instances/layout_instance.h"

struct Stream;

// An empty record (InitGameInstance_) read from the stream.
LayoutInstance* InitInstance(LayoutInstance* record, Stream* stream);
// Reads the disc form in field order: position, the three rotation words, the link, key and
// sub-path ids, the object, slot and starter ids, then a property list the record makes and owns
// (a list it owned before is destroyed first).
void ReadInstance(LayoutInstance* record, Stream* stream);
