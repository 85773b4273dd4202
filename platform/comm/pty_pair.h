#pragma once
// A pseudo-terminal pair for tests of the ports: the port end (a terminal
// device the program opens by its path, mapped to a port name through the
// registry's device map) and the far end, where a test reads what the
// program sent, as a printer on the cable would.
#include <cstdint>
#include <string>

#include "platform/rtl/text.h"

class TPtyPair {
 public:
  // Opens a new pair; Ok() tells whether it worked.
  TPtyPair();
  ~TPtyPair();
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  bool Ok() const { return far_ >= 0 && near_ >= 0; }
  // The path of the port end ("/dev/pts/N").
  const AnsiString& PortPath() const { return path_; }
  // Enters the port end into the device map as `portName` ("COM2").
  void MapAs(const AnsiString& portName) const;

  // Reads at the far end until `count` bytes came or `timeoutMs` passed.
  std::string Read(std::size_t count, std::uint32_t timeoutMs);
  // Reads at the far end until nothing came for `quietMs` (or `timeoutMs`
  // passed in all).
  std::string ReadUntilQuiet(std::uint32_t quietMs, std::uint32_t timeoutMs);
  // Takes the far end away: the device is gone for the port end.
  void CloseFar();

 private:
  int far_ = -1;
  int near_ = -1;
  AnsiString path_;
};
