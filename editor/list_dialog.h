#pragma once
// The element list dialog: one line per element of the label, so that an
// element hard to hit with the mouse can be chosen. Its result is the
// chosen line's 1-based position, or 256 when nothing was chosen.
#include <memory>
#include <vector>

#include "editor/element_dialog.h"

class Bazowy;
class TListBox;
class EditorView;

// The line for the element in slot `slot` (0-based), in 8-bit text.
AnsiString ElementListLine(int slot, const Bazowy& element, const EditorView& view);

class Td_lista : public TElementDialog {
  QX_PERSISTENT(Td_lista, TElementDialog)
 public:
  explicit Td_lista(TComponent* owner);

  static constexpr TModalResult kNothingChosen = 256;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void b_okClick(TObject* sender);
  void b_cancelClick(TObject* sender);
  void lb_listaDblClick(TObject* sender);

  TListBox* lb_lista = nullptr;

 private:
  int selected_ = 255;
};

extern Td_lista* d_lista;
