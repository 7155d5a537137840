// Recording fakes of the objects and resources services.
#include "game/objects/code_model.h"
#include "game/objects/object_resources.h"
#include "game/testkit/qtest.h"

void ReleaseCodeModelItem(CodeModel* model, u32 flags) { qt::NeighbourCall("ReleaseCodeModelItem", 0, model, flags); }

void ReleaseObjectResourcesOfList(u32 resources, ObjectIdList* list) {
  qt::NeighbourCall("ReleaseObjectResourcesOfList", 0, resources, list);
}
