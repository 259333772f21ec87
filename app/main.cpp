// wls-panel: the control panel of the worklist server.

#include <QApplication>

#include "app/AppFolder.h"
#include "app/Attachments.h"
#include "app/EventLog.h"
#include "app/MessageBox.h"
#include "app/PanelWiring.h"
#include "app/QtMessageBox.h"
#include "app/SlateStyle.h"
#include "app/TDPForm.h"

int main(int argc, char** argv) {
  ConfigureLogFromEnvironment(FolderOf(ProgramFilePath()));
  try {
    QApplication app(argc, argv);
    InstallQtMessageBoxes();
    ApplySlateStyle(app);
    QApplication::setApplicationName(kApplicationTitle);

    Attachments attachments;
    AttachToMainWindow(attachments);
    TDPForm mainWindow(attachments);
    CreateSetupDialog(attachments, &mainWindow);

    mainWindow.show();
    QApplication::exec();
  } catch (...) {
    WriteLog("*** WinMain un-Handled Exception ---");
  }
  return 0;
}
