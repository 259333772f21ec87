#include "app/TDPForm.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>

#include "app/AppFolder.h"
#include "app/FileVersion.h"
#include "app/MessageBox.h"

namespace {

constexpr int kClientWidth = 468;
constexpr int kClientHeight = 280;
constexpr int kStatusBarHeight = 19;
constexpr char kCaption[] = "DICOM Worklist Server";
constexpr char kWebAddress[] = "velmora.example";

}  // namespace

TDPForm::TDPForm(const Attachments& attachments, std::string programFile, QWidget* parent)
    : QWidget(parent), attachments_(attachments), programFile_(std::move(programFile)) {
  if (programFile_.empty()) programFile_ = ProgramFilePath();
  createControls();
  FormCreate();
}

void TDPForm::createControls() {
  setObjectName("DPForm");
  setWindowTitle(kCaption);
  setFixedSize(kClientWidth, kClientHeight);

  Button4 = new QPushButton("Setup", this);
  Button4->setObjectName("Button4");
  Button4->setGeometry(16, 36, 92, 40);
  connect(Button4, &QPushButton::clicked, this, &TDPForm::Button4Click);

  Button1 = new QPushButton("About", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(16, 82, 92, 40);
  connect(Button1, &QPushButton::clicked, this, &TDPForm::Button1Click);

  Button3 = new QPushButton("End", this);
  Button3->setObjectName("Button3");
  Button3->setGeometry(16, 128, 92, 40);
  connect(Button3, &QPushButton::clicked, this, &TDPForm::Button3Click);

  setTabOrder(Button4, Button1);
  setTabOrder(Button1, Button3);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(128, 24, 313, 160);
  Image1->setPixmap(QPixmap(":/app/logo.png"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Label4 = new QLabel(kWebAddress, this);
  Label4->setObjectName("Label4");
  Label4->setGeometry(203, 231, 174, 23);
  QFont webFont;
  webFont.setFamilies({"Calibri", "Carlito"});
  webFont.setPixelSize(19);
  webFont.setBold(true);
  Label4->setFont(webFont);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
}

void TDPForm::FormCreate() {
  AppFolder = FolderOf(programFile_);
  attachments_.Run(AttachPoint::MainWindowCreated);
}

void TDPForm::Button4Click() { attachments_.Run(AttachPoint::SetupCommand); }

void TDPForm::Button1Click() { ShowSimpleMessage(AboutText(FileVersionText(programFile_))); }

void TDPForm::Button3Click() { close(); }

void TDPForm::FormClose() { attachments_.Run(AttachPoint::MainWindowClosing); }

// End, the close box and the system menu all arrive here.
void TDPForm::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  event->accept();
}
