#pragma once
// The Verification service user: does the remote application answer a
// C-ECHO? Open an association, send one request, judge the response,
// release.

#include <string>

class PDU_Service;

inline constexpr char kVerificationSOPClassUID[] = "1.2.840.10008.1.1";

// True when the remote application answered the C-ECHO with success.
// timeOut bounds every read, in seconds; connectTimeOut bounds the TCP
// connection attempt (0: the system's own, as the Setup dialog has it).
bool EchoSCU(const std::string& callingAETitle, const std::string& calledAETitle, const std::string& host,
             const std::string& port, int timeOut, int connectTimeOut = 0);

// Fills the request of service (titles blank-padded to 16 characters, one
// presentation context with implicit VR little endian) and connects it.
bool OpenAssociation(PDU_Service& service, const std::string& callingAETitle, const std::string& calledAETitle,
                     const std::string& host, const std::string& port, const std::string& abstractSyntaxUID,
                     int timeOut);
// Builds the C-ECHO-RQ, with the next message ID, and sends it.
bool WriteEchoRQ(PDU_Service& service, const std::string& sopClassUID);
// Reads the next message: a C-ECHO-RSP with Status 0 (or none) is success;
// a Status that is not two bytes long is not.
bool ReadEchoRSP(PDU_Service& service);
