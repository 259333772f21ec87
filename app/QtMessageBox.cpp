/*
 * Routes ShowSimpleMessage to a modal Qt box with no icon over the active window; it blocks until
 * OK is pressed.
 */
#include "app/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "app/MessageBox.h"

void InstallQtMessageBoxes() {
  SetMessageBoxFn([](const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, QString::fromUtf8(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
  });
}
