// Recording fakes of the text and 2D services a renderer holds, acting as their contract gives
// them: the queue is made with its one-entry array, its destroy frees every item and the array,
// and a shape chain's destroy is only recorded (tests make their chains on the stack).
#include "game/core/heap.h"
#include "game/text2d/text_queue.h"
#include "game/testkit/qtest.h"

void TextQueueConstruct(TextQueue* queue) {
  qt::NeighbourCall("TextQueueConstruct", 0, queue);
  queue->lists = static_cast<FontTextList*>(MemoryAllocate(sizeof(FontTextList)));
  queue->count = 0;
  queue->capacity = 1;
  queue->growth = 1;
}

void TextQueueDestroy(TextQueue* queue, u32 flags) {
  qt::NeighbourCall("TextQueueDestroy", 0, queue, flags);
  for (u32 i = 0; i < queue->count; ++i) {
    FontTextList& list = queue->lists[i];
    for (u32 j = 0; j < list.count; ++j) {
      if (list.items[j] == nullptr) continue;
      StringDelete(&list.items[j]->text);
      MemoryDeallocate2_(list.items[j]);
    }
  }
  if (queue->lists != nullptr) MemoryDeallocate2_(queue->lists);
  queue->lists = nullptr;
  queue->count = 0;
}

void QueuedShapeDestroy(QueuedShape* first, u32 flags) {
  qt::NeighbourCall("QueuedShapeDestroy", 0, first, flags);
}

// Recorded with the place as float bits; the text is not kept.
void AddTextItem(Renderer* renderer, const char* text, f32 x, f32 y) {
  qt::NeighbourCall("AddTextItem", 0, renderer, text, __builtin_bit_cast(u32, x),
                    __builtin_bit_cast(u32, y));
}
