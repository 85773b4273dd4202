#pragma once
// The editor's view of a label: the zoom in force and the field catalogue
// with the sample values the fields show. The main window owns one view and
// makes it current; the elements read the current view whenever they draw,
// compute their frames or answer a hit test.
#include <array>
#include <cstdint>

#include "platform/rtl/text.h"

// One field of the catalogue.
struct _mok_info {
  AnsiString caption;  // the field panel's caption; begins with one blank
  AnsiString example;  // the sample value used when no saved one is taken
  std::int32_t field_id = 0;       // 1..339
  unsigned char use_count = 0;     // elements of the label showing the field
  unsigned char chosen = 0;        // the field last chosen in the panel
  unsigned char value_kind = 0;    // 0 text, 1 number with a decimal comma, 2 date
  unsigned char max_length = 0;    // the field's longest value in characters
};

constexpr int kFieldCount = 339;
using FieldCatalogue = std::array<_mok_info, kFieldCount>;

// Fills the catalogue in its own order (not the order of field ids), the
// localised captions and examples through the language database. Use
// counts and marks are left as they are.
void FillFieldCatalogue(FieldCatalogue& catalogue);

class EditorView {
 public:
  // A view at zoom 1 for a screen of the given pixels per inch, with the
  // catalogue filled and every sample value set to its field's example.
  explicit EditorView(int screen_ppi);
  // The same for the platform's screen.
  EditorView();

  // Sets the zoom factor (2, 1, 0.5 or 0.25) and dpm with it.
  void SetMag(float m);

  // Catalogue index of the first entry holding the field id; -1 for none.
  int FindField(std::int32_t field_id) const;
  // The field's sample value; empty for a field id no entry holds.
  const AnsiString& SampleOf(std::int32_t field_id) const;
  // The field's catalogue maximum length; 0 for a field id no entry holds.
  unsigned char MaxLengthOf(std::int32_t field_id) const;

  int ppi = 96;                 // the screen's pixels per inch
  unsigned char base_dpm = 4;   // screen pixels per millimetre, rounded up
  float mag = 1;                // zoom factor
  unsigned char dpm = 4;        // pixels per millimetre at the zoom in force
  FieldCatalogue mok_info;
  std::array<AnsiString, kFieldCount> moks;  // sample values, catalogue order
};

// The view the elements read: the one made current, else a view of the
// platform's screen made on first use.
EditorView& CurrentView();
// Makes a view current (the caller keeps it alive while it is current);
// null goes back to the built-in view.
void SetCurrentView(EditorView* view);
