/*
 * Turns frames into length-prefixed little-endian bytes and cuts a received byte stream back into
 * frames. Writing appends to a caller's buffer, so several frames can queue in one string. Reading
 * works on the bytes from start_ on and moves start_ past a frame once it has parsed whole, so an
 * incomplete frame stays put for the next call.
 */
#include "platform/dde/dde_frame.h"

#include <algorithm>

namespace qx::dde {
namespace {

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t Get32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Takes a length-prefixed field at pos of a payload of n bytes.
bool TakeField(const char* p, std::size_t n, std::size_t& pos, std::size_t max, std::string& out) {
  // pos never exceeds n, so the unsigned subtractions here cannot wrap.
  if (n - pos < 4) return false;
  const std::uint32_t len = Get32(p + pos);
  pos += 4;
  if (len > max || len > n - pos) return false;
  out.assign(p + pos, len);
  pos += len;
  return true;
}

}  // namespace

void AppendFrame(std::string& s, const Frame& f) {
  const std::size_t payload = kFrameFixedPayload + f.topic.size() + f.item.size() + f.data.size();
  const std::size_t need = s.size() + 4 + payload;
  if (need > s.capacity()) s.reserve(std::max(need, 2 * s.capacity()));  // growth stays geometric
  Put32(s, static_cast<std::uint32_t>(payload));
  s.push_back(static_cast<char>(f.kind));
  s.push_back(static_cast<char>(f.flags));
  s.push_back(0);
  s.push_back(0);
  Put32(s, f.seq);
  Put32(s, f.value);
  Put32(s, f.format);
  Put32(s, static_cast<std::uint32_t>(f.topic.size()));
  s += f.topic;
  Put32(s, static_cast<std::uint32_t>(f.item.size()));
  s += f.item;
  Put32(s, static_cast<std::uint32_t>(f.data.size()));
  s += f.data;
}

std::string EncodeFrame(const Frame& f) {
  std::string s;
  AppendFrame(s, f);
  return s;
}

FrameReader::Result FrameReader::Next(Frame& f) {
  const std::size_t have = buffer_.size() - start_;
  if (have < 4) return Result::NeedMore;
  const char* p = buffer_.data() + start_;
  const std::uint32_t len = Get32(p);
  // Checked before waiting for the body, so a length over the limit fails at once instead of
  // making the buffer grow. The minimum is 28: a 16-byte head and the length words of three empty
  // fields.
  if (len < kFrameFixedPayload || len > kMaxFramePayload) return Result::Bad;
  if (have - 4 < len) return Result::NeedMore;
  const char* q = p + 4;
  const auto kind = static_cast<std::uint8_t>(q[0]);
  if (kind < static_cast<std::uint8_t>(FrameKind::Connect) ||
      kind > static_cast<std::uint8_t>(FrameKind::AdviseAck))
    return Result::Bad;
  f.kind = static_cast<FrameKind>(kind);
  f.flags = static_cast<std::uint8_t>(q[1]);
  f.seq = Get32(q + 4);
  f.value = Get32(q + 8);
  f.format = Get32(q + 12);
  std::size_t pos = 16;
  // pos must land exactly on len; leftover bytes make the frame bad.
  if (!TakeField(q, len, pos, kMaxName, f.topic) || !TakeField(q, len, pos, kMaxName, f.item) ||
      !TakeField(q, len, pos, kMaxFramePayload, f.data) || pos != len)
    return Result::Bad;
  start_ += 4 + len;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 65536 && start_ * 2 > buffer_.size()) {
    // Erasing once more than half the buffer is consumed keeps the copying proportional to the
    // bytes read.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return Result::Got;
}

}  // namespace qx::dde
