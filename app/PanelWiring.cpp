#include "app/PanelWiring.h"

#include <QLineEdit>
#include <QWidget>

#include "app/AppFolder.h"
#include "config/TForm2.h"
#include "config/WinPing.h"
#include "db/DatabaseBootstrap.h"
#include "dicom/net/EchoTest.h"
#include "platform/SystemdServiceManager.h"
#include "service/ServiceRestart.h"

void AttachToMainWindow(Attachments& attachments, platform::Clock& clock) {
  // Creation: the start-up database check.
  attachments.Attach(AttachPoint::MainWindowCreated, [&clock] { StartupDatabaseCheck(AppFolder, clock); });

  // Closing: the worklist service restart.
  attachments.Attach(AttachPoint::MainWindowClosing, [&clock] {
    platform::SystemdServiceManager serviceManager;
    RestartWorklistService(serviceManager, clock);
  });
}

void CreateSetupDialog(Attachments& attachments, QWidget* mainWindow) {
  // The Setup dialog, shown by the Setup command; its Ping button.
  auto* setupDialog = new TForm2(attachments, mainWindow);
  attachments.Attach(AttachPoint::SetupCommand, [setupDialog] { setupDialog->exec(); });
  attachments.Attach(AttachPoint::PingButton,
                     [setupDialog] { PingTest(setupDialog->Edit9->text().toUtf8().toStdString()); });

  // Its Echo button.
  attachments.Attach(AttachPoint::EchoButton, [setupDialog] {
    // The fields as they stand, saved or not.
    const auto text = [](const QLineEdit* field) { return field->text().toUtf8().toStdString(); };
    RunEchoTest(text(setupDialog->Edit4), text(setupDialog->Edit3), text(setupDialog->Edit9), text(setupDialog->Edit5));
  });
}
