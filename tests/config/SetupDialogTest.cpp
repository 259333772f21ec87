/*
 * Drives the TForm2 setup dialog with Qt's test functions: its layout and fonts, loading
 * WLSServer.ini into its fields, OK, Enter, Cancel and Escape, the PACS check box that switches
 * the PACS fields, its Ping and Echo buttons, and its tab order. Each fixture makes a TempFolder
 * and a ScopedAppFolder on that folder, so a dialog built in the test reads and writes the
 * settings file there. Each fixture also holds the Attachments whose work the buttons run. Message
 * box texts are read back from a MessageBoxRecorder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>

#include "app/AppFolder.h"
#include "app/SlateStyle.h"
#include "config/TForm2.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ScopedAppFolder.h"
#include "tests/support/TempFolder.h"

using testsupport::MessageBoxRecorder;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Each test's dialog works in its own folder, as the panel works in its own.
class SetupDialog : public ::testing::Test {
 protected:
  // The settings file path inside this test's own folder, and its whole content as read back.
  std::string SettingsFile() const { return folder_.File("WLSServer.ini"); }
  std::string Saved() const { return ReadFile(SettingsFile()); }

  TempFolder folder_;
  // Declared after folder_ so it is built from a folder that already exists; reordering these
  // members would pass it an unbuilt TempFolder.
  testsupport::ScopedAppFolder appFolder_{folder_.Path()};
  // Empty unless a test attaches work before building the dialog, which is given these attachments
  // at construction.
  Attachments attachments_;
};

// One expected control: its object name, its parent's object name, its geometry in the parent, its
// text, whether its font is bold, and whether it is enabled.
struct Control {
  const char* name;
  const char* parent;
  QRect rect;
  const char* text;
  bool bold;
  bool enabled;
};

// The order matters only in that a check box answers as a QAbstractButton; any other widget type
// gives "?" so the text check fails.
QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  return "?";
}

// A check box keeps its row and never shrinks; where our font would cut its
// caption it grows until the indicator and the whole caption fit, moving left
// only to stay inside its group box.
void ExpectCheckBoxPlaced(QCheckBox* box, const QRect& table) {
  // QRect::right is x + width - 1. For example, in GroupBox5 (359 wide) CheckBox2's table rect
  // 216..352 may stretch to 354 at most. If it needed 150 pixels, its right edge would be at 354
  // and its x at 205.
  const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box);
  const int caption = box->fontMetrics().horizontalAdvance(box->text());
  const int groupWidth = box->parentWidget()->width();
  EXPECT_EQ(box->y(), table.y());
  EXPECT_EQ(box->height(), table.height());
  EXPECT_LE(box->x(), table.x());
  EXPECT_GE(box->geometry().right(), table.right());
  EXPECT_GE(box->width(), indicator + caption) << "caption cut";
  EXPECT_GE(box->x(), 4);
  EXPECT_LE(box->geometry().right(), groupWidth - 5);
  if (box->x() < table.x()) {
    EXPECT_EQ(box->geometry().right(), groupWidth - 5) << "moved further left than the group box asks";
  }
}

// The same eleven defaults that SettingsFileTest expects, written in one piece by OK when no file
// existed.
const char kAllDefaults[] =
    "[WLSSVC]\nWL_AET=RIZUDEVE\nWL_Port=104\nDebugLog=0\nAuthentication_Enabled=1\nHL7Port=2100\nWEBPort=8080\n"
    "DeleteOld=0\nDeletePACS=0\nPACS_AET=PACS\nPACS_IP=127.0.0.1\nPACS_Port=11112\n";

}  // namespace

TEST_F(SetupDialog, HasTheCaptionSizeAndTwoTabsOfItsLayout) {
  TForm2 dialog(attachments_, nullptr);
  EXPECT_EQ(dialog.objectName(), "Form2");
  EXPECT_EQ(dialog.windowTitle(), "Setup");
  // The dialog is 512 by 297, and the page control fills the top 258 pixels, leaving the strip
  // below for OK and Cancel.
  EXPECT_EQ(dialog.size(), QSize(512, 297));
  EXPECT_EQ(dialog.PageControl1->geometry(), QRect(0, 0, 512, 258));
  ASSERT_EQ(dialog.PageControl1->count(), 2);
  EXPECT_EQ(dialog.PageControl1->tabText(0), "Server Configuration");
  EXPECT_EQ(dialog.PageControl1->tabText(1), "Delete Rules");
  EXPECT_EQ(dialog.PageControl1->widget(0), dialog.TabSheet1);
  EXPECT_EQ(dialog.PageControl1->widget(1), dialog.TabSheet5);
  EXPECT_EQ(dialog.PageControl1->currentIndex(), 0);
}

TEST_F(SetupDialog, PlacesEveryControlWithItsTextFontAndState) {
  TForm2 dialog(attachments_, nullptr);
  // Bold controls are drawn in a 13-pixel font. The PACS labels are always disabled, and the PACS
  // fields and buttons start disabled because DeletePACS defaults to off.
  const Control controls[] = {
      {"GroupBox1", "TabSheet1", {25, 6, 232, 149}, "DICOM", false, true},
      {"Label5", "GroupBox1", {35, 20, 29, 16}, "Port", true, true},
      {"Edit7", "GroupBox1", {70, 17, 120, 24}, "104", true, true},
      {"Label6", "GroupBox1", {33, 58, 31, 16}, "AET", true, true},
      {"Edit4", "GroupBox1", {72, 55, 120, 24}, "RIZUDEVE", true, true},
      {"CheckBox3", "GroupBox1", {70, 90, 97, 17}, "Debug Log", true, true},
      {"CheckBox4", "GroupBox1", {70, 113, 120, 17}, "Authentication", true, true},
      {"GroupBox3", "TabSheet1", {263, 3, 185, 70}, "HL7 Port", false, true},
      {"Edit2", "GroupBox3", {32, 32, 120, 24}, "2100", true, true},
      {"GroupBox4", "TabSheet1", {263, 79, 185, 76}, "HTTP Port", false, true},
      {"Edit1", "GroupBox4", {32, 32, 120, 24}, "8080", true, true},
      {"GroupBox6", "TabSheet5", {159, 5, 185, 75}, "Delete Old Entries", false, true},
      {"CheckBox1", "GroupBox6", {24, 38, 145, 17}, "Delete Older than 2 hours", false, true},
      {"GroupBox5", "TabSheet5", {56, 90, 359, 118}, "Remote PACS", false, true},
      {"CheckBox2", "GroupBox5", {216, 17, 137, 17}, "Delete if Study in PACS", false, true},
      {"Label1", "GroupBox5", {29, 30, 31, 16}, "AET", true, false},
      {"Edit3", "GroupBox5", {80, 28, 121, 21}, "PACS", false, false},
      {"Label8", "GroupBox5", {43, 55, 15, 16}, "IP", true, false},
      {"Edit9", "GroupBox5", {80, 55, 121, 21}, "127.0.0.1", false, false},
      {"Label4", "GroupBox5", {29, 85, 29, 16}, "Port", true, false},
      {"Edit5", "GroupBox5", {80, 82, 121, 21}, "11112", false, false},
      {"Button5", "GroupBox5", {233, 40, 90, 30}, "Ping", false, false},
      {"Button4", "GroupBox5", {233, 76, 90, 30}, "Echo", false, false},
      {"BitBtn1", "Form2", {162, 264, 75, 25}, "OK", false, true},
      {"BitBtn2", "Form2", {274, 264, 75, 25}, "Cancel", false, true},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* widget = dialog.findChild<QWidget*>(c.name);
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), c.parent);
    // A check box may grow beyond its table rect to fit its caption, so it gets the looser
    // placement check; every other control must match exactly.
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      ExpectCheckBoxPlaced(box, c.rect);
    } else {
      EXPECT_EQ(widget->geometry(), c.rect);
    }
    EXPECT_EQ(TextOf(widget), c.text);
    EXPECT_EQ(widget->isEnabled(), c.enabled);
    EXPECT_EQ(widget->font().bold(), c.bold);
    if (c.bold) {
      EXPECT_EQ(widget->font().pixelSize(), 13);
    }
  }
  // The public members point to the very widgets found by name, so code that uses either reaches
  // the same control.
  EXPECT_EQ(dialog.Edit4, dialog.findChild<QLineEdit*>("Edit4"));
  EXPECT_EQ(dialog.Edit9, dialog.findChild<QLineEdit*>("Edit9"));
}

TEST_F(SetupDialog, OkIsTheDefaultButtonAndBothButtonsCarryGlyphs) {
  TForm2 dialog(attachments_, nullptr);
  EXPECT_TRUE(dialog.BitBtn1->isDefault());
  EXPECT_FALSE(dialog.BitBtn1->icon().isNull());
  EXPECT_FALSE(dialog.BitBtn2->icon().isNull());
}

TEST_F(SetupDialog, WithoutASettingsFileShowsTheDefaultsAndOkCreatesTheFile) {
  TForm2 dialog(attachments_, nullptr);
  EXPECT_EQ(dialog.Edit4->text(), "RIZUDEVE");
  EXPECT_EQ(dialog.Edit7->text(), "104");
  EXPECT_EQ(dialog.Edit2->text(), "2100");
  EXPECT_EQ(dialog.Edit1->text(), "8080");
  EXPECT_EQ(dialog.Edit3->text(), "PACS");
  EXPECT_EQ(dialog.Edit9->text(), "127.0.0.1");
  EXPECT_EQ(dialog.Edit5->text(), "11112");
  EXPECT_TRUE(dialog.CheckBox4->isChecked());
  EXPECT_FALSE(dialog.CheckBox3->isChecked());
  EXPECT_FALSE(dialog.CheckBox1->isChecked());
  EXPECT_FALSE(dialog.CheckBox2->isChecked());
  // Building the dialog reads the settings but must not write them.
  EXPECT_FALSE(testsupport::Exists(SettingsFile())) << "loading must not create the file";

  dialog.show();
  // OK closes the dialog with Accepted and writes every key, so a file that did not exist is
  // created with the defaults.
  QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Saved(), kAllDefaults);
}

TEST_F(SetupDialog, LoadsEveryControlFromTheFile) {
  WriteFile(SettingsFile(),
            "[WLSSVC]\nWL_AET=\nWL_Port=1104\nDebugLog=2\nAuthentication_Enabled=yes\nHL7Port=2575\nWEBPort=80\n"
            "DeleteOld=0x1\nDeletePACS=-1\nPACS_AET=ARCHIVE\nPACS_IP=10.0.0.9\nPACS_Port=4242\n");
  TForm2 dialog(attachments_, nullptr);
  EXPECT_EQ(dialog.Edit4->text(), "") << "present but empty is empty";
  EXPECT_EQ(dialog.Edit7->text(), "1104");
  EXPECT_TRUE(dialog.CheckBox3->isChecked());
  EXPECT_TRUE(dialog.CheckBox4->isChecked()) << "yes gives the default";
  EXPECT_EQ(dialog.Edit2->text(), "2575");
  EXPECT_EQ(dialog.Edit1->text(), "80");
  EXPECT_TRUE(dialog.CheckBox1->isChecked());
  EXPECT_TRUE(dialog.CheckBox2->isChecked());
  EXPECT_EQ(dialog.Edit3->text(), "ARCHIVE");
  EXPECT_EQ(dialog.Edit9->text(), "10.0.0.9");
  EXPECT_EQ(dialog.Edit5->text(), "4242");
}

TEST_F(SetupDialog, DeletePacsInTheFileEnablesThePacsFieldsButNotTheLabels) {
  WriteFile(SettingsFile(), "[WLSSVC]\nDeletePACS=1\n");
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  dialog.PageControl1->setCurrentIndex(1);
  for (QWidget* control : {static_cast<QWidget*>(dialog.Edit3), static_cast<QWidget*>(dialog.Edit9),
                           static_cast<QWidget*>(dialog.Edit5), static_cast<QWidget*>(dialog.Button5),
                           static_cast<QWidget*>(dialog.Button4)})
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  // The labels stay disabled even while their fields are enabled.
  for (QLabel* label : {dialog.Label1, dialog.Label8, dialog.Label4})
    EXPECT_FALSE(label->isEnabled()) << label->objectName().toStdString();
}

TEST_F(SetupDialog, DeleteIfStudyInPacsSwitchesThePacsFieldsAtOnce) {
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  dialog.PageControl1->setCurrentIndex(1);
  const QWidget* switched[] = {dialog.Edit3, dialog.Edit9, dialog.Edit5, dialog.Button5, dialog.Button4};
  // CheckBox2 starts unchecked, so each click toggles it to the next value in this list.
  for (const bool checked : {true, false, true}) {
    // Clicks 6 pixels in from the left edge and halfway down, rather than at the centre of a box
    // that may be wider than its caption.
    QTest::mouseClick(dialog.CheckBox2, Qt::LeftButton, {}, QPoint(6, dialog.CheckBox2->height() / 2));
    ASSERT_EQ(dialog.CheckBox2->isChecked(), checked);
    for (const QWidget* control : switched) EXPECT_EQ(control->isEnabled(), checked) << control->objectName().toStdString();
    for (QLabel* label : {dialog.Label1, dialog.Label8, dialog.Label4}) EXPECT_FALSE(label->isEnabled());
  }
}

TEST_F(SetupDialog, OkSavesWhatTheFieldsHoldWithoutChecking) {
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  // Neither the port "abc" nor the AET with a space is checked; OK writes whatever the fields
  // hold.
  dialog.Edit7->setText("abc");
  dialog.Edit4->setText("MY AE");
  dialog.CheckBox3->setChecked(true);
  dialog.CheckBox4->setChecked(false);
  dialog.CheckBox2->setChecked(true);
  dialog.Edit9->setText("pacs.local");
  QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(Saved(),
            "[WLSSVC]\nWL_AET=MY AE\nWL_Port=abc\nDebugLog=1\nAuthentication_Enabled=0\nHL7Port=2100\nWEBPort=8080\n"
            "DeleteOld=0\nDeletePACS=1\nPACS_AET=PACS\nPACS_IP=pacs.local\nPACS_Port=11112\n");
}

TEST_F(SetupDialog, EnterInAFieldPressesOk) {
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  dialog.Edit1->setFocus();
  dialog.Edit1->setText("8081");
  // OK is the default button, so Return in a line edit closes the dialog and saves.
  QTest::keyClick(dialog.Edit1, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_NE(Saved().find("WEBPort=8081\n"), std::string::npos) << Saved();
}

TEST_F(SetupDialog, KeepsForeignContentOfTheFileByteForByte) {
  WriteFile(SettingsFile(), "; the service's file\n[Service]\nThreads=4\n\n[WLSSVC]\nWL_AET=OLD\nExtra=kept\n");
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
  // The missing keys are appended after Extra=kept with the file's LF endings, and everything
  // before them is kept unchanged.
  EXPECT_EQ(Saved(),
            "; the service's file\n[Service]\nThreads=4\n\n[WLSSVC]\nWL_AET=OLD\nExtra=kept\nWL_Port=104\nDebugLog=0\n"
            "Authentication_Enabled=1\nHL7Port=2100\nWEBPort=8080\nDeleteOld=0\nDeletePACS=0\nPACS_AET=PACS\n"
            "PACS_IP=127.0.0.1\nPACS_Port=11112\n");
}

TEST_F(SetupDialog, CancelAndEscapeWriteNothingAndKeepTheEditsForTheNextShowing) {
  WriteFile(SettingsFile(), "[WLSSVC]\nWL_AET=FILEAE\n");
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  dialog.Edit4->setText("EDITED");
  QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // Cancel writes nothing, and the result is Rejected.
  EXPECT_EQ(Saved(), "[WLSSVC]\nWL_AET=FILEAE\n");

  dialog.show();
  // The same dialog shown again keeps the text typed before Cancel; showing does not reload the
  // file.
  EXPECT_EQ(dialog.Edit4->text(), "EDITED");
  dialog.Edit7->setText("999");
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Saved(), "[WLSSVC]\nWL_AET=FILEAE\n");

  dialog.show();
  EXPECT_EQ(dialog.Edit7->text(), "999");
}

TEST_F(SetupDialog, UnwritableFolderShowsTheErrorWithThePathAndCloses) {
  WriteFile(folder_.File("plain-file"), "");
  for (const std::string& appFolder : {folder_.File("plain-file/"), folder_.File("no-such-folder/")}) {
    SCOPED_TRACE(appFolder);
    // Sets the program folder directly for this loop pass, so the dialog built next saves to a
    // path under it.
    AppFolder = appFolder;
    MessageBoxRecorder boxes;
    TForm2 dialog(attachments_, nullptr);
    dialog.show();
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    // The box shows the same message as SaveSettings with a period added, and the dialog closes
    // even though the save failed.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Unable to write to " + appFolder + "WLSServer.ini."});
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST_F(SetupDialog, PingAndEchoButtonsRunTheirAttachedWork) {
  int pings = 0, echoes = 0;
  attachments_.Attach(AttachPoint::PingButton, [&] { ++pings; });
  attachments_.Attach(AttachPoint::EchoButton, [&] { ++echoes; });
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  dialog.PageControl1->setCurrentIndex(1);
  // The buttons are disabled until CheckBox2 is checked, and a disabled button would ignore the
  // click.
  dialog.CheckBox2->setChecked(true);
  QTest::mouseClick(dialog.Button5, Qt::LeftButton);
  EXPECT_EQ(pings, 1);
  EXPECT_EQ(echoes, 0);
  QTest::mouseClick(dialog.Button4, Qt::LeftButton);
  EXPECT_EQ(echoes, 1);
  EXPECT_TRUE(dialog.isVisible()) << "the tests leave the dialog open";
}

TEST_F(SetupDialog, TabGoesOkCancelTabsThenEachTabsFieldsInTheirOrder) {
  WriteFile(SettingsFile(), "[WLSSVC]\nDeletePACS=1\n");
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_EQ(QApplication::focusWidget(), dialog.BitBtn1) << "OK has the focus when the dialog opens";

  // Starts from OK and presses Tab until focus comes back to OK, collecting names and naming the
  // tab bar after the page control. The cap of 12 ends the walk if focus never returns to OK.
  auto walk = [&] {
    QStringList names;
    dialog.BitBtn1->setFocus();
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      if (focus == dialog.BitBtn1) break;
      names << (focus == dialog.PageControl1->tabBar() ? QString("PageControl1") : focus->objectName());
    }
    return names;
  };
  // Only the current page's fields are in the chain, and the labels are never in it.
  EXPECT_EQ(walk(), QStringList({"BitBtn2", "PageControl1", "Edit4", "Edit7", "CheckBox3", "CheckBox4", "Edit1",
                                 "Edit2"}));
  dialog.PageControl1->setCurrentIndex(1);
  // On the PACS page the order is AET, Port, IP, then the buttons, then the check boxes, not top
  // to bottom: Edit9 (IP) sits above Edit5 (Port).
  EXPECT_EQ(walk(), QStringList({"BitBtn2", "PageControl1", "Edit3", "Edit5", "Edit9", "Button5", "Button4",
                                 "CheckBox2", "CheckBox1"}));
}

// With WLS_SCREENSHOT_DIR set, leaves a picture of each tab there for a person to look at.
TEST_F(SetupDialog, PicturesOfBothTabsOnTheSlateTheme) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // Applies the slate theme to the whole application, so the pictures show the dialog as that
  // theme draws it.
  ApplySlateStyle(*app);
  WriteFile(SettingsFile(), "[WLSSVC]\nDeletePACS=1\nDebugLog=1\n");
  TForm2 dialog(attachments_, nullptr);
  dialog.show();
  const char* folder = std::getenv("WLS_SCREENSHOT_DIR");
  for (int tab : {0, 1}) {
    dialog.PageControl1->setCurrentIndex(tab);
    const QPixmap picture = dialog.grab();
    // The theme must not change the dialog's fixed size.
    EXPECT_EQ(picture.size(), QSize(512, 297));
    // Writes setup-tab1.png and setup-tab2.png into the folder named by the variable.
    if (folder != nullptr) picture.save(QString("%1/setup-tab%2.png").arg(folder).arg(tab + 1));
  }
}
