// The title context's language hook, apart from the context's start so that the language code
// links it alone.
#include "game/core/game_string.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/game_context.h"
#include "game/flow/save_messages.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

void GameContext::LanguageChanged(u32, u32) {
  if (const u32 player = qr::guest::VideoController()) {
    VideoController* v = GuestPointer<VideoController>(player);
    CreateStringFromChar(&v->skip_caption, "Press (JUMP) to skip movie");
    CreateStringFromChar(&v->error_caption, "DISC ERROR");
  }
  if (qr::guest::SaveManager() != 0) TakeSaveMessageIds();
}

QR_RETAIL_PORT(0x001004C8, GameContext::LanguageChanged);
