#pragma once
// Controls placed as the windows' layout tables give them: object name and
// pixel geometry within the parent, never scaled for the screen's DPI.

#include <QFont>
#include <QRect>
#include <QWidget>

// Names and places a new control; returns it, so that a form's rows read
// like its layout table: Edit7 = Place(new QLineEdit("104", GroupBox1), "Edit7", {70, 17, 120, 24}).
template <class Control>
Control* Place(Control* control, const char* name, const QRect& geometry) {
  control->setObjectName(name);
  control->setGeometry(geometry);
  return control;
}

// A form's default font at the layout's character height in pixels.
inline QFont LayoutFont(const QWidget& form, int pixelSize, bool bold = false) {
  QFont font = form.font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}
