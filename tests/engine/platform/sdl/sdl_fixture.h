#pragma once
// SDL for the input tests: the event and game-controller subsystems without a window, virtual
// joysticks plugged in and pulled out by the test (one that records its rumble), and the event
// queue drained into a handler.

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace qr::inputtest {

// What a virtual controller's motors were last told: SDL's low- and high-frequency strengths,
// and how many times they were told.
struct Motors {
  uint16_t low = 0, high = 0;
  int calls = 0;
  uint16_t most_low = 0;  // the strongest low-frequency rumble asked for
};

// A virtual joystick of six axes described from its type and button count, attached; its instance
// id.
inline SDL_VirtualJoystickDesc VirtualDesc(SDL_JoystickType type, uint16_t buttons) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = uint16_t(type);
  desc.naxes = 6;
  desc.nbuttons = buttons;
  return desc;
}
inline int32_t AttachVirtual(const SDL_VirtualJoystickDesc& desc) {
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  EXPECT_GE(index, 0) << SDL_GetError();
  return SDL_JoystickGetDeviceInstanceID(index);
}

// A virtual game controller (6 axes, 21 buttons) whose rumble lands in `motors`; its instance id.
inline int32_t PlugRumbling(Motors* motors) {
  SDL_VirtualJoystickDesc desc = VirtualDesc(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 21);
  desc.userdata = motors;
  desc.Rumble = [](void* userdata, Uint16 low, Uint16 high) {
    auto* m = static_cast<Motors*>(userdata);
    m->low = low;
    m->high = high;
    if (low > m->most_low) m->most_low = low;
    m->calls += 1;
    return 0;
  };
  return AttachVirtual(desc);
}

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    Drain([](const SDL_Event&) {});
  }
  void TearDown() override {
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    }
    Drain([](const SDL_Event&) {});
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
  }

  // A virtual joystick: a game controller SDL knows (6 axes, 21 buttons), or a plain joystick it
  // has no mapping for. Returns its instance id.
  static int32_t Plug(bool controller = true) {
    const int index = SDL_JoystickAttachVirtual(
        controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN, 6,
        controller ? 21 : 15, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    return SDL_JoystickGetDeviceInstanceID(index);
  }
  // A virtual joystick of no mapping that names itself `name`; its instance id.
  static int32_t PlugNamed(const char* name) {
    SDL_VirtualJoystickDesc desc = VirtualDesc(SDL_JOYSTICK_TYPE_UNKNOWN, 15);
    desc.name = name;
    return AttachVirtual(desc);
  }
  static void Unplug(int32_t instance) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
  }
  // The joystick of an opened virtual device, to move its axes and buttons.
  static SDL_Joystick* Stick(int32_t instance) { return SDL_JoystickFromInstanceID(instance); }
  static void Axis(int32_t instance, int axis, int16_t value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(Stick(instance), axis, value), 0) << SDL_GetError();
  }
  static void Button(int32_t instance, int button, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(Stick(instance), button, down ? 1 : 0), 0)
        << SDL_GetError();
  }
  // Pumps SDL and hands every waiting event to `handle`.
  static void Drain(const std::function<void(const SDL_Event&)>& handle) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
  }
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
};

}  // namespace qr::inputtest
