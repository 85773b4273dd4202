// Drawing, hit testing and frames of the elements on the editor's canvas.
// Until the canvas drawing is in place the elements draw nothing, are never
// hit and keep the frame they have.
#include "labeldoc/elements.h"

void Bazowy::Paint(TCanvas*, int, int, unsigned char, unsigned char) {}
unsigned char Bazowy::IsClicked(int, int, unsigned char) { return 0; }
void Bazowy::GetFrame(TRect*) {}

#define QX_ELEMENT_DRAWING(Class)                                                       \
  void Class::Paint(TCanvas* c, int sx, int sy, unsigned char mode, unsigned char l) {  \
    Bazowy::Paint(c, sx, sy, mode, l);                                                  \
  }                                                                                     \
  unsigned char Class::IsClicked(int x, int y, unsigned char l) {                       \
    return Bazowy::IsClicked(x, y, l);                                                  \
  }                                                                                     \
  void Class::GetFrame(TRect* out) {                                                    \
    if (out) *out = frame;                                                              \
  }

QX_ELEMENT_DRAWING(TextStatic)
QX_ELEMENT_DRAWING(Mok)
QX_ELEMENT_DRAWING(Barcode)
QX_ELEMENT_DRAWING(Line)
QX_ELEMENT_DRAWING(Shape)
QX_ELEMENT_DRAWING(Image)
