#pragma once

// True when a window manager (one that announces itself as window managers
// do today) runs on the display that $DISPLAY names.
bool X11WindowManagerRuns();
