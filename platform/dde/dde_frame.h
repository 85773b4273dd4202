#pragma once
// The frames DDE peers exchange on a conversation's socket.
//
// A frame is its payload length (32 bits, little-endian) and the payload:
// kind, flags, two reserved bytes, sequence number, value and format (32
// bits each), then topic, item and data, each a 32-bit length and its bytes.
// A reader checks every stated length against the limits and the bytes that
// are there before it allocates anything.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx::dde {

enum class FrameKind : std::uint8_t {
  Connect = 1,      // client: topic (empty: any), item = service name
  ConnectReply,     // server: value 1 accepted (topic = the conversation's), 0 refused
  Request,          // client: item, format
  Poke,             // client: item, format, data
  Execute,          // client: data
  AdviseStart,      // client: item, format, flags
  AdviseStop,       // client: item, format
  Reply,            // server: sequence of the transaction; value; data when HasData
  AdviseData,       // server: topic, item, format, data when HasData
  AdviseAck,        // client: the answer to an advise that asked for one
};

enum FrameFlags : std::uint8_t {
  HasData = 0x01,
  AckRequested = 0x02,
  NoData = 0x04,
};

struct Frame {
  FrameKind kind = FrameKind::Connect;
  std::uint8_t flags = 0;
  std::uint32_t seq = 0;
  std::uint32_t value = 0;
  std::uint32_t format = 0;
  std::string topic;
  std::string item;
  std::string data;
};

constexpr std::size_t kMaxName = 255;                   // topic, item, service
constexpr std::size_t kMaxFramePayload = 16u << 20;     // data up to 16 MiB
constexpr std::size_t kFrameFixedPayload = 4 + 4 * 3 + 4 * 3;

// The frame's bytes, length word included.
std::string EncodeFrame(const Frame& f);
// The same bytes added to the end of `out`.
void AppendFrame(std::string& out, const Frame& f);

// Collects the bytes of a socket and cuts them into frames.
class FrameReader {
 public:
  enum class Result { NeedMore, Got, Bad };
  void Feed(const char* bytes, std::size_t n) { buffer_.append(bytes, n); }
  // Got: f holds the next frame. Bad: the stream is damaged (a length out
  // of bounds, fields that overrun the frame, an unknown kind); nothing
  // more can be read from it.
  Result Next(Frame& f);
  bool Empty() const { return buffer_.size() == start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace qx::dde
