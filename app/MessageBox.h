#pragma once
// Every message to the administrator goes through this one function: the
// text, one OK button, no icon, the caption "Worklist Server". The panel
// shows a modal box; wlsctl prints; tests record.

#include <functional>
#include <string>

inline constexpr char kApplicationTitle[] = "Worklist Server";

using MessageBoxFn = std::function<void(const std::string& text)>;

void ShowSimpleMessage(const std::string& text);

// Replaces the way messages are shown; returns the previous one.
MessageBoxFn SetMessageBoxFn(MessageBoxFn fn);
