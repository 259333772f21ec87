#include "app/PanelWiring.h"

#include <QWidget>

void AttachToMainWindow(Attachments& attachments) { (void)attachments; }

void CreateSetupDialog(Attachments& attachments, QWidget* mainWindow) {
  (void)attachments;
  (void)mainWindow;
}
