#pragma once
// The Setup dialog's Echo button, without the dialog: the fields as they
// stand go to EchoSCU, and the outcome goes to the administrator.

#include <string>

inline constexpr int kEchoTimeOutSeconds = 10;
inline constexpr char kEchoOkMessage[] = "DICOM Echo OK!";
inline constexpr char kEchoFailedMessage[] = "ERROR, DICOM Echo Failed!";

// localAETitle calls, pacsAETitle is called. Shows "DICOM Echo OK!" or
// "ERROR, DICOM Echo Failed!"; returns what EchoSCU returned.
bool RunEchoTest(const std::string& localAETitle, const std::string& pacsAETitle, const std::string& pacsIP,
                 const std::string& pacsPort, int timeOut = kEchoTimeOutSeconds, int connectTimeOut = 0);
