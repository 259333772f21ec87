/*
 * Checks the glue that WiredSetupDialog builds around TForm2: a main window that owns one hidden
 * dialog, the SetupCommand attach point that shows the dialog modally, and the Ping button that
 * pings whatever Edit9 holds. The fixture exposes the wired pieces by reference, so each test
 * reaches the very objects the wiring made. Ping results are read back as message box texts and
 * log lines. The live half of the ping test needs ICMP and is skipped without it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "config/TForm2.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/PingNetwork.h"
#include "tests/support/WiredSetupDialog.h"

using testsupport::LogCapture;
using testsupport::MessageBoxRecorder;

namespace {

class SetupWiring : public ::testing::Test {
 protected:
  testsupport::WiredSetupDialog wired_;
  // Bound after wired_ is built, since members are set up in declaration order.
  Attachments& attachments_ = wired_.attachments;
  QWidget& mainWindow_ = wired_.mainWindow;
  TForm2* dialog_ = wired_.dialog;
};

}  // namespace

TEST_F(SetupWiring, CreatesOneDialogOwnedByTheMainWindow) {
  ASSERT_NE(dialog_, nullptr);
  EXPECT_EQ(mainWindow_.findChildren<TForm2*>().size(), 1);
  EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(SetupWiring, SetupCommandShowsTheDialogModallyUntilItCloses) {
  ASSERT_NE(dialog_, nullptr);
  QWidget* shown = nullptr;
  // Run blocks in the modal dialog's own event loop, so this timer is queued first. It fires
  // inside that loop, notes which widget is modal, and presses Escape; without it Run would never
  // return.
  QTimer::singleShot(0, [&] {
    shown = QApplication::activeModalWidget();
    if (shown != nullptr) QTest::keyClick(shown, Qt::Key_Escape);
  });
  attachments_.Run(AttachPoint::SetupCommand);
  EXPECT_EQ(shown, dialog_);
  EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(SetupWiring, PingButtonPingsWhatTheIpFieldHolds) {
  ASSERT_NE(dialog_, nullptr);
  MessageBoxRecorder boxes;
  LogCapture log;
  dialog_->show();
  dialog_->CheckBox2->setChecked(true);

  dialog_->Edit9->setText("");
  QTest::mouseClick(dialog_->Button5, Qt::LeftButton);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"ERROR, Ping Failed!"});
  EXPECT_TRUE(log.Messages().empty()) << "an empty host logs nothing";

  // The empty-host part above needs no network; only the part below is skipped where ICMP cannot
  // be used.
  if (const std::string why = testsupport::IcmpUnavailable(); !why.empty()) GTEST_SKIP() << why;
  dialog_->Edit9->setText("127.0.0.1");
  QTest::mouseClick(dialog_->Button5, Qt::LeftButton);
  // The recorder keeps every box, so the earlier failure is still the first entry.
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"ERROR, Ping Failed!", "Ping OK"}));
  ASSERT_FALSE(log.Messages().empty());
  EXPECT_EQ(log.Messages()[0], "INFO, Sent icmp message to 127.0.0.1");
}
