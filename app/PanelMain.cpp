/*
 * Runs the panel. The log settings come first, then the Qt application with its message boxes and
 * look. The attachments are wired before the main window, whose constructor already runs the
 * creation work, and the Setup dialog follows. Then the event loop runs. A one-shot event filter
 * reports the first paint. Any exception ends in a log line, and the exit code stays 0.
 */
#include "app/PanelMain.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include "app/AppFolder.h"
#include "app/Attachments.h"
#include "app/EventLog.h"
#include "app/MessageBox.h"
#include "app/PanelWiring.h"
#include "app/QtMessageBox.h"
#include "app/SlateStyle.h"
#include "app/TDPForm.h"

namespace {

// Calls back on the main window's first paint, then steps aside.
class FirstPaintWatch : public QObject {
 public:
  explicit FirstPaintWatch(std::function<void()> onShown) : onShown_(std::move(onShown)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && onShown_) {
      watched->removeEventFilter(this);
      // Moved out and cleared before the call, so a paint arriving during onShown cannot run it a
      // second time.
      std::function<void()> onShown = std::move(onShown_);
      onShown_ = nullptr;
      onShown();
    }
    return false;
  }

 private:
  std::function<void()> onShown_;
};

}  // namespace

int RunPanel(int argc, char** argv, std::function<void()> onShown) {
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

    FirstPaintWatch watch(std::move(onShown));
    mainWindow.installEventFilter(&watch);
    mainWindow.show();
    QApplication::exec();
  } catch (...) {
    WriteLog("*** WinMain un-Handled Exception ---");
  }
  return 0;
}
