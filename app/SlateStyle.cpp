/*
 * Builds the program's look. An 11-pixel DejaVu Sans font is set on the application in every case.
 * The Fusion style, the slate palette and the style sheet are applied only when Fusion can be
 * created and the sheet file opens. Otherwise the administrator is told and false is returned,
 * leaving the default look with the new font.
 */
#include "app/SlateStyle.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "app/MessageBox.h"

namespace {

QPalette SlatePalette() {
  const QColor window("#3b444b"), base("#2a3137"), text("#e8ecef"), button("#4a555e"), highlight("#6f9fc8"),
      greyed("#8a949c");
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, greyed);
  // The disabled window text, text, button text and light roles all turn grey, and a disabled
  // field's base takes the window colour.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Light})
    p.setColor(QPalette::Disabled, role, greyed);
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  return p;
}

}  // namespace

bool ApplySlateStyle(QApplication& app, const char* styleSheetPath) {
  // "MS Sans Serif" 8 point of the layout: DejaVu Sans at the same pixel height.
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  app.setFont(font);

  QFile sheet(styleSheetPath);
  QStyle* fusion = QStyleFactory::create("Fusion");
  if (fusion == nullptr || !sheet.open(QIODevice::ReadOnly)) {
    // Deleting nullptr does nothing, so this single path frees Fusion whichever of the two tests
    // failed.
    delete fusion;
    ShowSimpleMessage(std::string("Cannot apply the visual style \"") + kVisualStyleName + "\".");
    return false;
  }
  app.setStyle(fusion);
  app.setPalette(SlatePalette());
  app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
  return true;
}
