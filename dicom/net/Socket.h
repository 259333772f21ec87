#pragma once
// One outgoing TCP connection (IPv4): blocking sends, reads that wait at most
// the read time-out, and a trace of the traffic in the log file at LogLevel
// above 2. Every failure is logged once and reported by the return value.

#include <netinet/in.h>

#include <string>

class Socket {
 public:
  Socket();
  virtual ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // host: a dotted address or a name; a text that starts with a non-zero
  // number is always taken as an address. port: a number (its low 16 bits)
  // or a service name. True when the connection stands.
  bool Connect(const std::string& host, const std::string& port);
  // Takes over a stream socket that is already connected (one end of a
  // socketpair, say) as this object's connection: read, sent on and closed
  // as if Connect had made it. An open connection is dropped first. False,
  // and the descriptor left to the caller, when it is no stream socket.
  bool Attach(int descriptor);
  // Hands the whole block to the system, waiting for room at most the read
  // time-out (then the connection is closed). False when not connected or
  // on error.
  bool SendBinary(const void* data, int length);
  // The bytes of the first block that arrives (at most size, at least 1), or
  // -1: not connected, time-out (connection closed), peer closed (connection
  // closed) or a receive error (connection kept).
  int ReadBinary(void* buffer, int size);
  // Drops the connection at once: the peer sees a reset. Always true.
  bool Close();
  // Seconds ReadBinary waits for data; 120 after construction. Always true.
  bool SetTimeOut(int seconds);
  // Seconds Connect waits for the peer; 0, the default, leaves it to the system.
  bool SetConnectTimeOut(int seconds);

  bool IsConnected() const { return connected_; }

 private:
  bool ConnectWithin(int seconds);
  void Trace(const char* direction, const void* data, int length) const;

  int handle_ = -1;  // -1: no connection (descriptor 0 is a valid socket)
  bool connected_ = false;
  int readTimeOut_ = 120;
  int connectTimeOut_ = 0;
  sockaddr_in peer_{};
};
