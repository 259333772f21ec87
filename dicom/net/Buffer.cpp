/*
 * Queues outgoing bytes in 32600-byte chunks until Flush sends them, and holds incoming bytes in
 * chunks sized by each socket read, consumed front to back. Reads go through Fill, which pulls
 * blocks until enough bytes are queued and marks the stream failed on a socket error, then
 * Consume, which copies or drops them while keeping inSize_ and consumed_ in step. The 16- and
 * 32-bit writers and readers split integers into halves ordered per direction. MoveIn and MoveOut
 * shift bytes from one buffer's queue to another's.
 */
#include "dicom/net/Buffer.h"

#include <algorithm>
#include <cstring>

#include "app/EventLog.h"
#include "platform/ProcessMemory.h"

// Not zeroed: every byte is written before it is read, and an outgoing
// chunk is 32600 bytes however little goes into it.
BufferSpace::BufferSpace(uint32_t capacity)
    : Capacity(capacity), Data(capacity != 0 ? std::make_unique_for_overwrite<uint8_t[]>(capacity) : nullptr) {}

Buffer::Buffer() = default;

Buffer::~Buffer() = default;

bool Buffer::SetInByteOrder(int order) {
  inByteOrder_ = order;
  return true;
}

bool Buffer::SetOutByteOrder(int order) {
  outByteOrder_ = order;
  return true;
}

bool Buffer::Write(const void* data, uint32_t n) {
  const auto* next = static_cast<const uint8_t*>(data);
  // Even a zero-byte write leaves one empty chunk here, which Flush skips.
  if (outgoing_.empty()) outgoing_.emplace_back(ChunkSize);
  while (n > 0) {
    BufferSpace& last = outgoing_.back();
    const uint32_t room = last.Capacity - last.Used;
    if (room == 0) {
      outgoing_.emplace_back(ChunkSize);
      continue;
    }
    // Strictly less: a write of exactly the room left goes below and also opens a new chunk.
    // Example: 32590 used and 10 to write fills the chunk and an empty one follows.
    if (n < room) {
      std::memcpy(last.Data.get() + last.Used, next, n);
      last.Used += n;
      outSize_ += n;
      return true;
    }
    // Filling the chunk to its end opens the next one at once.
    std::memcpy(last.Data.get() + last.Used, next, room);
    last.Used += room;
    outSize_ += room;
    next += room;
    n -= room;
    outgoing_.emplace_back(ChunkSize);
  }
  return true;
}

Buffer& Buffer::Write8(uint8_t value) {
  Write(&value, 1);
  return *this;
}

Buffer& Buffer::Write16(uint16_t value) {
  const uint8_t low = static_cast<uint8_t>(value & 0xFF);
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  // Order 1 sends 0x0102 as 02 01; any other order as 01 02.
  if (outByteOrder_ == 1) return Write8(low).Write8(high);
  return Write8(high).Write8(low);
}

Buffer& Buffer::Write32(uint32_t value) {
  const uint16_t low = static_cast<uint16_t>(value & 0xFFFF);
  const uint16_t high = static_cast<uint16_t>(value >> 16);
  // Two 16-bit writes in the same order, so order 1 sends 0x01020304 as 04 03 02 01.
  if (outByteOrder_ == 1) return Write16(low).Write16(high);
  return Write16(high).Write16(low);
}

bool Buffer::Flush() {
  bool result = true;
  // Every chunk is tried even after a send fails, so later chunks still go out.
  for (const BufferSpace& chunk : outgoing_) {
    if (chunk.Used == 0) continue;
    if (!dsocket.SendBinary(chunk.Data.get(), static_cast<int>(chunk.Used))) {
      WriteLog("ERROR, Buffer::Flush, failed socket::SendBinary, mem=" + std::to_string(platform::WorkingSetFigure()));
      result = false;
    }
  }
  outgoing_.clear();
  outSize_ = 0;
  return result;
}

bool Buffer::Fill(uint32_t n) {
  // A socket read of zero bytes counts as success, and the loop asks again.
  while (n > inSize_) {
    if (!ReadBlock()) {
      WriteLog("ERROR, Buffer::Read, failed ReadBlock");
      // Nothing resets this, so every later reader sees the stream as failed.
      readFailed_ = true;
      return false;
    }
  }
  return true;
}

// Expects n bytes queued, as Fill ensures first. A front chunk with nothing left, such as one from
// a zero-byte read, is popped before anything is taken.
void Buffer::Consume(uint8_t* data, uint32_t n) {
  while (n > 0) {
    BufferSpace& first = incoming_.front();
    const uint32_t left = first.Capacity - first.Used;
    if (left == 0) {
      incoming_.pop_front();
      continue;
    }
    // Example: 100 bytes left in the front chunk and n of 300 takes 100, pops the chunk, then
    // takes 200 from the next.
    const uint32_t take = std::min(left, n);
    if (data != nullptr) {
      std::memcpy(data, first.Data.get() + first.Used, take);
      data += take;
    }
    first.Used += take;
    inSize_ -= take;
    consumed_ += take;
    n -= take;
    // A chunk consumed to its end by a read that it satisfied waits for the next read.
    if (first.Used == first.Capacity && n > 0) incoming_.pop_front();
  }
}

bool Buffer::Read(void* data, uint32_t n) {
  if (!Fill(n)) return false;
  Consume(static_cast<uint8_t*>(data), n);
  return true;
}

Buffer& Buffer::Read8(uint8_t& value) {
  if (!Read(&value, 1)) value = 0;
  return *this;
}

Buffer& Buffer::Read16(uint16_t& value) {
  uint8_t bytes[2];
  if (!Read(bytes, 2)) {
    value = 0;
    return *this;
  }
  value = inByteOrder_ == 1 ? static_cast<uint16_t>(bytes[0] | bytes[1] << 8)
                            : static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  return *this;
}

Buffer& Buffer::Read32(uint32_t& value) {
  uint8_t bytes[4];
  if (!Read(bytes, 4)) {
    value = 0;
    return *this;
  }
  const uint32_t first = inByteOrder_ == 1 ? static_cast<uint32_t>(bytes[0] | bytes[1] << 8)
                                           : static_cast<uint32_t>(bytes[0] << 8 | bytes[1]);
  const uint32_t second = inByteOrder_ == 1 ? static_cast<uint32_t>(bytes[2] | bytes[3] << 8)
                                            : static_cast<uint32_t>(bytes[2] << 8 | bytes[3]);
  // With order 2, bytes 00 00 01 02 give 0x00000102; with order 1 the same bytes give 0x02010000.
  value = inByteOrder_ == 1 ? (second << 16 | first) : (first << 16 | second);
  return *this;
}

bool Buffer::ReadBlock() {
  uint8_t block[ReadBlockSize];
  // ChunkSize exceeds ReadBlockSize, so each call asks for at most 1024 bytes and the stack block
  // always has room.
  const int size = static_cast<int>(std::min(ChunkSize, ReadBlockSize));
  const int got = dsocket.ReadBinary(block, size);
  if (got < 0) {
    WriteLog("ERROR, Buffer::ReadBlock, Error from ReadBinary()");
    return false;
  }
  // Sized to what arrived; zero bytes gives a chunk with no storage.
  BufferSpace& chunk = incoming_.emplace_back(static_cast<uint32_t>(got));
  if (got > 0) std::memcpy(chunk.Data.get(), block, static_cast<size_t>(got));
  inSize_ += static_cast<uint32_t>(got);
  return true;
}

// Never more than one block held for a count that comes from the wire: the
// bytes are dropped as they arrive.
bool Buffer::Skip(uint32_t n) {
  while (n > 0) {
    // Example: n of 3000 with nothing queued drops each arriving block of up to 1024 bytes in
    // turn; a failed read returns false with the earlier bytes already gone.
    if (inSize_ == 0 && !Fill(1)) return false;
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, inSize_));
    Consume(nullptr, take);
    n -= take;
  }
  return true;
}

// The chunk is allocated only once its n bytes have arrived in the source,
// so a length from the wire costs no more memory than the peer really sent.
bool Buffer::MoveIn(Buffer& in, uint32_t n) {
  if (!in.Fill(n)) {
    WriteLog("ERROR, Buffer::MoveIn, in->Read");
    return false;
  }
  // A zero count queues no chunk.
  if (n == 0) return true;
  BufferSpace chunk(n);
  in.Consume(chunk.Data.get(), n);
  incoming_.push_back(std::move(chunk));
  inSize_ += n;
  return true;
}

bool Buffer::MoveOut(Buffer& out, uint32_t n) {
  // Checked before anything moves, so a refused move leaves both buffers as they were.
  if (n > outSize_) {
    WriteLog("ERROR, Buffer::MoveOut, Outsize<Byte");
    return false;
  }
  outSize_ -= n;
  while (n > 0) {
    BufferSpace& first = outgoing_.front();
    // A partial take shifts the rest to the chunk's start, keeping those bytes first in line for
    // the next MoveOut or Flush.
    if (first.Used > n) {
      out.Write(first.Data.get(), n);
      std::memmove(first.Data.get(), first.Data.get() + n, first.Used - n);
      first.Used -= n;
      return true;
    }
    // Empty chunks are popped without a write; n drops only by the bytes moved.
    if (first.Used > 0) out.Write(first.Data.get(), first.Used);
    n -= first.Used;
    outgoing_.pop_front();
  }
  return true;
}
