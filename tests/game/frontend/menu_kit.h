// What the menu tests share: sounds in every slot whose plays the product's sound code sends to the
// audio service (slot k plays the sound of bank kBankBase + k, so the played slots are read back
// from the audio import's calls), pages of selectable link rows, and a page class whose Back
// answers what the test asks and counts its calls.
#pragma once

#include "game/frontend/menu_input.h"
#include "game/frontend/menu_items.h"
#include "game/frontend/menu_page.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "tests/game/sound/sound_test_kit.h"

namespace menu_test {

inline constexpr s32 kBankBase = 100;

// The slots played so far, one nibble each (slot + 1), first played in the lowest nibble.
inline u64 Played() {
  u64 out = 0;
  const u32 n = qt::Calls("orve_audio_play_sound");
  for (u32 i = 0; i < n && i < 16; ++i) {
    const u64 slot = qt::CallArg("orve_audio_play_sound", i, 0) - kBankBase;
    out |= (slot + 1) << (4 * i);
  }
  return out;
}
// The same form written out: Sounds(10, 11) is slot 10, then slot 11; Sounds() none.
template <typename... T>
constexpr u64 Sounds(T... slots) {
  u64 out = 0;
  u32 i = 0;
  ((out |= (static_cast<u64>(slots) + 1) << (4 * i++)), ...);
  return out;
}

// Fresh sound statics and a MenuSounds with a loaded sound in every slot.
inline MenuSounds* RecordingSounds() {
  sound_test::FreshSound();
  MenuSounds* sounds = MenuSounds::Construct(qt::NewRecord<MenuSounds>());
  for (u32 k = 0; k < menu_sound::kSlots; ++k) {
    GameSound* sound = qt::NewRecord<GameSound>();
    sound->sound_id = kBankBase + static_cast<s32>(k);
    sound->flags = kSoundSamplesLoaded;
    sound->base_pitch = 4096;
    sounds->sounds[k] = GuestAddress(sound);
  }
  qt::ClearCalls();
  return sounds;
}

inline MenuInput* InputOf(u8 pressed, u8 held = 0) {
  MenuInput* input = qt::NewRecord<MenuInput>();
  input->pressed = pressed;
  input->held = held;
  return input;
}
inline constexpr u8 Action(u32 a) { return static_cast<u8>(1u << a); }

inline MenuPage* NewPage() { return MenuPage::Construct(qt::NewRecord<MenuPage>(), nullptr, 1); }

// A link row with id `id` leading to `target` (0 none).
inline LinkItem* AddLink(MenuPage* page, u32 id, MenuPage* target = nullptr) {
  LinkItem* item = LinkItem::Construct(qt::NewRecord<LinkItem>(), 0, id, target, 1);
  MenuPage::Add(page, &item->base);
  return item;
}
// A page of `n` link rows with ids 1 to n.
inline MenuPage* PageOfRows(u32 n) {
  MenuPage* page = NewPage();
  for (u32 i = 0; i < n; ++i) AddLink(page, i + 1);
  return page;
}
inline u8& SelectionOf(MenuPage* page) { return *GuestPointer<u8>(page->selection); }

// Back of the recording page class: answers BackAnswer(), counts BackCalls().
inline u32& BackAnswer() {
  static u32 answer;
  return answer;
}
inline u32& BackCalls() {
  static u32 calls;
  return calls;
}
inline MenuPage* RecordingBack(MenuPage*, u32) {
  BackCalls() += 1;
  return GuestPointer<MenuPage>(BackAnswer());
}
// The base page's operations with Back recorded.
inline void UseRecordingBack(MenuPage* page) {
  BackAnswer() = 0;
  BackCalls() = 0;
  page->table = qt::ClassTable::New(9)
                    .Entry(page_slot::kEntered, &MenuPage::Entered)
                    .Entry(page_slot::kFrame, &MenuPage::Frame)
                    .Entry(page_slot::kLeft, &MenuPage::Left)
                    .Entry(page_slot::kBack, &RecordingBack)
                    .Entry(page_slot::kBeginFrame, &MenuPage::BeginFrame)
                    .Entry(page_slot::kEndFrame, &MenuPage::EndFrame)
                    .address();
}

}  // namespace menu_test
