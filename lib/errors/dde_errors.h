#pragma once
// Errors of the DDE server and client components: "DDE/S/" (server) or
// "DDE/C/" (client), the code, the DDE management library's error name and
// the item or command concerned.
#include <cstdint>

#include "lib/errors/em_exception.h"

class EMDDEError : public EMException {
  QX_EM_CLASS(EMDDEError, EMException)

 public:
  bool ServerSide() const { return server_; }
  std::int32_t Code() const { return code_; }
  std::uint32_t DdeError() const { return ddeError_; }
  const AnsiString& Text() const { return text_; }

  std::int32_t VexIcon() const override;
  // "DDE/S/322/DLL_USAGE", "DDE/C/305/NOTPROCESSED/cena"; "/?" for a DDE
  // error number outside the library's list (0 among them).
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

 protected:
  // ddeError: the DDE library's error number (DdeGetLastError or the
  // initialisation's result), 0 when there is none. text: the item or
  // command concerned, may be empty.
  EMDDEError(bool serverSide, std::int32_t code, std::uint32_t ddeError,
             const Exception* inner = nullptr, AnsiString text = AnsiString());

 private:
  bool server_;
  std::int32_t code_;
  std::uint32_t ddeError_;
  AnsiString text_;
};
