// The fuzz entry of the graphics section's readers (tests/fuzz/graphics_section_module_fuzz.cpp
// feeds it): the input is a graphics section (its kinds' sub-sections of textures, materials,
// models, rigid models, meshes, skins, levels of detail and skies) as a package on the disc the
// fuzz program's set-up makes, read as an RM2 reads its graphics: the tables made as start-up
// makes them, a reading started, the package loaded through each kind's reader (each texture's
// header and texels to the host), the reading finished, the item unloaded and every graphics
// resource released. A read left queued is a crash. Outside a fuzz run there is no such disc.
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/graphics/graphics_item.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/graphics_table.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/qtest.h"

QT_TEST(ReaderFuzz, GraphicsSection) {
  if (qt::FuzzInputSize() == 0) return;
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  GetDiskManager_();
  InitGraphicsResourceTables(1, 0xFFFF);
  auto* item = static_cast<GraphicsSectionItem*>(MemoryAllocate(sizeof(GraphicsSectionItem)));
  if (item == nullptr) return;
  memset(item, 0, sizeof(GraphicsSectionItem));
  InitGraphicsItem(item);
  StartGraphicsReading(item);
  AddResourcePackageToLoadQueue(&item->base, "cdrom0:\\PACK\\GRAPHICS.BIN;1", 0);
  LoadQueuedSectionsIntoMemory_();
  for (u32 n = 0; n < 2; ++n) {
    if (InitReadersStorage(n)->count != 0) qt::FuzzCrash("a read was left on the load queue");
  }
  FinishGraphicsReading(item);
  UnloadGraphics(item, 1);
  ReleaseGraphicsResources();
}
