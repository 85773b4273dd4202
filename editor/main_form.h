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
#include "platform/rtl/text.h"

class TMToolBar;
class TMokPanel;
class TMokSpeedButton;
class TMPicList;
class TPageControl;
class TPaintBox;
class TStaticText;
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
  void kartkaPaint(TObject* sender);
  void Localise();
  bool shown_once_ = false;
};

// The one main window while it exists.
extern TFrmQXEdytor* FrmQXEdytor;
