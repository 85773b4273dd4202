/*
 * Supplies the server's module, title and identity to the TAbout constructor through a
 * TAboutProgram record.
 */
#include "server/core/about_form.h"

#include "server/core/server_identity.h"

namespace {

TAboutProgram ServerAboutProgram() {
  TAboutProgram p;
  p.module = "qxs_gdi_o_prog";
  p.title = "QXSerwer3";
  // A callable, so SERVICE_NAME is read when the identity is asked for.
  p.identity = [] { return SERVICE_NAME; };
  return p;
}

}  // namespace

TServerAbout::TServerAbout(TComponent* owner) : TAbout(owner, ServerAboutProgram()) {}
