/*
 * Builds the main window: a fixed 468 by 280 form with Setup, About and End buttons, a logo, a web
 * label and a status bar, each placed by pixel. Construction builds the controls, then sets
 * AppFolder from the program file and runs the creation work. Setup and closing run their attached
 * work, and About shows the version of the program file. The attachments object is held by
 * reference and must outlive the window.
 */
#include "app/TDPForm.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>

#include "app/AppFolder.h"
#include "app/FileVersion.h"
#include "app/Layout.h"
#include "app/MessageBox.h"

namespace {

constexpr int kClientWidth = 468;
constexpr int kClientHeight = 280;
constexpr int kStatusBarHeight = 19;
// "MS Sans Serif" with a character height of 14 px.
constexpr int kFontPixelSize = 14;
constexpr char kCaption[] = "DICOM Worklist Server";
constexpr char kWebAddress[] = "velmora.example";

}  // namespace

TDPForm::TDPForm(const Attachments& attachments, std::string programFile, QWidget* parent)
    : QWidget(parent), attachments_(attachments), programFile_(std::move(programFile)) {
  // An empty path stands for the running program itself.
  if (programFile_.empty()) programFile_ = ProgramFilePath();
  createControls();
  FormCreate();
}

void TDPForm::createControls() {
  setObjectName("DPForm");
  setWindowTitle(kCaption);
  setFixedSize(kClientWidth, kClientHeight);
  setFont(LayoutFont(*this, kFontPixelSize));

  Button4 = addButton("Button4", "Setup", {16, 36, 92, 40}, &TDPForm::Button4Click);
  Button1 = addButton("Button1", "About", {16, 82, 92, 40}, &TDPForm::Button1Click);
  Button3 = addButton("Button3", "End", {16, 128, 92, 40}, &TDPForm::Button3Click);
  // The tab order follows the buttons from top to bottom: Setup, About, End.
  setTabOrder(Button4, Button1);
  setTabOrder(Button1, Button3);

  Image1 = Place(new QLabel(this), "Image1", {128, 24, 313, 160});
  Image1->setPixmap(QPixmap(":/app/logo.png"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Label4 = Place(new QLabel(kWebAddress, this), "Label4", {203, 231, 174, 23});
  // Calibri, 19 px, bold; Carlito has its metrics.
  QFont webFont = LayoutFont(*this, 19, true);
  webFont.setFamilies({"Calibri", "Carlito"});
  Label4->setFont(webFont);

  // The bar spans the full width along the bottom 19 pixels, with its top at 280 - 19 = 261.
  StatusBar1 = Place(new QStatusBar(this), "StatusBar1",
                     {0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight});
  StatusBar1->setSizeGripEnabled(false);
}

QPushButton* TDPForm::addButton(const char* name, const char* caption, const QRect& geometry, void (TDPForm::*click)()) {
  QPushButton* button = Place(new QPushButton(caption, this), name, geometry);
  connect(button, &QPushButton::clicked, this, click);
  return button;
}

void TDPForm::FormCreate() {
  // AppFolder is set before the creation work runs, because that work reads it.
  AppFolder = FolderOf(programFile_);
  attachments_.Run(AttachPoint::MainWindowCreated);
}

void TDPForm::Button4Click() { attachments_.Run(AttachPoint::SetupCommand); }

void TDPForm::Button1Click() { ShowSimpleMessage(AboutText(FileVersionText(programFile_))); }

void TDPForm::Button3Click() { close(); }

void TDPForm::FormClose() { attachments_.Run(AttachPoint::MainWindowClosing); }

// End, the close box and the system menu all arrive here.
void TDPForm::closeEvent(QCloseEvent* event) {
  // closed_ limits the closing work to one run, even if more close events arrive.
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  event->accept();
}
