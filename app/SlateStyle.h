#pragma once

class QApplication;

inline constexpr char kVisualStyleName[] = "Slate Classico";
inline constexpr char kSlateStyleSheet[] = ":/style/slate.qss";

// Applies the program's look: Fusion, the slate palette and the style sheet
// from the resources. When that cannot be done the administrator is told
// and the program goes on with the default look. False in that case.
bool ApplySlateStyle(QApplication& app, const char* styleSheetPath = kSlateStyleSheet);
