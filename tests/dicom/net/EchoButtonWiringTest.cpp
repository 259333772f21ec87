// The Setup dialog's Echo button as the panel wires it: the fields as they
// stand go out, the outcome comes back in a message box.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "config/TForm2.h"
#include "tests/dicom/net/ServiceSupport.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/WiredSetupDialog.h"

using servicetest::Joined;
using servicetest::Released;
using testsupport::ClosedPort;
using testsupport::MessageBoxRecorder;
using testsupport::ScriptedPeer;

namespace {

class EchoButton : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dialog_, nullptr);
    dialog_->show();
    // The remote PACS fields and their buttons work with "Delete if Study in PACS".
    dialog_->CheckBox2->setChecked(true);
  }

  testsupport::WiredSetupDialog wired_;
  TForm2* dialog_ = wired_.dialog;
};

}  // namespace

TEST_F(EchoButton, EchoesWithTheFieldsAsTheyStandAndShowsOk) {
  ScriptedPeer peer(Joined({{ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(testsupport::SimpleAccept(1)),
                             ScriptedPeer::ReadPdu(0x04), ScriptedPeer::Send(servicetest::EchoResponse(1, 3))},
                            Released()}));
  MessageBoxRecorder boxes;
  // A new PACS title, never saved with OK; the local title as loaded.
  dialog_->Edit3->setText("NEWPACS");
  dialog_->Edit9->setText("127.0.0.1");
  dialog_->Edit5->setText(QString::fromStdString(peer.Port()));
  QTest::mouseClick(dialog_->Button4, Qt::LeftButton);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"DICOM Echo OK!"});
  peer.Finish();
  ASSERT_FALSE(peer.Pdus().empty());
  const auto& request = peer.Pdus()[0];
  EXPECT_EQ(std::string(request.begin() + 10, request.begin() + 26), "NEWPACS         ");
  EXPECT_EQ(std::string(request.begin() + 26, request.begin() + 42), "RIZUDEVE        ");
}

TEST_F(EchoButton, ShowsFailedWhenNothingListens) {
  ClosedPort port;
  MessageBoxRecorder boxes;
  dialog_->Edit9->setText("127.0.0.1");
  dialog_->Edit5->setText(QString::fromStdString(port.Port()));
  QTest::mouseClick(dialog_->Button4, Qt::LeftButton);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"ERROR, DICOM Echo Failed!"});
}
