#pragma once
// The Setup dialog as the panel wires it, under a stand-in main window, with
// a fresh temporary folder as the program's folder for as long as it lives.
// For test programs that link the panel's wiring.

#include <QWidget>

#include "app/Attachments.h"
#include "app/PanelWiring.h"
#include "config/TForm2.h"
#include "tests/support/ScopedAppFolder.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

struct WiredSetupDialog {
  WiredSetupDialog() {
    CreateSetupDialog(attachments, &mainWindow);
    dialog = mainWindow.findChild<TForm2*>();
  }

  TempFolder folder;
  ScopedAppFolder appFolder{folder.Path()};
  Attachments attachments;
  QWidget mainWindow;
  TForm2* dialog = nullptr;  // owned by mainWindow
};

}  // namespace testsupport
