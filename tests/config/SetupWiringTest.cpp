#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/AppFolder.h"
#include "app/PanelWiring.h"
#include "config/TForm2.h"
#include "platform/IcmpEcho.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempFolder.h"

using testsupport::LogCapture;
using testsupport::MessageBoxRecorder;
using testsupport::TempFolder;

namespace {

class SetupWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = AppFolder;
    AppFolder = folder_.Path();
    CreateSetupDialog(attachments_, &mainWindow_);
    dialog_ = mainWindow_.findChild<TForm2*>();
  }
  void TearDown() override { AppFolder = savedFolder_; }

  TempFolder folder_;
  std::string savedFolder_;
  Attachments attachments_;
  QWidget mainWindow_;
  TForm2* dialog_ = nullptr;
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

  uint32_t error = 0;
  if (!platform::IcmpSocket::Open(error)) GTEST_SKIP() << "no ICMP socket: needs root or a ping group";
  dialog_->Edit9->setText("127.0.0.1");
  QTest::mouseClick(dialog_->Button5, Qt::LeftButton);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"ERROR, Ping Failed!", "Ping OK"}));
  ASSERT_FALSE(log.Messages().empty());
  EXPECT_EQ(log.Messages()[0], "INFO, Sent icmp message to 127.0.0.1");
}
