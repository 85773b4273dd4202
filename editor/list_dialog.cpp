/*
 * Shows the label's elements as text lines and returns the chosen one as the modal result.
 * FormShow rebuilds the list from the main window at each showing; the buttons record the choice
 * in selected_, empty the list and close, and FormClose turns selected_ into the result. The value
 * 255 in selected_ stands for no choice.
 */
#include "editor/list_dialog.h"

#include <cstdio>

#include "editor/main_form.h"
#include "labeldoc/editor_view.h"
#include "labeldoc/elements.h"
#include "platform/gui/list_controls.h"

Td_lista* d_lista = nullptr;

AnsiString ElementListLine(int slot, const Bazowy& element, const EditorView& view) {
  // Slot 4 gives " 5) ". Even a ten-digit number needs only 13 bytes with the closing zero, so 16
  // are enough.
  char number[16];
  std::snprintf(number, sizeof number, "%2u) ", static_cast<unsigned>(slot + 1));
  AnsiString line = number;
  // The caption of a field element, in capitals; it comes from the language
  // file, so the line grows with it.
  auto field_caption = [&view](std::int32_t field_id) -> AnsiString {
    // FindField answers a negative index for an unknown id; the error text is returned then, as
    // mok_info must not be indexed with it.
    const int i = view.FindField(field_id);
    if (i < 0) return A("Nieznany (Wewnętrzny błąd !!)");
    return AnsiUpperCase(view.mok_info[i].caption);
  };
  // The casts are unchecked and rely on kind naming the real class: 1 is TextStatic, 2 and 7 are
  // Mok, 5 is Shape. A new kind needs its own case, or it is listed with the error text.
  switch (element.kind) {
    case 1:
      line += "TEXT [" + static_cast<const TextStatic&>(element).Text() + "]";
      break;
    case 2:
      line += "Pole: " + field_caption(static_cast<const Mok&>(element).field_id);
      break;
    case 3:
      line += "Pole: KOD KRESKOWY";
      break;
    case 4:
      line += "LINIA";
      break;
    case 5:
      switch (static_cast<const Shape&>(element).shape_kind) {
        case 0: line += A("KSZTAŁT [PROSTOKĄT]"); break;
        case 1: line += A("KSZTAŁT [ZAOKRĄGLONY PROSTOKĄT]"); break;
        case 2: line += A("KSZTAŁT [ELIPSA]"); break;
        default: line += A("KSZTAŁT [!NIEZNANY!]"); break;
      }
      break;
    case 6:
      line += "OBRAZEK";
      break;
    case 7:
      line += "Grafika: " + field_caption(static_cast<const Mok&>(element).field_id);
      break;
    default:
      line += A("Nieznany  (Wewnętrzny błąd !!)");
      break;
  }
  return line;
}

Td_lista::Td_lista(TComponent* owner)
    : TElementDialog(owner, "d_lista", "QXEDYTOR_dlista", "Lista obiektów", 409, 477, TPoint(237, 432),
                     TPoint(323, 432), TPoint(8, 500), TPoint(96, 500)) {
  lb_lista = new TListBox(this);
  lb_lista->SetName("lb_lista");
  lb_lista->SetParent(this);
  lb_lista->SetBounds(7, 8, 395, 417);
  lb_lista->SetParentFont(false);
  lb_lista->Font()->SetName("Arial");
  lb_lista->Font()->SetHeight(-13);
  lb_lista->Font()->SetCharset(EASTEUROPE_CHARSET);
  lb_lista->OnDblClick = Bind(this, &Td_lista::lb_listaDblClick);
  // The list hands its result back through FormClose, not the buttons.
  b_ok->SetModalResult(mrNone);
  b_cancel->SetModalResult(mrNone);
  b_ok->OnClick = Bind(this, &Td_lista::b_okClick);
  b_cancel->OnClick = Bind(this, &Td_lista::b_cancelClick);
  OnCreate = Bind(this, &Td_lista::FormCreate);
  OnShow = Bind(this, &Td_lista::FormShow);
  OnClose = Bind(this, &Td_lista::FormClose);

  DoCreate();
  Localise({{nullptr, "Caption"}, {"b_ok", "Caption"}, {"b_cancel", "Caption"}});
}

void Td_lista::FormCreate(TObject*) { LoadGlyphs(); }

void Td_lista::FormShow(TObject*) {
  // Reset before anything else, so closing the window without either button answers 256 and not
  // the choice of an earlier showing.
  selected_ = 255;
  lb_lista->Items()->Clear();
  if (!FrmQXEdytor) return;
  const auto& elements = FrmQXEdytor->lista();
  for (std::size_t slot = 0; slot < elements.size(); ++slot) {
    if (!elements[slot]) continue;
    lb_lista->Items()->Add(ElementListLine(static_cast<int>(slot), *elements[slot], FrmQXEdytor->view));
  }
}

void Td_lista::b_okClick(TObject*) {
  // Read before Clear, which drops the selection. With no line selected the index is -1, and OK
  // then gives the same result as Cancel.
  const int index = lb_lista->ItemIndex();
  selected_ = index < 0 ? 255 : index;
  lb_lista->Items()->Clear();
  Close();
}

void Td_lista::b_cancelClick(TObject*) {
  selected_ = 255;
  lb_lista->Items()->Clear();
  Close();
}

// The added 1 keeps the first line from answering 0, which is mrNone. The result is not a button
// code: the second line answers 2, the value of mrCancel, so callers should compare with
// kNothingChosen instead.
void Td_lista::FormClose(TObject*, TCloseAction&) { SetModalResult(selected_ + 1); }

// Goes through the OK button's click, so both ways of choosing share b_okClick.
void Td_lista::lb_listaDblClick(TObject*) { b_ok->Click(); }
