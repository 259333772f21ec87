#pragma once
// One DICOM association, seen from the requesting side: the connection, one
// object of every PDU, the choice of the presentation context messages
// travel on, the release, and the transfer of messages (command sets and
// data sets) over P-DATA-TF. One object serves exactly one association.

#include <cstdint>
#include <string>
#include <vector>

#include "dicom/net/AAbortRQ.h"
#include "dicom/net/AAssociate.h"
#include "dicom/net/AAssociateRJ.h"
#include "dicom/net/ARelease.h"
#include "dicom/net/Buffer.h"
#include "dicom/net/PDataTF.h"

class DcmObj;

// Our implementation class UID: a root under 2.25 (derived from a UUID, so
// it needs no registration) followed by ".999".
inline constexpr char kImplementationClassUID[] = "2.25.157324305791783451763246846505329224980.999";
inline constexpr char kImplementationVersionName[] = "VelmoraSoft";
// The default transfer syntax: the one every acceptor must take, and the
// one whose data sets carry no VR.
inline constexpr char kImplicitVRLittleEndian[] = "1.2.840.10008.1.2";
// The largest PDU we take, and the most we send whatever the acceptor takes.
inline constexpr uint32_t kMaximumPDULength = 16384;

class PDU_Service {
 public:
  PDU_Service();
  PDU_Service(const PDU_Service&) = delete;
  PDU_Service& operator=(const PDU_Service&) = delete;
  ~PDU_Service();

  // The caller fills assocRQ (titles, application context, presentation
  // contexts) first. True when the acceptor accepted and a context with a
  // recognised transfer syntax was chosen.
  bool Connect(const std::string& host, const std::string& port);
  // Keeps every accepted context, and chooses the first whose transfer
  // syntax is one this system handles.
  bool InterogateAAssociateAC();
  // The transfer syntax of an accepted context.
  bool GetTransferSyntaxUID(uint8_t contextID, std::string& text) const;
  // While connected: A-RELEASE-RQ, the answer, then the connection is closed.
  // Always true.
  bool Release();

  // Sends dataSet on the chosen context; mode 1 a command set, 0 a data set.
  // sopClassUID is not used: there is one chosen context.
  bool Write(DcmObj& dataSet, const std::string& sopClassUID, uint8_t mode);
  // Reads PDUs until a whole message has arrived and decodes it into dataSet.
  // Protocol errors abort the association.
  bool Read(DcmObj& dataSet);
  bool ParseDCMIntoRawVR(DcmObj& dataSet, Buffer& buffer);
  bool ParseRawVRIntoDCM(Buffer& buffer, DcmObj& dataSet, uint8_t contextID);

  // Every message sent or received is dumped into the event log.
  bool DumpMessages = false;
  // The accepted contexts of the answer, in answer order; assocAC owns them.
  std::vector<PresentationContextAccept*> AcceptedContexts;
  Buffer Link;
  AAssociateRQ assocRQ;
  AAssociateAC assocAC;
  AAssociateRJ assocRJ;
  AReleaseRQ releaseRQ;
  AReleaseRP releaseRP;
  AAbortRQ abortRQ;
  PDataTF pdata;

 private:
  bool ConnectAndNegotiate(const std::string& host, const std::string& port);
  // A-ABORT, then the connection is closed.
  void Abort();
  void DumpLines(const char* direction, DcmObj& dataSet);
};
