// The HUD's services the flow and the script commands call: the reset a game reset makes and the
// HUD icons.
#include "game/animation/ogi.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/graphics/graphics_records.h"
#include "game/graphics/materials.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/loading/resource_set.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/text2d/sprites.h"

namespace {

constexpr u32 kFirstIconSprite = 3;       // HUD sprites 3, 4 and 5 are the icons (2 the gauge's)
constexpr u32 kPickupFruitByte = 1;       // of the pickup word: fruit still to add

void SetSpriteMaterial(Sprite2D* sprite, u32 material) {
  CallClassTableAt(sprite, Drawable2D::kTableWord, drawable_slot::kSetMaterial,
                   GuestPointer<Material>(material));
}

}  // namespace

void RendererRelatedInGameController::Reset(RendererRelatedInGameController* hud) {
  CreateStringFromChar(&hud->text_line.text, "");
  reinterpret_cast<u8*>(&hud->pickup)[kPickupFruitByte] = 0;
  hud->pulse_countdown = FlowTicks(0.15f);
  const u32 flat = GuestAddress(Platform::Graphics::FlatMaterial());
  for (u32 n = kFirstIconSprite; n < kFirstIconSprite + 3; ++n)
    SetSpriteMaterial(&hud->sprites[n], flat);
}

void RendererRelatedInGameController_SetHudIcon(RendererRelatedInGameController* hud, u32 slot,
                                                const u16* id) {
  if (slot >= 3) return;
  Sprite2D* sprite = &hud->sprites[kFirstIconSprite + slot];
  const MaterialResource* material = nullptr;
  if (*id != kNoResourceId) {
    const auto* set =
        GuestPointer<const GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer());
    const auto* ogi = GuestPointer<const Ogi>(OgiModelOfId(set, *id));
    if (ogi == nullptr) return;  // no such resource: the icon stays as it is
    // A resource without a model (or a model without a material) shows no icon, as 0xFFFF does.
    if (ogi->rigid_models != 0 && ogi->rigid_count != 0) {
      const auto* model =
          GuestPointer<const RigidModel>(GuestPointer<const u32>(ogi->rigid_models)[0]);
      material = model != nullptr ? Platform::Graphics::FirstMaterial(model) : nullptr;
    }
  }
  hud->icon_materials[slot] = GuestAddress(material);
  SetSpriteMaterial(sprite, GuestAddress(material != nullptr ? material->material
                                                             : Platform::Graphics::FlatMaterial()));
}

QR_RETAIL_PORT(0x00179F80, RendererRelatedInGameController::Reset);
QR_RETAIL_PORT(0x00171008, RendererRelatedInGameController_SetHudIcon);
