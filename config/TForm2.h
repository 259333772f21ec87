#pragma once
// The Setup dialog: the worklist server's settings on two tabs, OK to save
// them, Cancel to keep the file as it is, and the Ping and Echo tests of the
// remote PACS. Created once at start-up, after the main window; hidden, not
// destroyed, when it closes, so edits survive until the next showing.

#include <QDialog>

#include "app/Attachments.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  // Loads the settings file from AppFolder, which the main window has set.
  TForm2(const Attachments& attachments, QWidget* parent);

  QTabWidget* PageControl1 = nullptr;

  // "Server Configuration"
  QWidget* TabSheet1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;  // "DICOM"
  QLabel* Label5 = nullptr;
  QLineEdit* Edit7 = nullptr;  // WL_Port
  QLabel* Label6 = nullptr;
  QLineEdit* Edit4 = nullptr;  // WL_AET, the local AE title
  QCheckBox* CheckBox3 = nullptr;  // DebugLog
  QCheckBox* CheckBox4 = nullptr;  // Authentication_Enabled
  QGroupBox* GroupBox3 = nullptr;  // "HL7 Port"
  QLineEdit* Edit2 = nullptr;      // HL7Port
  QGroupBox* GroupBox4 = nullptr;  // "HTTP Port"
  QLineEdit* Edit1 = nullptr;      // WEBPort

  // "Delete Rules"
  QWidget* TabSheet5 = nullptr;
  QGroupBox* GroupBox6 = nullptr;  // "Delete Old Entries"
  QCheckBox* CheckBox1 = nullptr;  // DeleteOld
  QGroupBox* GroupBox5 = nullptr;  // "Remote PACS"
  QCheckBox* CheckBox2 = nullptr;  // DeletePACS
  QLabel* Label1 = nullptr;
  QLineEdit* Edit3 = nullptr;  // PACS_AET
  QLabel* Label8 = nullptr;
  QLineEdit* Edit9 = nullptr;  // PACS_IP
  QLabel* Label4 = nullptr;
  QLineEdit* Edit5 = nullptr;      // PACS_Port
  QPushButton* Button5 = nullptr;  // Ping
  QPushButton* Button4 = nullptr;  // Echo

  QPushButton* BitBtn1 = nullptr;  // OK
  QPushButton* BitBtn2 = nullptr;  // Cancel

 private:
  void createControls();
  void setKeyboardOrder();
  void FormCreate();
  void BitBtn1Click();
  void CheckBox2Click();
  void Button5Click();
  void Button4Click();

  const Attachments& attachments_;
};
