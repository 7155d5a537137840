// The HUD's screens: which widget groups each layout brings in.
#include "game/hud/hud_record.h"
#include "game/platform/ports.h"

namespace {
constexpr u64 G(u32 group) { return u64{1} << group; }
constexpr u64 kEveryGroup = ~u64{0};

// Layout k's groups: 0 the cutscene bands and their bottom text, 1 the full-screen fade, 2 the
// bottom text strip, 9 options, 10 screen position, 11 the main menu, 12 the pause screen, 13 and
// 14 the autosave and quit questions, 36 lives, 37 fruit, 38 the pickup icon, 40 the picture fade,
// 41 the tiled picture, 43 all but the bands and strip, 44 all but the pause menu.
constexpr u64 kScreens[kHudScreens] = {
    G(0) | G(3),
    G(1),
    G(2) | G(3),
    G(4),
    G(7),
    G(8),
    G(9),
    G(10),
    G(11),
    G(4) | G(5) | G(7) | G(9) | G(12),
    G(4) | G(5) | G(6) | G(7) | G(9) | G(13),
    G(4) | G(5) | G(6) | G(7) | G(9) | G(14) | G(15),
    G(4) | G(5) | G(6) | G(7) | G(9) | G(10) | G(11) | G(16) | G(19),
    G(4) | G(5) | G(6) | G(7) | G(9) | G(10) | G(11) | G(17),
    G(4) | G(5) | G(6) | G(7) | G(9) | G(10) | G(11) | G(18),
    G(4) | G(5) | G(20),
    G(4) | G(5) | G(21),
    G(4) | G(5) | G(6) | G(9) | G(22),
    G(4) | G(5) | G(6) | G(9) | G(23),
    G(4) | G(5) | G(6) | G(9) | G(24),
    G(4) | G(5) | G(6) | G(9) | G(22),
    G(4) | G(5) | G(7) | G(10) | G(11) | G(26) | G(30),
    G(4) | G(5) | G(7) | G(10) | G(11) | G(27) | G(30),
    G(4) | G(5) | G(7) | G(10) | G(11) | G(28) | G(30),
    G(4) | G(5) | G(7) | G(10) | G(11) | G(29) | G(30),
    G(4) | G(5) | G(7) | G(9) | G(10) | G(11) | G(31),
    G(7) | G(32) | G(46),
    G(9) | G(33) | G(45) | G(46),
    G(4) | G(5) | G(34),
    G(4) | G(5) | G(6) | G(9) | G(35),
    G(4) | G(5) | G(6) | G(9) | G(36),
    G(37),
    G(41) | G(42),
    G(38),
    G(39) | G(42),
    G(40),
    G(42),
    G(41),
    G(43),
    G(44),
    G(45),
    G(46),
    G(46) | G(47),
    kEveryGroup & ~(G(0) | G(1) | G(2)),
    kEveryGroup & ~G(16),
};
}  // namespace

void RendererRelatedInGameController::SetUpScreens(RendererRelatedInGameController* hud) {
  for (u32 k = 0; k < kHudScreens; ++k) hud->controller.layouts[k] = kScreens[k];
}
QR_RETAIL_PORT(0x00169D20, RendererRelatedInGameController::SetUpScreens);
