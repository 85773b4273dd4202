#pragma once
// Serial (COM) and parallel (LPT) ports in the manner of the Win32 comm API,
// over terminal devices and termios.
//
// Names: a port is named "COMn" or "LPTn" (letter case ignored, an optional
// trailing colon, any n from 1 on). The name is looked up in the registry's
// device map, HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, whose value
// names are device paths and whose data are port names; a name not found
// there is /dev/ttyS(n-1) or /dev/lp(n-1). Nothing else names a port, so no
// text a client sends can make the program open an arbitrary path.
//
// Opening never waits for a carrier and takes the device for this handle
// alone: a second open of the same port, here or in another process, fails
// with ERROR_SHARING_VIOLATION. A terminal is put into raw mode at once, so
// the bytes written reach the printer unchanged.
//
// Writes return once everything went out, once the device took nothing for
// the stall limit (true, with fewer bytes written, as a Windows port with
// write time-outs reports it), or at once when the device is gone (false).
#include <cstdint>
#include <optional>

#include "platform/rtl/text.h"
#include "platform/system/handles.h"
#include "platform/system/last_error.h"

using BYTE = std::uint8_t;
using WORD = std::uint16_t;

// Parity.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
// Stop bits.
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
// DTR and RTS control.
constexpr BYTE DTR_CONTROL_DISABLE = 0;
constexpr BYTE DTR_CONTROL_ENABLE = 1;
constexpr BYTE DTR_CONTROL_HANDSHAKE = 2;
constexpr BYTE RTS_CONTROL_DISABLE = 0;
constexpr BYTE RTS_CONTROL_ENABLE = 1;
constexpr BYTE RTS_CONTROL_HANDSHAKE = 2;
constexpr BYTE RTS_CONTROL_TOGGLE = 3;

// The serial device control block: the members the line settings touch.
struct DCB {
  DWORD DCBlength = sizeof(DCB);
  DWORD BaudRate = 0;
  bool fBinary = true;
  bool fParity = false;
  bool fOutxCtsFlow = false;
  bool fOutxDsrFlow = false;
  BYTE fDtrControl = DTR_CONTROL_ENABLE;
  bool fDsrSensitivity = false;
  bool fOutX = false;
  bool fInX = false;
  BYTE fRtsControl = RTS_CONTROL_ENABLE;
  BYTE ByteSize = 0;
  BYTE Parity = NOPARITY;
  BYTE StopBits = ONESTOPBIT;
};

// Read and write time-outs as Windows keeps them. The write time-outs,
// when not both 0, bound a whole write (multiplier x bytes + constant ms);
// the stall limit below bounds it as well.
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout = 0;
  DWORD ReadTotalTimeoutMultiplier = 0;
  DWORD ReadTotalTimeoutConstant = 0;
  DWORD WriteTotalTimeoutMultiplier = 0;
  DWORD WriteTotalTimeoutConstant = 0;
};

// A port name taken apart.
struct TPortName {
  bool serial = false;     // COM; otherwise LPT
  std::uint32_t number = 0;  // 1 or more
  // "COM12", "LPT1".
  AnsiString Text() const;
};

// The port a port text names: its first word (up to a blank, or up to and
// including a colon) must be COMn or LPTn; "COM2 baud=9600" and "com2:"
// name COM2, "COM12" names COM12. Nothing for anything else.
std::optional<TPortName> ParsePortName(const AnsiString& text);
// The device path of a port: the device map's entry, else the default path.
AnsiString PortDevicePath(const TPortName& port);
inline constexpr const char* DEVICE_MAP_KEY = "\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Opens the port that the port text names (only its name counts here).
// INVALID_HANDLE_VALUE on failure with the last error set: ERROR_INVALID_NAME
// for a text that names no port, ERROR_FILE_NOT_FOUND for a port without its
// device, ERROR_SHARING_VIOLATION for a port already open, ... The handle is
// closed with CloseHandle.
HANDLE OpenPort(const AnsiString& portText);

// Fills the members a device-control text names, leaving the others as they
// are: "baud=9600 parity=N data=8 stop=1" (also with to=, xon=, odsr=,
// octs=, dtr=, rts=, idsr=) or the older "9600,n,8,1", either with a port
// name and an optional colon in front. False (ERROR_INVALID_PARAMETER) for a
// text it cannot read; the block is then unchanged.
bool BuildCommDCBA(const AnsiString& def, DCB* dcb);
inline bool BuildCommDCB(const AnsiString& def, DCB* dcb) { return BuildCommDCBA(def, dcb); }
// The line settings of a serial port now / applied with termios. A rate the
// terminal cannot take, a byte size outside 5..8, 1.5 stop bits with more
// than 5 data bits or a device that is no terminal: false.
bool GetCommState(HANDLE port, DCB* dcb);
bool SetCommState(HANDLE port, const DCB* dcb);
// Queue sizes: the kernel's terminal queues are fixed; the sizes are checked
// (not 0) and otherwise accepted.
bool SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
bool SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
bool GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);

// Writes count bytes. True with *written == count when all went out; true
// with fewer when the device took nothing for the stall limit; false (with
// *written telling what went out) when the device is gone or refuses.
bool WritePort(HANDLE port, const void* data, DWORD count, DWORD* written);

// How long a write waits for a device that takes no byte (30 s unless set).
void SetPortStallLimit(std::uint32_t milliseconds);
std::uint32_t PortStallLimit();
