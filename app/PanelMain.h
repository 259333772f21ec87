#pragma once
// The panel's whole run: the event log's settings, the application object,
// the look, the main window with its Setup dialog, the event loop.

#include <functional>

// onShown, when given, runs once, when the main window has first painted:
// the moment the administrator sees the panel. Returns the exit code, 0.
int RunPanel(int argc, char** argv, std::function<void()> onShown = {});
