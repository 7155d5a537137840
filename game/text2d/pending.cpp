// Stand-ins of the text and 2D services until they are built (game/platform/pending.h): nothing
// queues texts or shapes yet, so a renderer's queue stays empty and there is nothing to free.
#include "game/platform/pending.h"
#include "game/text2d/text_queue.h"

QR_PENDING_STAND_IN(TextQueueConstruct);
void TextQueueConstruct(TextQueue* queue) {
  QR_NOT_BUILT_YET(TextQueueConstruct);
  queue->lists = nullptr;
  queue->count = 0;
  queue->capacity = 0;
  queue->growth = 1;
}

QR_PENDING_STAND_IN(TextQueueDestroy);
void TextQueueDestroy(TextQueue*, u32) { QR_NOT_BUILT_YET(TextQueueDestroy); }

QR_PENDING_STAND_IN(QueuedShapeDestroy);
void QueuedShapeDestroy(QueuedShape*, u32) { QR_NOT_BUILT_YET(QueuedShapeDestroy); }

// No text is queued.
QR_PENDING_STAND_IN(AddTextItem);
void AddTextItem(Renderer*, const char*, f32, f32) { QR_NOT_BUILT_YET(AddTextItem); }
