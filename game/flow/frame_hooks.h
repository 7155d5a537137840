// The game flow's per-frame debug hook, run at the end of every render step. Game fiber only.
#pragma once

void DebugFrameRendered();
