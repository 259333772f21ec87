#pragma once
// A DICOM acceptor of our own on a loopback port, playing a script: send
// these bytes (at once, or a byte at a time), expect those, read one PDU,
// wait, close or reset. It accepts one connection on a thread of its own;
// every wait of it has a deadline, so a test can fail but never hang.

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ElementBytes.h"  // Bytes, Text, Concat, Hex

namespace testsupport {

class ScriptedPeer {
 public:
  struct Step {
    enum class Kind { Send, Trickle, Expect, ReadPdu, Wait, Close, Reset, WaitForClose } kind;
    Bytes bytes;
    uint8_t pduType = 0;  // ReadPdu: the type expected; 0 takes any
    int ms = 0;  // Wait: the pause; Trickle: the gap between two bytes
  };

  static Step Send(Bytes bytes) { return {Step::Kind::Send, std::move(bytes), 0, 0}; }
  // Sends the bytes one by one, each in a segment of its own, gapMs apart:
  // a slow or congested peer.
  static Step Trickle(Bytes bytes, int gapMs) { return {Step::Kind::Trickle, std::move(bytes), 0, gapMs}; }
  // The next bytes from the requester must be exactly these.
  static Step Expect(Bytes bytes) { return {Step::Kind::Expect, std::move(bytes), 0, 0}; }
  // The next PDU, read whole by its length field; kept in Pdus().
  static Step ReadPdu(uint8_t type = 0) { return {Step::Kind::ReadPdu, {}, type, 0}; }
  static Step Wait(int ms) { return {Step::Kind::Wait, {}, 0, ms}; }
  // Closes in order (FIN).
  static Step Close() { return {Step::Kind::Close, {}, 0, 0}; }
  // Drops the connection with a reset (RST).
  static Step Reset() { return {Step::Kind::Reset, {}, 0, 0}; }
  // Reads until the requester closes; what arrives is kept in Received().
  static Step WaitForClose() { return {Step::Kind::WaitForClose, {}, 0, 0}; }

  // Listens at once; the script starts with the first connection.
  explicit ScriptedPeer(std::vector<Step> steps, int deadlineMs = 5000);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::string Port() const { return std::to_string(port_); }

  // Waits for the script to end. The results below are read after it.
  void Finish();
  // What went against the script ("expected ... got ..."); empty when all went as written.
  const std::vector<std::string>& Failures() const { return failures_; }
  // Every byte the requester sent, in order.
  const Bytes& Received() const { return received_; }
  // The PDUs read by ReadPdu steps, whole.
  const std::vector<Bytes>& Pdus() const { return pdus_; }
  // Connections made to the port, the scripted one included.
  int Connections() const { return connections_; }
  // Whether the requester closed the connection before the script ended or
  // during WaitForClose.
  bool RequesterClosed() const { return requesterClosed_; }

 private:
  void Run(std::vector<Step> steps);
  bool ReadExactly(size_t n, Bytes& into);
  void Fail(std::string what) { failures_.push_back(std::move(what)); }

  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
  int deadlineMs_;
  std::thread thread_;
  bool finished_ = false;

  std::vector<std::string> failures_;
  Bytes received_;
  std::vector<Bytes> pdus_;
  int connections_ = 0;
  bool requesterClosed_ = false;
};

// A TCP port on 127.0.0.1 where nothing listens, kept so for as long as it lives.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::string Port() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A loopback port the system has just handed out and taken back, free for
// another listener (one started by a test, say) to bind.
uint16_t FreeLoopbackPort();

// "04 00 00 00 00 6A" as bytes; blanks and line breaks are ignored. The way
// back, bytes as text, is Hex(const Bytes&) beside Concat.
Bytes Hex(const std::string& text);

}  // namespace testsupport
