#pragma once
// The editor's main window: the toolbar, the field panel with the captions
// of the field catalogue, the label canvas, and the commands that act on
// the label as a whole (new, open, save, save as, grid, snapping, test
// print refusals, help). The label itself is one TLabelDocument; the zoom
// and the catalogue with its sample values are the form's EditorView,
// which it makes current while it lives.
#include <array>
#include <functional>
#include <memory>
#include <vector>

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

  // --- mouse editing on the canvas (canvas_mouse.cpp)
  void kartkaMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void kartkaMouseMove(TObject* sender, TShiftState shift, int x, int y);
  void kartkaMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void kartkaMouseLeave(TObject* sender);
  // Index of the first element hit at label pixels (x, y), layer 0 first;
  // -1 for none.
  int HitTest(int x, int y);

  // --- element commands (element_commands.cpp)
  void sb_textClick(TObject* sender);
  void sb_imageClick(TObject* sender);
  void sb_shapeClick(TObject* sender);
  void sb_lineClick(TObject* sender);
  void sb_putClick(TObject* sender);
  void kartkaDblClick(TObject* sender);
  void pm_opcjeClick(TObject* sender);
  void dblClick();
  void pm_usunClick(TObject* sender);
  void sb_eraseClick(TObject* sender);
  void sb_listClick(TObject* sender);
  void kartkaDragOver(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept);
  void kartkaDragDrop(TObject* sender, TObject* source, int x, int y);

  // Dialogs that come with other parts of the editor are reached through
  // these; each gets the screen point for the dialog's top-left corner
  // and answers a modal result. Unset, the barcode and picture dialogs
  // answer Cancel, the presentation choice answers "no" (a field shown as
  // text) and the element list answers 256 (nothing chosen).
  std::function<int(TPoint)> run_bc_choice;
  std::function<int(TPoint)> run_barcode_dialog;
  std::function<int(TPoint)> run_image_dialog;
  std::function<int(TPoint)> run_list_dialog;

  static constexpr int kMaxElements = 100;

  // --- label-wide dialogs (main_commands.cpp)
  void sb_grid_sizeClick(TObject* sender);
  void sb_label_sizeClick(TObject* sender);
  void sb_pagelayoutClick(TObject* sender);
  void sb_moksClick(TObject* sender);
  // The label's elements in list order, for the element list dialog.
  const std::vector<std::unique_ptr<Bazowy>>& lista() const;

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
  unsigned char mouse_mode = 0;
  unsigned char handle_code = 0;
  unsigned char tool_text_on = 0;
  unsigned char tool_field_on = 0;
  unsigned char tool_line_on = 0;
  unsigned char tool_shape_on = 0;
  unsigned char tool_image_on = 0;
  TPoint last_drag_pos{0, 0};
  TPoint grab_offset{0, 0};
  TPoint click_pos{0, 0};
  // A line or rectangle being drawn with the rubber band: not yet part of
  // the label.
  std::unique_ptr<Bazowy> new_element;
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
  // Binds the canvas's mouse handlers and the element commands.
  void WireElementEditing();
  // Shows an element dialog modally with its top-left corner at `at`; a
  // dialog that does not exist answers Cancel.
  int RunDialog(TForm* dialog, TPoint at);
  TPoint PanelOrigin();
  TPoint CanvasOrigin();
  // Switches a tool on or off (the five tool commands).
  void ToggleTool(unsigned char& flag, const char* icon, int kind, TCursor cursor, const char* text_id,
                  const char* caption_id);
  void ClearTools();
  void Place(int x, int y);
  void FinishBand(int x, int y);
  // The inverting rubber band of the new line or rectangle (state 2); a
  // second call at the same points takes it off again.
  void DrawBand();
  void DropNewElement();
  void Wipe(Bazowy* element);
  void MarkSelection(Bazowy* element);
  void RepaintElements();
  void CountField(int field_id, int delta);
  // Removes the element at index i (the slots after it move down).
  void RemoveElement(int i);
  Bazowy* Selected();
  // Wires the field panel's boxes to their handlers (field_panel.cpp).
  void WireFieldPanel();
  // Gives both boxes of catalogue index i the chosen or the normal look.
  void ShowChosen(int i, bool on);
  bool shown_once_ = false;
  // Gives the label-wide dialogs' toolbar icons their commands, and puts a
  // dialog's top-left corner on a control's client corner (main_commands.cpp).
  void WireDocumentDialogs();
  void PlaceDialog(TForm* dialog, TControl* corner);
};

// The one main window while it exists.
extern TFrmQXEdytor* FrmQXEdytor;
