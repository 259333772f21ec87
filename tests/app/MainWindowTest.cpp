/*
 * Qt tests of the main window: its layout and fonts, tab order, the AppFolder it sets, the work
 * attached to its setup and closing points, the About box, and the application style. Message
 * boxes are caught by a recorder, so no test blocks on a dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <cstdlib>

#include "app/AppFolder.h"
#include "app/SlateStyle.h"
#include "app/TDPForm.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ScopedAppFolder.h"

using testsupport::MessageBoxRecorder;

namespace {

// The panel's own path, so that About reads a real version note.
std::string BuiltPanel() { return std::string(WLS_BUILD_BIN) + "/wls-panel"; }

struct Geometry {
  const char* name;
  const char* caption;
  QRect rect;
};

// The main window sets AppFolder when it is created; each test puts it back.
class MainWindow : public testing::Test {
 protected:
  // Each test starts with an empty Attachments, so none of the form's attach points run any work
  // unless the test attaches it.
  testsupport::ScopedAppFolder appFolder_;
  Attachments attachments;
};

}  // namespace

TEST_F(MainWindow, HasTheCaptionControlsAndGeometryOfItsLayout) {
  TDPForm form(attachments, BuiltPanel());
  EXPECT_EQ(form.objectName(), "DPForm");
  EXPECT_EQ(form.windowTitle(), "DICOM Worklist Server");
  EXPECT_EQ(form.size(), QSize(468, 280));
  EXPECT_EQ(form.font().pixelSize(), 14) << "the layout's character height";
  EXPECT_EQ(form.Button4->font().pixelSize(), 14);

  const Geometry controls[] = {
      {"Button4", "Setup", QRect(16, 36, 92, 40)},
      {"Button1", "About", QRect(16, 82, 92, 40)},
      {"Button3", "End", QRect(16, 128, 92, 40)},
      {"Image1", "", QRect(128, 24, 313, 160)},
      {"Label4", "velmora.example", QRect(203, 231, 174, 23)},
      {"StatusBar1", nullptr, QRect(0, 261, 468, 19)},
  };
  // Every control needs the exact geometry, but only push buttons have their caption compared.
  for (const Geometry& control : controls) {
    auto* widget = form.findChild<QWidget*>(control.name);
    ASSERT_NE(widget, nullptr) << control.name;
    EXPECT_EQ(widget->geometry(), control.rect) << control.name;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), control.caption);
    }
  }
  EXPECT_FALSE(form.Image1->pixmap().isNull());
  EXPECT_TRUE(form.Label4->font().bold());
  EXPECT_EQ(form.Label4->font().pixelSize(), 19);
  EXPECT_TRUE(form.Label4->font().families().contains("Calibri"));
  EXPECT_TRUE(form.StatusBar1->currentMessage().isEmpty());
}

TEST_F(MainWindow, TabsThroughSetupAboutEnd) {
  TDPForm form(attachments, BuiltPanel());
  // The chain runs Button4, Button1, Button3, which matches the layout from top to bottom.
  EXPECT_EQ(form.Button4->nextInFocusChain(), form.Button1);
  EXPECT_EQ(form.Button1->nextInFocusChain(), form.Button3);
  EXPECT_EQ(form.Button4->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST_F(MainWindow, SetsAppFolderBeforeTheCreationWorkRuns) {
  std::string seen;
  attachments.Attach(AttachPoint::MainWindowCreated, [&] { seen = AppFolder; });
  // AppFolder is the program path up to and including its last '/', and it is already set when the
  // MainWindowCreated work runs.
  TDPForm form(attachments, "/opt/wls/bin/wls-panel");
  EXPECT_EQ(seen, "/opt/wls/bin/");
  EXPECT_EQ(AppFolder.back(), '/');
}

TEST_F(MainWindow, SetupCommandRunsItsAttachedWork) {
  int setupShown = 0;
  attachments.Attach(AttachPoint::SetupCommand, [&] { ++setupShown; });
  TDPForm form(attachments, BuiltPanel());
  QTest::mouseClick(form.Button4, Qt::LeftButton);
  EXPECT_EQ(setupShown, 1);
}

TEST_F(MainWindow, AboutShowsTheProgramVersion) {
  MessageBoxRecorder boxes;
  TDPForm form(attachments, BuiltPanel());
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind(std::string("Worklist Server, V") + WLS_EXPECTED_VERSION + ", ", 0), 0u)
      << boxes.texts[0];
}

TEST_F(MainWindow, AboutWithoutAVersionRecordShowsTheNoticeRightAfterV) {
  MessageBoxRecorder boxes;
  // /bin/sh has no version note, so the version is empty and the notice follows "V, " directly.
  TDPForm form(attachments, "/bin/sh");
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind("Worklist Server, V, ", 0), 0u) << boxes.texts[0];
}

TEST_F(MainWindow, EndAndTheCloseBoxBothRunTheClosingWorkOnce) {
  for (bool byEndButton : {true, false}) {
    // Each pass gets a fresh Attachments and a fresh form, so the count covers only that pass's
    // way of closing.
    Attachments closing;
    int closings = 0;
    closing.Attach(AttachPoint::MainWindowClosing, [&] { ++closings; });
    TDPForm form(closing, BuiltPanel());
    form.show();
    if (byEndButton)
      QTest::mouseClick(form.Button3, Qt::LeftButton);
    else
      form.close();  // what the close box and the system menu send
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closings, 1) << (byEndButton ? "End" : "close box");
  }
}

TEST(SlateStyle, MissingStyleSheetTellsTheAdministratorAndKeepsTheDefaultLook) {
  MessageBoxRecorder boxes;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // A sheet that cannot be loaded returns false, shows one box and leaves the application's style
  // sheet empty. The default sheet then loads and sets the window colour of the palette.
  EXPECT_FALSE(ApplySlateStyle(*app, ":/style/no-such-sheet.qss"));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("Slate Classico"), std::string::npos);
  EXPECT_TRUE(app->styleSheet().isEmpty());
  EXPECT_TRUE(ApplySlateStyle(*app));
  EXPECT_FALSE(app->styleSheet().isEmpty());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#3b444b"));
}

// With WLS_SCREENSHOT_DIR set, leaves a picture of the window there for a person to look at.
TEST_F(MainWindow, PictureOnTheSlateTheme) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(ApplySlateStyle(*app));
  TDPForm form(attachments, BuiltPanel());
  form.show();
  const QPixmap picture = form.grab();
  // The grab has the window's fixed size. The file is saved only when the variable is set.
  EXPECT_EQ(picture.size(), QSize(468, 280));
  if (const char* folder = std::getenv("WLS_SCREENSHOT_DIR")) picture.save(QString("%1/main-window.png").arg(folder));
}
