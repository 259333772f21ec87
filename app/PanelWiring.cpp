#include "app/PanelWiring.h"

#include <QWidget>

void AttachToMainWindow(Attachments& attachments) {
  // Creation: the start-up database check.

  // Closing: the worklist service restart.

  (void)attachments;
}

void CreateSetupDialog(Attachments& attachments, QWidget* mainWindow) {
  // The Setup dialog, shown by the Setup command; its Ping button.

  // Its Echo button.

  (void)attachments;
  (void)mainWindow;
}
