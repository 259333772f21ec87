#pragma once
// The byte pipe between the PDU classes and one socket. Writers queue bytes
// and Flush them to the socket chunk by chunk; readers ask for exactly the
// bytes they need, fetched from the socket in blocks of at most 1024 bytes.
// Integers follow a byte order per direction: 1 little endian, any other
// value big endian (the association's Link uses 2).
//
// A staging buffer that never connects its socket collects an encoded
// message in its outgoing queue (MoveOut cuts fragments off it) or the
// received fragments of one in its incoming queue (MoveIn).

#include <cstdint>
#include <deque>
#include <memory>

#include "dicom/net/Socket.h"

// One chunk. Outgoing: Used bytes filled of Capacity. Incoming: Capacity
// bytes held, of which Used are consumed.
struct BufferSpace {
  explicit BufferSpace(uint32_t capacity);

  uint32_t Capacity = 0;
  uint32_t Used = 0;
  std::unique_ptr<uint8_t[]> Data;  // null when Capacity is 0
};

class Buffer {
 public:
  // 32600 rather than 32768, so that a whole PDU of the usual maximum
  // length fits one chunk and leaves in one send.
  static constexpr uint32_t ChunkSize = 32600;
  // The most one socket read asks for.
  static constexpr uint32_t ReadBlockSize = 1024;

  Buffer();
  virtual ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  bool SetInByteOrder(int order);
  bool SetOutByteOrder(int order);

  // Queues n bytes for sending. Always true.
  bool Write(const void* data, uint32_t n);
  Buffer& Write8(uint8_t value);
  Buffer& Write16(uint16_t value);
  Buffer& Write32(uint32_t value);
  // Sends every queued chunk, one send each; the queue is empty afterwards
  // even when a send failed. True when every send succeeded.
  bool Flush();

  // Delivers exactly n bytes, reading from the socket as needed. On failure
  // nothing is delivered and the bytes already queued stay queued.
  bool Read(void* data, uint32_t n);
  // The scalar readers deliver 0 when the read fails; ReadFailed tells.
  Buffer& Read8(uint8_t& value);
  Buffer& Read16(uint16_t& value);
  Buffer& Read32(uint32_t& value);
  // Queues the next block from the socket.
  bool ReadBlock();
  // Reads and drops n bytes, holding at most one socket block at a time.
  bool Skip(uint32_t n);
  // Takes n bytes read from in and queues them as this buffer's received bytes.
  bool MoveIn(Buffer& in, uint32_t n);
  // Moves the oldest n unsent bytes into out's outgoing queue.
  bool MoveOut(Buffer& out, uint32_t n);

  uint64_t InSize() const { return inSize_; }    // received bytes not yet consumed
  // Received bytes consumed so far (read, skipped or moved on): where the
  // readers stand in the incoming stream, so that one can tell how many
  // bytes an item really took, whatever its length field said.
  uint64_t Consumed() const { return consumed_; }
  uint32_t OutSize() const { return outSize_; }  // queued bytes not yet sent
  size_t OutgoingChunks() const { return outgoing_.size(); }
  // True once a read has failed: the incoming stream is out of step from
  // then on, so readers stop instead of counting down lengths with reads
  // that cannot succeed.
  bool ReadFailed() const { return readFailed_; }

  Socket dsocket;

 private:
  // Reads from the socket until n bytes are queued.
  bool Fill(uint32_t n);
  // Takes n queued bytes (into data, or dropped when data is null).
  void Consume(uint8_t* data, uint32_t n);

  int inByteOrder_ = 1;
  int outByteOrder_ = 1;
  std::deque<BufferSpace> incoming_;
  std::deque<BufferSpace> outgoing_;
  uint64_t inSize_ = 0;  // wider than any count from the wire, so it cannot wrap
  uint64_t consumed_ = 0;
  uint32_t outSize_ = 0;
  bool readFailed_ = false;
};
