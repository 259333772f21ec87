/*
 * Runs one C-ECHO with the fields as given, shows the administrator a fixed success or failure
 * message, and returns the same outcome.
 */
#include "dicom/net/EchoTest.h"

#include "app/MessageBox.h"
#include "dicom/net/EchoSCU.h"

bool RunEchoTest(const std::string& localAETitle, const std::string& pacsAETitle, const std::string& pacsIP,
                 const std::string& pacsPort, int timeOut, int connectTimeOut) {
  const bool answered = EchoSCU(localAETitle, pacsAETitle, pacsIP, pacsPort, timeOut, connectTimeOut);
  ShowSimpleMessage(answered ? kEchoOkMessage : kEchoFailedMessage);
  return answered;
}
