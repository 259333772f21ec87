/*
 * Builds the Setup dialog's controls in code, fills them from the settings file and writes them
 * back on OK. The constructor creates every control first, then chains the Tab order through them,
 * then loads the file into them, so FormCreate and the handlers can rely on every pointer being
 * set. CheckBox2 alone drives the enabled state of the remote PACS fields and both test buttons.
 * Ping and Echo are handed to the attachments given at construction.
 */
#include "config/TForm2.h"

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include "app/Layout.h"
#include "app/MessageBox.h"
#include "config/WlsSettings.h"

namespace {

// The fixed client size. The tab control takes the top 258 pixels, and OK and Cancel sit below it
// at y 264.
constexpr int kClientWidth = 512;
constexpr int kClientHeight = 297;
constexpr int kPageControlHeight = 258;
// MS Sans Serif 8 point (height -11); the bold controls' height -13.
constexpr int kFontPixelSize = 11;
constexpr int kBoldPixelSize = 13;

// DejaVu Sans is wider than the layout's original font: a check box whose
// caption would be cut grows to the right, and moves left only as far as its
// group box's edge makes it.
void KeepCaptionVisible(QCheckBox* box) {
  // needed is indicator plus spacing plus caption width in the box's own font, so this must run
  // after the bold font is set. In a 232-wide group box room is 228; a box at x 70 needing 170
  // gets left = max(4, min(70, 58)) = 58 and width 170.
  constexpr int kEdge = 4;
  const int needed = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                     box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) +
                     box->fontMetrics().horizontalAdvance(box->text());
  if (needed <= box->width()) return;
  const int room = box->parentWidget()->width() - kEdge;
  const int left = std::max(kEdge, std::min(box->x(), room - needed));
  box->setGeometry(left, box->y(), needed, box->height());
}

// Line-edit text crosses between Qt and std::string as UTF-8 in both directions.
std::string Text(const QLineEdit* edit) { return edit->text().toUtf8().toStdString(); }

QString Qt8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

TForm2::TForm2(const Attachments& attachments, QWidget* parent) : QDialog(parent), attachments_(attachments) {
  createControls();
  setKeyboardOrder();
  FormCreate();
}

void TForm2::createControls() {
  setObjectName("Form2");
  setWindowTitle("Setup");
  // Fixed size, since every control is placed at absolute coordinates.
  setFixedSize(kClientWidth, kClientHeight);
  setFont(LayoutFont(*this, kFontPixelSize));
  const QFont boldFont = LayoutFont(*this, kBoldPixelSize, true);
  // Returns the control it was given, so it can wrap a Place call inline.
  const auto bold = [&boldFont](auto* control) {
    control->setFont(boldFont);
    return control;
  };

  PageControl1 = Place(new QTabWidget(this), "PageControl1", {0, 0, kClientWidth, kPageControlHeight});

  // Created without a parent; addTab makes the tab widget its owner.
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  PageControl1->addTab(TabSheet1, "Server Configuration");
  GroupBox1 = Place(new QGroupBox("DICOM", TabSheet1), "GroupBox1", {25, 6, 232, 149});
  Label5 = bold(Place(new QLabel("Port", GroupBox1), "Label5", {35, 20, 29, 16}));
  Edit7 = bold(Place(new QLineEdit("104", GroupBox1), "Edit7", {70, 17, 120, 24}));
  Label6 = bold(Place(new QLabel("AET", GroupBox1), "Label6", {33, 58, 31, 16}));
  Edit4 = bold(Place(new QLineEdit("RIZUDEVE", GroupBox1), "Edit4", {72, 55, 120, 24}));
  CheckBox3 = bold(Place(new QCheckBox("Debug Log", GroupBox1), "CheckBox3", {70, 90, 97, 17}));
  CheckBox4 = bold(Place(new QCheckBox("Authentication", GroupBox1), "CheckBox4", {70, 113, 120, 17}));
  GroupBox3 = Place(new QGroupBox("HL7 Port", TabSheet1), "GroupBox3", {263, 3, 185, 70});
  Edit2 = bold(Place(new QLineEdit("2100", GroupBox3), "Edit2", {32, 32, 120, 24}));
  GroupBox4 = Place(new QGroupBox("HTTP Port", TabSheet1), "GroupBox4", {263, 79, 185, 76});
  Edit1 = bold(Place(new QLineEdit("8080", GroupBox4), "Edit1", {32, 32, 120, 24}));
  Label5->setBuddy(Edit7);
  Label6->setBuddy(Edit4);

  TabSheet5 = new QWidget;
  TabSheet5->setObjectName("TabSheet5");
  PageControl1->addTab(TabSheet5, "Delete Rules");
  GroupBox6 = Place(new QGroupBox("Delete Old Entries", TabSheet5), "GroupBox6", {159, 5, 185, 75});
  CheckBox1 = Place(new QCheckBox("Delete Older than 2 hours", GroupBox6), "CheckBox1", {24, 38, 145, 17});
  GroupBox5 = Place(new QGroupBox("Remote PACS", TabSheet5), "GroupBox5", {56, 90, 359, 118});
  CheckBox2 = Place(new QCheckBox("Delete if Study in PACS", GroupBox5), "CheckBox2", {216, 17, 137, 17});
  Label1 = bold(Place(new QLabel("AET", GroupBox5), "Label1", {29, 30, 31, 16}));
  Edit3 = Place(new QLineEdit("PACS", GroupBox5), "Edit3", {80, 28, 121, 21});
  Label8 = bold(Place(new QLabel("IP", GroupBox5), "Label8", {43, 55, 15, 16}));
  Edit9 = Place(new QLineEdit("127.0.0.1", GroupBox5), "Edit9", {80, 55, 121, 21});
  Label4 = bold(Place(new QLabel("Port", GroupBox5), "Label4", {29, 85, 29, 16}));
  Edit5 = Place(new QLineEdit("11112", GroupBox5), "Edit5", {80, 82, 121, 21});
  Button5 = Place(new QPushButton("Ping", GroupBox5), "Button5", {233, 40, 90, 30});
  Button4 = Place(new QPushButton("Echo", GroupBox5), "Button4", {233, 76, 90, 30});
  Label1->setBuddy(Edit3);
  Label8->setBuddy(Edit9);
  Label4->setBuddy(Edit5);
  // The labels stay grey whatever the check box says; the fields and buttons
  // start as the unchecked box leaves them.
  for (QLabel* label : {Label1, Label8, Label4}) label->setEnabled(false);
  // Run once before connecting, because setChecked later fires toggled only when the state
  // changes; otherwise a box loaded as unchecked would never disable the fields.
  CheckBox2Click();
  connect(CheckBox2, &QCheckBox::toggled, this, &TForm2::CheckBox2Click);
  connect(Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
  connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);

  BitBtn1 = Place(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this), "BitBtn1",
                  {162, 264, 75, 25});
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
  BitBtn2 = Place(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this), "BitBtn2",
                  {274, 264, 75, 25});
  // Cancel closes and writes nothing; Escape does the same through QDialog.
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  // Done last, once each box has its final font and caption.
  for (QCheckBox* box : {CheckBox3, CheckBox4, CheckBox1, CheckBox2}) KeepCaptionVisible(box);
  PageControl1->setCurrentIndex(0);
}

// OK, Cancel, the tabs; then the first tab's fields, then the second tab's.
void TForm2::setKeyboardOrder() {
  // Each neighbouring pair is linked in turn, so Tab walks this array from OK to CheckBox1.
  QWidget* const order[] = {BitBtn1, BitBtn2, PageControl1, Edit4, Edit7,   CheckBox3, CheckBox4, Edit1,
                            Edit2,   Edit3,   Edit5,        Edit9, Button5, Button4,   CheckBox2, CheckBox1};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  // OK starts with focus and, being the default button, also takes Enter.
  BitBtn1->setFocus();
}

void TForm2::FormCreate() {
  const WlsSettings settings = LoadSettings(SettingsFilePath());
  Edit4->setText(Qt8(settings.WL_AET));
  Edit7->setText(Qt8(settings.WL_Port));
  CheckBox3->setChecked(settings.DebugLog);
  CheckBox4->setChecked(settings.Authentication_Enabled);
  Edit2->setText(Qt8(settings.HL7Port));
  Edit1->setText(Qt8(settings.WEBPort));
  CheckBox1->setChecked(settings.DeleteOld);
  CheckBox2->setChecked(settings.DeletePACS);  // runs CheckBox2Click when it sets the box
  Edit3->setText(Qt8(settings.PACS_AET));
  Edit9->setText(Qt8(settings.PACS_IP));
  Edit5->setText(Qt8(settings.PACS_Port));
}

void TForm2::BitBtn1Click() {
  // A fresh WlsSettings gets all eleven values from the controls, so every setting is written even
  // when unchanged; disabled PACS fields are saved as they stand.
  WlsSettings settings;
  settings.WL_AET = Text(Edit4);
  settings.WL_Port = Text(Edit7);
  settings.DebugLog = CheckBox3->isChecked();
  settings.Authentication_Enabled = CheckBox4->isChecked();
  settings.HL7Port = Text(Edit2);
  settings.WEBPort = Text(Edit1);
  settings.DeleteOld = CheckBox1->isChecked();
  settings.DeletePACS = CheckBox2->isChecked();
  settings.PACS_AET = Text(Edit3);
  settings.PACS_IP = Text(Edit9);
  settings.PACS_Port = Text(Edit5);

  std::string error;
  // The message box shows SaveSettings' error text with a full stop added.
  if (!SaveSettings(SettingsFilePath(), settings, error)) ShowSimpleMessage(error + ".");
  // The dialog closes with OK even when the file could not be written.
  accept();
}

void TForm2::CheckBox2Click() {
  // The five controls follow the box; the labels stay as createControls left them.
  const bool enabled = CheckBox2->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{Edit3, Edit9, Edit5, Button5, Button4})
    control->setEnabled(enabled);
}

// Ping and Echo do no work here; they run whatever attachments_ holds for that point.
void TForm2::Button5Click() { attachments_.Run(AttachPoint::PingButton); }

void TForm2::Button4Click() { attachments_.Run(AttachPoint::EchoButton); }
