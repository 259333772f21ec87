#pragma once
// The main window: the administrator's home screen with Setup, About and End.

#include <QWidget>
#include <string>

#include "app/Attachments.h"

class QLabel;
class QPushButton;
class QStatusBar;

class TDPForm : public QWidget {
  Q_OBJECT

 public:
  // programFile: the program file whose folder becomes AppFolder and whose
  // version About shows.
  explicit TDPForm(const Attachments& attachments, std::string programFile = {}, QWidget* parent = nullptr);

  QPushButton* Button4 = nullptr;  // Setup
  QPushButton* Button1 = nullptr;  // About
  QPushButton* Button3 = nullptr;  // End
  QLabel* Image1 = nullptr;
  QLabel* Label4 = nullptr;
  QStatusBar* StatusBar1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  QPushButton* addButton(const char* name, const char* caption, const QRect& geometry, void (TDPForm::*click)());
  void FormCreate();
  void Button4Click();
  void Button1Click();
  void Button3Click();
  void FormClose();

  const Attachments& attachments_;
  std::string programFile_;
  bool closed_ = false;
};
