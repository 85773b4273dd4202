#pragma once
// The editor's main window: the toolbar, the field panel with the captions
// of the field catalogue, the label canvas, and the commands that act on
// the label as a whole (new, open, save, save as, grid, snapping, test
// print refusals, help). The label itself is one TLabelDocument; the zoom
// and the catalogue with its sample values are the form's EditorView,
// which it makes current while it lives.
#include <array>
#include <memory>

#include "labeldoc/editor_view.h"
#include "labeldoc/label_file.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/text.h"

class TMToolBar;
class TMokPanel;
class TMokSpeedButton;
class TMPicList;
class TPageControl;
class TPaintBox;
class TStaticText;
class TScrollBar;
class TBevel;
class TPopupMenu;
class TMenuItem;
class TOpenDialog;
class TSaveDialog;
class TPicture;

class TFrmQXEdytor : public TForm {
  QX_PERSISTENT(TFrmQXEdytor, TForm)
 public:
  // Builds the window and runs FormCreate. `screen_ppi` 0 takes the
  // platform's screen.
  explicit TFrmQXEdytor(TComponent* owner, int screen_ppi = 0);
  ~TFrmQXEdytor() override;

  // --- form handlers
  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& can_close);
  void FormClose(TObject* sender, TCloseAction& action);
  void FormDestroy(TObject* sender);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);

  // --- document commands
  void sb_newClick(TObject* sender);
  void sb_openClick(TObject* sender);
  void sb_saveClick(TObject* sender);
  void sb_saveasClick(TObject* sender);
  void sb_grid_showClick(TObject* sender);
  void sb_grid_snapClick(TObject* sender);
  void sb_printClick(TObject* sender);
  void sb_helpClick(TObject* sender);
  void sb_aboutClick(TObject* sender);

  // --- the label canvas (label_canvas.cpp)
  void kartkaPaint(TObject* sender);
  void paint_grid();
  void restore_grid();
  void select(const TRect& frame);
  void cross(const TPoint& p);
  int ToGridx(int x);
  int ToGridy(int y);
  void linika_poziomaPaint(TObject* sender);
  void linika_pionowaPaint(TObject* sender);
  void sb_poziomChange(TObject* sender);
  void sb_pionChange(TObject* sender);
  void set_mag();
  void sb_mag_2_1Click(TObject* sender);
  void sb_mag_1_1Click(TObject* sender);
  void sb_mag_1_2Click(TObject* sender);
  void sb_mag_1_4Click(TObject* sender);
  void sb_refreshClick(TObject* sender);
  void FormResize(TObject* sender);
  // The scroll ranges follow the label size, the zoom and the canvas size;
  // the clip regions follow the ranges. Both together refresh the label
  // geometry after the label, its size or the zoom changed.
  void UpdateScrollRanges();
  void UpdateClipRegions();
  void RefreshGeometry();

  // --- the field panel (field_panel.cpp)
  void pola_mokClick(TObject* sender);
  void pola_mokDblClick(TObject* sender);
  void pola_mokMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void mok_scrollMouseWheel(TObject* sender, TShiftState shift, int wheel_delta, TPoint mouse_pos, bool& handled);
  void bl_fieldsChange(TObject* sender);
  void mok_synchro();

  // Writes the label to `path`; true when it was written. A failure is
  // reported in a box and leaves `modified` as it was.
  bool save(const AnsiString& path);

  // The raw command line (the text after the program name) that FormShow
  // takes the label file from.
  AnsiString a_filename;

  // --- the label and its state
  TLabelDocument label;   // elements, size, grid, page layout
  EditorView view;        // dpm, base_dpm, mag, mok_info, moks
  char moks_bc_type = 'A';
  AnsiString binaria;
  AnsiString form_file;
  AnsiString fileName;
  int current_field_id = 1;
  int selected_index = 255;
  int tool_kind = 0;
  TRect sel_frame{0, 0, 0, 0};
  TPoint sel_anchor{0, 0};
  TPoint dialog_pos{0, 0};
  HFONT hruler_font = nullptr;
  HFONT vruler_font = nullptr;
  HRGN label_rgn = nullptr;
  HRGN canvas_rgn = nullptr;
  HRGN outside_rgn = nullptr;
  unsigned char modified = 0;
  unsigned char has_file = 0;
  unsigned char open_pending = 0;
  unsigned char save_ver = 61;
  int answer = 0;

  // --- components
  TMokPanel* panel_menu = nullptr;
  TMToolBar* toolbar_menu = nullptr;
  TPageControl* bl_fields = nullptr;
  TMokSpeedButton* sb_put = nullptr;
  TMokSpeedButton* sb_erase = nullptr;
  TPaintBox* kartka = nullptr;
  TBevel* tlo_poziom = nullptr;
  TBevel* tlo_pion = nullptr;
  TPaintBox* linika_pozioma = nullptr;
  TPaintBox* linika_pionowa = nullptr;
  TScrollBar* sb_poziom = nullptr;
  TScrollBar* sb_pion = nullptr;
  TStaticText* pos_text = nullptr;
  // The element menu; its commands come with the element editing.
  TPopupMenu* pm_object = nullptr;
  TMenuItem* pm_usun = nullptr;
  TMenuItem* pm_opcje = nullptr;
  TOpenDialog* OpenFile = nullptr;
  TSaveDialog* SaveFile = nullptr;
  TMPicList* mpiclist = nullptr;
  std::array<TStaticText*, kFieldCount> caption_boxes{};
  std::array<TStaticText*, kFieldCount> count_boxes{};

  // Is the toolbar icon of that name marked (its mask is its picture)?
  bool IconMarked(const AnsiString& name) const;
  // The new-label caption or the one naming the open file.
  AnsiString LabelCaption() const;

 private:
  void BuildToolbar();
  void BuildFieldPanel();
  void MarkIcon(const char* name, bool on);
  // The save question before a changed label is dropped: false = Cancel.
  bool AskToSaveChanges(const char* text_id, const char* caption_id);
  void ShowCounts();
  void ShowFileCaption();
  void Localise();
  // The canvas, its rulers, scroll bars and the element menu; their fonts
  // and regions (label_canvas.cpp).
  void BuildCanvas();
  void CreateCanvasObjects();
  void DeleteCanvasObjects();
  // A zoom step; refused when it would leave less than one pixel per mm.
  void Zoom(float m, const char* icon);
  // Wires the field panel's boxes to their handlers (field_panel.cpp).
  void WireFieldPanel();
  // Gives both boxes of catalogue index i the chosen or the normal look.
  void ShowChosen(int i, bool on);
  bool shown_once_ = false;
};

// The one main window while it exists.
extern TFrmQXEdytor* FrmQXEdytor;
