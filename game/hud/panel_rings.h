// The HUD's services the front end's page builders use: the standard ring stack of a panel and the
// save-slot entry widget. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct RingWidget;

// Four rings round `point` (a Vector2) on the ring widget, and its standard shadow.
// Also known as `FUN_00169f78`.
void AddPanelRings(const f32* point, RingWidget* ring);

// The entry of one save slot (152 bytes): an item widget of `page`'s `item` with the game
// controller and the slot's summary (a BanksHeader). Also known as `SaveSlotWidget::Construct`.
void* ConstructSaveSlotWidget(void* widget, u32 page, u32 item, u32 controller, u32 summary, f32 anchor);
