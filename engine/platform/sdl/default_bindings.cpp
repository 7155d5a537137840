// The baked-in default bindings text: the bindings in force in this program (no bindings file is
// read). It parses without a message into 16 key or mouse button bindings, W/S/A/D on the left
// stick, the mouse on the right stick, and SDL's standard controller layout read as the pad.
#include "engine/platform/sdl/input_mapper.h"

namespace orvo::platform::sdl {

const char kDefaultBindings[] = R"BINDINGS(; Input bindings. One "key = value" per line under a [section] header; from
; ';' or '#' on, a line is a comment. Names and keys are case-insensitive; one
; malformed line rejects the whole text.
;   [sticks]  mouse = right|left, mouse_sensitivity = N, mouse_decay = N,
;             key_left_up / _down / _left / _right = KEY
;   [buttons] BUTTON = KEY or MOUSE (lines add up)
;   [gamepad] enabled = 1|0, deadzone = 0 to below 1, sensitivity = 0.01 to 2
;   [pad]     BUTTON = CONTROL
; BUTTON: select l3 r3 start up right down left l2 r2 l1 r1 triangle circle
; cross square. KEY: an SDL key name (Space, Tab, Up, W, 1) or lshift, rshift,
; lctrl, rctrl, lalt, ralt. MOUSE: Mouse1 left, Mouse2 right, Mouse3 middle.
; CONTROL: none, lefttrigger, righttrigger or an SDL controller button.

[sticks]
mouse = right              ; mouse motion drives the right stick (the camera)
key_left_up = W            ; the keys drive the left stick (movement)
key_left_down = S          ; left stick down
key_left_left = A          ; left stick left
key_left_right = D         ; left stick right
mouse_sensitivity = 0.35   ; stick units per 100 px
mouse_decay = 12.0         ; exponential decay rate, per second

[buttons]
cross = Space              ; cross
square = LShift            ; square
circle = Mouse2            ; the right mouse button
triangle = E               ; triangle
l1 = 1                     ; L1
l2 = 2                     ; L2
r1 = 3                     ; R1
r2 = 4                     ; R2
l3 = 5                     ; L3
r3 = 6                     ; R3
start = Y                  ; start
select = Tab               ; select
up = Up                    ; the arrow keys are the direction buttons,
down = Down                ; so that the menus can be worked
left = Left                ; from the keyboard
right = Right

[gamepad]
enabled = 1                ; game controllers drive pad 0 also
deadzone = 0.15            ; applies to the two sticks
sensitivity = 1.33         ; per-axis scale, then clamp

[pad]
cross = a                  ; SDL's layout as the pad
circle = b
square = x
triangle = y
select = back
start = start
l3 = leftstick
r3 = rightstick
l1 = leftshoulder
r1 = rightshoulder
l2 = lefttrigger
r2 = righttrigger
up = dpup
down = dpdown
left = dpleft
right = dpright
)BINDINGS";

}  // namespace orvo::platform::sdl
