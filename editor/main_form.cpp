/*
 * Builds the label editor's main window and runs its file, grid, print and closing commands. The
 * constructor creates and wires the controls, then FormCreate fills the field catalogue and starts
 * an empty label; the first FormShow either starts a new label again or opens the file named on
 * the command line. The commands share label, the document itself, view with its scale and field
 * catalogue, and the modified, has_file and form_file state. Opening a file passes through
 * sb_newClick to reset that state before the document read is put in place.
 */
#include "editor/main_form.h"

#include <cstdio>

#include "lib/about/about_box.h"
#include "editor/editor_pictures.h"
#include "editor/editor_settings.h"
#include "editor/print_dialog.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_panel.h"
#include "lib/controls/mok_speed_button.h"
#include "lib/controls/named_pictures.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/menus.h"
#include "platform/gui/program_resources.h"
#include "platform/gui/std_controls.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"

// The destructor clears this when it points at the window being destroyed, and the element list
// dialog tests it for null before reading the elements.
TFrmQXEdytor* FrmQXEdytor = nullptr;

namespace {

constexpr const char* kModule = "QXEDYTOR_edytor2";

// A text of the main window's module, in the system's 8-bit code page.
AnsiString Loc(const char* text_id, const char* polish_utf8) {
  return WideToAnsi(TMLgTools::GetString(kModule, text_id, 0, W(polish_utf8)));
}

int Ask(const AnsiString& text, const AnsiString& caption, UINT flags) {
  return Application->MessageBox(text, caption, flags);
}

// The name does two jobs: FindIcon and MarkIcon reach the icon by it, and it names the picture
// resource loaded for the button. Renaming a row means changing both.
struct IconRow {
  const char* name;
  const char* title;  // UTF-8
  const char* hint;   // UTF-8
};

// The toolbar: button n shows icon n; the last icon has no button.
constexpr IconRow kIcons[kToolIconCount] = {
    {"i_new", "Nowa", "Nowa etykieta"},
    {"i_open", "Otwórz", "Otwórz etykietę"},
    {"i_save", "Zapisz", "Zapisz etykietę"},
    {"i_save_new", "Zapisz jako", "Zapisz z nową nazwą"},
    {"i_page", "Układ", "Układ strony wydruku"},
    {"i_line", "Linia", "Wstaw linię"},
    {"i_shape", "Kształt", "Wstaw kształt"},
    {"i_image", "Obrazek", "Wstaw obrazek"},
    {"i_text", "Tekst", "Wstaw tekst"},
    {"i_size", "Rozmiar", "Rozmiar etykiety"},
    {"i_grid", "Siatka", "Przełączenie siatki"},
    {"i_grid_snap", "Przyciąganie", "Przełączenie przyciągania"},
    {"i_grid_size", "Rozmiar", "Rozmiar siatki"},
    {"i_2_1", " 2:1", "Skala 2:1"},
    {"i_1_1", " 1:1", "Skala 1:1"},
    {"i_1_2", " 1:2", "Skala 1:2"},
    {"i_1_4", " 1:4", "Skala 1:4"},
    {"i_list", "Lista", "Lista obiektów"},
    {"i_reload", "Odśwież", "Odśwież etykietę"},
    {"i_info", "Info", "Informacje o programie"},
    {"i_example", "Dane", "Przykładowe dane pól"},
    {"i_print", "Drukuj", "Wydruk próbny"},
    {"i_empty", "i_empty", ""},
};

// The field panel's sheets, with their catalogue indexes from top to
// bottom; a negative entry -n is the group label kGroups[n - 1].
const char* const kGroups[] = {
    "Minimalne ceny sprzedaży Tillvo:", "Opakowanie Kaucyjne/DRS, Tandem:", "Opakowania jednorazowe:",
    "Ceny:", "Najniższe ceny sprzed 30 dni:", "Rozliczenia prasy:", "Pola dynamiczne:", "Ravel Mobile:"};

// The entries in rows are positions in view.mok_info, not field ids, and their order is the order
// on the sheet.
struct SheetRow {
  const char* name;
  const char* caption;
  std::vector<int> rows;
};

// Both ends are included: Indexes(5, 21) gives 17 values. When to is below from the result is
// empty.
std::vector<int> Indexes(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Built on the first call and kept. Each index from 0 to 338 stands in exactly one sheet, and this
// must stay so: FormCreate and ShowCounts use the boxes of every field without a null check, and
// an index listed twice would leave its first pair of boxes unreachable. Group labels may repeat,
// as -5 does.
const std::vector<SheetRow>& Sheets() {
  static const std::vector<SheetRow> sheets = {
      {"Podstawowe", " Podstawowe ",
       {0, 1, 2, 3, 4, 24, 25, 26, 27, 45, 42, 149, 43, 44, 34, 35, 36, 37, 39, 40, 56, 57, 58, 59, 41, 151, 152,
        156, 157, 158, 160, 163, 164, 165, 166, 167, 168, 186, 30, 31, 32, 33, 161, 162, 334}},
      {"CenyNaleznosci", " Ceny/Należności ", Concat({Indexes(5, 21), Indexes(46, 55), {-1, 169, 170}})},
      {"Opakowania", "Opakowania", Concat({{-2}, Indexes(203, 215), {-3}, Indexes(243, 247)})},
      {"Promocje", " Promocje ",
       Concat({{115, 116, 117, 145, 146, 119, 120, 147, 148, 118, 241, 242, -4}, Indexes(121, 130), Indexes(309, 316),
             Indexes(131, 140), Indexes(317, 324), Indexes(173, 177), {-5}, Indexes(187, 194)})},
      {"Waluty", " Waluty ", Concat({{22, 23}, Indexes(73, 87), Indexes(141, 144), {171, 172, -5}, Indexes(195, 202), Indexes(325, 332)})},
      {"Partie", " Partie ", Concat({Indexes(60, 68), {335}, Indexes(69, 72), {178, 179, -6, 28, 29, 150, 333, 38}})},
      {"Akcyza", " Akcyza ", Indexes(88, 114)},
      {"Logistyka", " Logistyka ", Indexes(180, 185)},
      {"RegulyRavelia", "Reguły Ravelia",
       Concat({Indexes(216, 224), {226, 227, 240, 300, 228, 229, 288, 289, 290, 232, 233, 291, 292, 293, 230, 231, 234, 235,
                             236, 237, 294, 295, 296, 238, 239, 297, 298, 299},
             Indexes(301, 308), {-7}, Indexes(248, 287), {-8, 225, 336, 337}})},
      {"Grafika", " Grafika ", {153, 154, 159, 155, 338}},
  };
  return sheets;
}

// A negative height asks for that many pixels of character height, without the internal leading.
// The style set is replaced as a whole, so a font that was bold before becomes plain when bold is
// false.
void StyleFont(TFont* font, int pixels, bool bold, TColor color = clWindowText) {
  font->SetName("Arial");
  font->SetHeight(-pixels);
  font->SetColor(color);
  TFontStyles styles;
  if (bold) styles << fsBold;
  font->SetStyle(styles);
}

}  // namespace

// The order of the steps matters. The editor's resources are registered before pictures are
// loaded, and mpiclist exists before the buttons that use it. The panels, the canvas and both file
// dialogs are made before DoCreate, because FormCreate works on them. A screen_ppi of 0 or less
// means that the screen's own resolution is taken.
TFrmQXEdytor::TFrmQXEdytor(TComponent* owner, int screen_ppi)
    : TForm(owner), view(screen_ppi > 0 ? screen_ppi : ScreenPixelsPerInch()) {
  RegisterEditorResources();
  SetCurrentView(&view);
  SetCaption("QXEdytor3");
  SetScaled(false);
  SetPosition(poScreenCenter);
  // Lets the window see keys before the focused control does; FormKeyDown depends on it to catch
  // Delete anywhere.
  SetKeyPreview(true);
  SetOldCreateOrder(true);
  StyleFont(Font(), 11, false);
  SetClientWidth(1015);
  SetClientHeight(847);

  mpiclist = new TMPicList(this);
  for (const char* name : {"add", "add2", "remove", "remove2"}) {
    TMNamedPicture* item = mpiclist->Pictures()->Add();
    item->SetName(name);
    item->SetPicture(LoadPictureResource(name).get());
  }

  panel_menu = new TMokPanel(this);
  panel_menu->SetParent(this);
  panel_menu->SetBounds(0, 0, 1015, 58);
  // The bar spans the window however wide it is made.
  panel_menu->SetAnchors(TAnchors{akLeft, akTop, akRight});
  toolbar_menu = new TMToolBar(this);
  toolbar_menu->SetParent(panel_menu);
  toolbar_menu->SetAutoSize(false);
  toolbar_menu->SetBounds(2, 2, 1011, 54);
  toolbar_menu->SetAnchors(TAnchors{akLeft, akTop, akRight});
  BuildToolbar();
  WireDocumentDialogs();

  bl_fields = new TPageControl(this);
  bl_fields->SetParent(this);
  bl_fields->SetBounds(8, 63, 328, 745);
  BuildFieldPanel();

  sb_put = new TMokSpeedButton(this);
  sb_put->SetParent(this);
  sb_put->SetBounds(8, 815, 160, 31);
  sb_put->SetCaption(A("Dodaj"));
  sb_put->SetControlDrawStyle(mokcdsAero);
  sb_put->SetPictureList(mpiclist);
  sb_put->SetPictureName("add2");
  sb_erase = new TMokSpeedButton(this);
  sb_erase->SetParent(this);
  sb_erase->SetBounds(176, 815, 160, 31);
  sb_erase->SetCaption(A("Usuń"));
  sb_erase->SetControlDrawStyle(mokcdsAero);
  sb_erase->SetPictureList(mpiclist);
  sb_erase->SetPictureName("remove2");

  BuildCanvas();
  WireFieldPanel();
  WireElementEditing();

  OpenFile = new TOpenDialog(this);
  OpenFile->SetDefaultExt("qxs");
  OpenFile->SetFilter("etykiety|*.qxs|wszystkie pliki|*.*");
  OpenFile->SetTitle(A("Otwórz etykietę"));
  OpenFile->SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist,
                                    ofNoTestFileCreate, ofNoNetworkButton, ofEnableSizing});
  SaveFile = new TSaveDialog(this);
  SaveFile->SetDefaultExt("qxs");
  SaveFile->SetFilter("etykiety qxs|*.qxs");
  SaveFile->SetTitle(A("Zapisz etykietę"));
  SaveFile->SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofNoReadOnlyReturn,
                                    ofEnableSizing});

  OnCreate = Bind(this, &TFrmQXEdytor::FormCreate);
  OnShow = Bind(this, &TFrmQXEdytor::FormShow);
  OnCloseQuery = Bind(this, &TFrmQXEdytor::FormCloseQuery);
  OnClose = Bind(this, &TFrmQXEdytor::FormClose);
  OnDestroy = Bind(this, &TFrmQXEdytor::FormDestroy);
  OnKeyDown = Bind(this, &TFrmQXEdytor::FormKeyDown);
  // Runs FormCreate, so the handlers must be bound and all the controls built by now. Localise
  // comes after it and replaces the Polish texts set above.
  DoCreate();
  Localise();
}

// DoDestroy comes first, while all the members are still alive, because FormDestroy clears the
// elements and the canvas objects. The current view is withdrawn last but still before the view
// member itself is destroyed.
TFrmQXEdytor::~TFrmQXEdytor() {
  DoDestroy();
  if (FrmQXEdytor == this) FrmQXEdytor = nullptr;
  SetCurrentView(nullptr);
}

void TFrmQXEdytor::BuildToolbar() {
  toolbar_menu->SetToolBarDrawStyle(mtbdsAero);
  toolbar_menu->SetShowHint(true);
  toolbar_menu->SetHotBkColor(clWhite);
  toolbar_menu->SetColdFgColor(clMenuHighlight);
  toolbar_menu->SetDisabledFgColor(clGrayText);
  // Handler n belongs to kIcons[n], so a new icon must be inserted at the same place in both
  // tables. An empty entry gets no handler here: positions 4 to 9 run from i_page to i_size, and
  // WireDocumentDialogs later binds i_page, i_size, i_grid_size and i_example by name.
  const TNotifyEvent handlers[kToolIconCount] = {
      Bind(this, &TFrmQXEdytor::sb_newClick),       Bind(this, &TFrmQXEdytor::sb_openClick),
      Bind(this, &TFrmQXEdytor::sb_saveClick),      Bind(this, &TFrmQXEdytor::sb_saveasClick),
      {}, {}, {}, {}, {}, {},
      Bind(this, &TFrmQXEdytor::sb_grid_showClick), Bind(this, &TFrmQXEdytor::sb_grid_snapClick),
      {},
      Bind(this, &TFrmQXEdytor::sb_mag_2_1Click),   Bind(this, &TFrmQXEdytor::sb_mag_1_1Click),
      Bind(this, &TFrmQXEdytor::sb_mag_1_2Click),   Bind(this, &TFrmQXEdytor::sb_mag_1_4Click),
      {},
      Bind(this, &TFrmQXEdytor::sb_refreshClick),
      Bind(this, &TFrmQXEdytor::sb_aboutClick), {},
      Bind(this, &TFrmQXEdytor::sb_printClick),     {}};
  for (int n = 0; n < kToolIconCount; ++n) {
    TMToolIcon* icon = toolbar_menu->Icons()->Add();
    icon->SetName(kIcons[n].name);
    icon->SetTitle(A(kIcons[n].title));
    icon->SetHint(A(kIcons[n].hint));
    icon->SetPicture(LoadPictureResource(kIcons[n].name).get());
    icon->OnClick = handlers[n];
    if (n == kToolIconCount - 1) {
      icon->SetEnabled(false);
    } else {
      toolbar_menu->Buttons()->Add()->SetIcon(icon);
    }
  }
}

// Gives each sheet a scroll box and each field two boxes side by side, one for its caption and one
// for its use count. The captions stay unset until FormCreate has the catalogue.
void TFrmQXEdytor::BuildFieldPanel() {
  for (const SheetRow& sheet : Sheets()) {
    auto* page = new TTabSheet(this);
    page->SetPageControl(bl_fields);
    page->SetName(sheet.name);
    page->SetCaption(A(sheet.caption));
    auto* box = new TScrollBox(this);
    box->SetParent(page);
    box->SetAlign(alClient);
    box->SetBorderStyle(bsNone);
    // Starts again at 3 on each sheet and grows by 20 for fields and group labels alike, so the
    // third row stands at 43.
    int y = 3;
    for (int entry : sheet.rows) {
      if (entry < 0) {
        auto* group = new TLabel(this);
        group->SetParent(box);
        group->SetBounds(3, y + 2, 257, 16);
        StyleFont(group->Font(), 12, true, clBlue);
        // Group entries start at -1 because 0 is a valid field index: -3 takes kGroups[2].
        group->SetCaption(A(kGroups[-entry - 1]));
        y += 20;
        continue;
      }
      auto* caption = new TStaticText(this);
      caption->SetParent(box);
      caption->SetName("st_mok_box" + std::to_string(entry));
      caption->SetAutoSize(false);
      caption->SetBorderStyle(sbsSingle);
      caption->SetBounds(3, y, 257, 19);
      StyleFont(caption->Font(), 12, false);
      auto* count = new TStaticText(this);
      count->SetParent(box);
      count->SetName("st_cnt_box" + std::to_string(entry));
      count->SetAutoSize(false);
      count->SetBorderStyle(sbsSingle);
      count->SetAlignment(taCenter);
      count->SetBounds(262, y, 19, 19);
      StyleFont(count->Font(), 12, true);
      count->SetCaption(" ");
      // Stored under the catalogue index, not the place on the sheet, so that later code can use
      // one index for mok_info and for both box arrays.
      caption_boxes[static_cast<std::size_t>(entry)] = caption;
      count_boxes[static_cast<std::size_t>(entry)] = count;
      y += 20;
    }
  }
  bl_fields->SetActivePageIndex(0);
}

void TFrmQXEdytor::Localise() {
  // Loc expects its Polish text in UTF-8, so the caption the window holds now is converted before
  // it is passed on.
  SetCaption(Loc("Caption", AnsiToUtf8(WideToAnsi(Caption())).c_str()));
  sb_erase->SetCaption(Loc("sb_eraseCaption", "Usuń"));
  sb_put->SetCaption(Loc("sb_putCaption", "Dodaj"));
  pm_usun->SetCaption(Loc("pm_usunCaption", "Usuń"));
  pm_opcje->SetCaption(Loc("pm_opcjeCaption", "Opcje"));
  OpenFile->SetDefaultExt(Loc("OpenFileDefaultE", "qxs"));
  OpenFile->SetFilter(Loc("OpenFileFilter", "etykiety|*.qxs|wszystkie pliki|*.*"));
  OpenFile->SetTitle(Loc("OpenFileTitle", "Otwórz etykietę"));
  SaveFile->SetDefaultExt(Loc("SaveFileDefaultE", "qxs"));
  SaveFile->SetFilter(Loc("SaveFileFilter", "etykiety qxs|*.qxs"));
  SaveFile->SetTitle(Loc("SaveFileTitle", "Zapisz etykietę"));
}

// The catalogue has to be filled before the captions are copied from it. sb_newClick comes last,
// since it resets the catalogue's counts and redraws the canvas; modified is 0 by then, so it asks
// nothing.
void TFrmQXEdytor::FormCreate(TObject* sender) {
  sb_erase->SetEnabled(false);
  RegisterToolCursors();
  modified = 0;
  save_ver = 61;
  binaria = ReadInstallFolder();
  file_ver = 61;
  FillFieldCatalogue(view.mok_info);
  for (int i = 0; i < kFieldCount; ++i) {
    const _mok_info& entry = view.mok_info[static_cast<std::size_t>(i)];
    TStaticText* caption = caption_boxes[static_cast<std::size_t>(i)];
    caption->SetCaption(entry.caption);
    // The tag carries the field id, which is a different number from the index i in use here.
    caption->SetTag(entry.field_id);
  }
  LoadSampleValues(view, moks_bc_type);
  CreateCanvasObjects();
  sb_newClick(sender);
}

// The closing bracket of a new label's title is part of the translated text: "QXEdytor3 [" and "]
// (Nowa etykieta)" join into "QXEdytor3 [] (Nowa etykieta)". A translation has to keep that
// bracket at its start. form_file is read only while has_file is set.
AnsiString TFrmQXEdytor::LabelCaption() const {
  if (has_file) return "QXEdytor3 [] (" + form_file + ")";
  return "QXEdytor3 [" + Loc("lQXEdytorCaptionUnicodeS", "] (Nowa etykieta)");
}

void TFrmQXEdytor::ShowFileCaption() { SetCaption(LabelCaption()); }

// An icon counts as marked when its own picture is also its mask picture, and removing the mask
// unmarks it. There is no separate flag; IconMarked reads the state back from the mask. A name
// without an icon is ignored.
void TFrmQXEdytor::MarkIcon(const char* name, bool on) {
  TMToolIcon* icon = toolbar_menu->FindIcon(name);
  if (icon) icon->SetMaskPicture(on ? icon->Picture() : nullptr);
}

bool TFrmQXEdytor::IconMarked(const AnsiString& name) const {
  TMToolIcon* icon = toolbar_menu->FindIcon(name);
  return icon && icon->MaskPicture() && icon->MaskPicture()->Graphic() &&
         !icon->MaskPicture()->Graphic()->Empty();
}

// Answers whether the caller may go on and drop the current label. That is so when nothing
// changed, when the user says No, or when Yes led to a finished save. After No, modified stays
// set, so a caller that goes on to another command which asks must clear it first.
bool TFrmQXEdytor::AskToSaveChanges(const char* text_id, const char* caption_id) {
  if (!modified) return true;
  answer = Ask(Loc(text_id, "Zawartość etykiety uległa zmianie.\n\nCzy zapisać zmiany?"),
               Loc(caption_id, "Uwaga"), MB_YESNOCANCEL | MB_ICONWARNING);
  if (answer == IDCANCEL) return false;
  if (answer == IDYES) {
    sb_saveClick(nullptr);
    // A save that failed or was cancelled keeps the label: dropping it
    // would lose the changes the user just asked to keep.
    if (modified) return false;
  }
  return true;
}

// Copies the use counts to the panel; a count of 0 shows as a blank. To be called after any change
// of use_count, as the boxes do not follow it by themselves.
void TFrmQXEdytor::ShowCounts() {
  for (int i = 0; i < kFieldCount; ++i) {
    const int n = view.mok_info[static_cast<std::size_t>(i)].use_count;
    count_boxes[static_cast<std::size_t>(i)]->SetCaption(n ? std::to_string(n) : AnsiString(" "));
  }
}

// The question comes before any change, so a Cancel leaves the label, the counts and the title as
// they were. Everything after it resets without a way back.
void TFrmQXEdytor::sb_newClick(TObject*) {
  if (!AskToSaveChanges("ApplicatMessageBWideStri_00048", "ApplicatMessageBWideStri_00049")) return;
  for (_mok_info& entry : view.mok_info) {
    entry.use_count = 0;
    entry.chosen = 0;
  }
  ShowCounts();
  view.mok_info[0].chosen = 1;
  current_field_id = 1;
  sb_put->SetEnabled(true);
  sb_erase->SetEnabled(false);
  RegisterToolCursors();
  modified = 0;

  TLabelDocument fresh;
  const TNewLabelDefaults defaults = ReadNewLabelDefaults();
  fresh.label_width = defaults.label_width_mm;
  fresh.label_height = defaults.label_height_mm;
  fresh.grid_x = defaults.grid_x_mm;
  fresh.grid_y = defaults.grid_y_mm;
  fresh.grid_visible = false;
  fresh.grid_snap = false;
  // The whole document is replaced, so no element, page layout or other value of the old label is
  // carried over. Only the sizes and the grid step come from the stored defaults.
  label = std::move(fresh);
  MarkIcon("i_grid", false);
  MarkIcon("i_grid_snap", false);
  // The value 255 stands for no selected element; FormKeyDown tests for it before removing
  // anything.
  selected_index = 255;

  MarkIcon("i_1_1", true);
  MarkIcon("i_2_1", false);
  MarkIcon("i_1_2", false);
  MarkIcon("i_1_4", false);
  // The four scale marks above are set by hand to agree with this scale of 1:1. RefreshGeometry
  // follows once both the label size and the scale are in place.
  view.SetMag(1);
  RefreshGeometry();

  has_file = 0;
  ShowFileCaption();
  kartka->SetCursor(crDefault);
  linika_pozioma->Invalidate();
  linika_pionowa->Invalidate();
  kartka->Invalidate();
  file_ver = 61;
  label.file_ver = 61;
}

void TFrmQXEdytor::sb_openClick(TObject*) {
  AnsiString path;
  // FormShow sets this flag to open the file from the command line. The path then comes from
  // fileName, with no question and no file dialog. The flag is cleared at once, so the next click
  // on the button asks for a file as usual.
  if (open_pending) {
    open_pending = 0;
    path = fileName;
    OpenFile->SetFileName(fileName);
  } else {
    const TLabelFileMessage q = LabelChangedQuestion();
    if (!AskToSaveChanges(q.text_id, q.caption_id)) return;
    if (!OpenFile->Execute()) return;
    path = WideToAnsi(OpenFile->FileName());
  }
  // The file is read aside: the label shown stays until the whole file
  // was read and checked.
  TLabelDocument read;
  const TLabelFileError error = ReadLabelFile(path, read);
  if (error != TLabelFileError::None) {
    const TLabelFileMessage m = LabelFileMessage(error);
    Ask(Loc(m.text_id, m.text), Loc(m.caption_id, m.caption), MB_OK | MB_ICONSTOP);
    // The old label stays on screen after a failed read, so the version must go on describing that
    // one.
    file_ver = label.file_ver;
    return;
  }
  // The question was already answered above. Without this, sb_newClick would ask again after a No,
  // and a Cancel there would leave the old label's state mixed with the new document.
  modified = 0;
  sb_newClick(nullptr);
  // Has to follow sb_newClick, which puts an empty document into label and would wipe out the one
  // just read.
  label = std::move(read);
  file_ver = label.file_ver;
  // The small bitmap only supplies a canvas for Startup. Kinds 1, 2 and 7 are prepared this way;
  // the casts rely on kind, as in ElementListLine.
  TBitmap measure(8, 8);
  for (auto& element : label.elements) {
    if (element->kind == 1) static_cast<TextStatic*>(element.get())->Startup(measure.Canvas());
    if (element->kind == 2 || element->kind == 7) static_cast<Mok*>(element.get())->Startup(measure.Canvas());
  }
  // The two tables are indexed differently: field_uses by field id, mok_info by catalogue
  // position, so each entry's own id makes the link.
  for (_mok_info& entry : view.mok_info)
    entry.use_count = static_cast<unsigned char>(label.field_uses[static_cast<std::size_t>(entry.field_id)]);
  ShowCounts();
  MarkIcon("i_grid", label.grid_visible);
  MarkIcon("i_grid_snap", label.grid_snap);
  // The path and has_file must be set before ShowFileCaption, which builds the title from both.
  form_file = path;
  SaveFile->SetFileName(path);
  has_file = 1;
  selected_index = 255;
  RefreshGeometry();
  ShowFileCaption();
  kartka->Invalidate();
}

// Returns true only when the file was written. On failure it shows the message and leaves
// modified, has_file and form_file alone, so the label still counts as unsaved and keeps its
// former path.
bool TFrmQXEdytor::save(const AnsiString& path) {
  // Set just before writing, so that the file carries the resolution of the view it was saved
  // from.
  label.pixels_per_inch = static_cast<std::uint16_t>(view.ppi);
  const TLabelFileError error = WriteLabelFile(path, label);
  if (error != TLabelFileError::None) {
    const TLabelFileMessage m = LabelFileMessage(error);
    Ask(Loc(m.text_id, m.text), Loc(m.caption_id, m.caption), MB_OK | MB_ICONSTOP);
    return false;
  }
  modified = 0;
  has_file = 1;
  form_file = path;
  ShowFileCaption();
  kartka->Invalidate();
  return true;
}

// Reports no result; AskToSaveChanges learns the outcome from modified, which only a finished save
// clears.
void TFrmQXEdytor::sb_saveClick(TObject* sender) {
  if (has_file) {
    save(form_file);
  } else {
    sb_saveasClick(sender);
  }
}

// A cancelled dialog returns with modified untouched. After a successful save the chosen path
// becomes form_file, and later plain saves go there.
void TFrmQXEdytor::sb_saveasClick(TObject*) {
  if (!SaveFile->Execute()) return;
  save(WideToAnsi(SaveFile->FileName()));
}

void TFrmQXEdytor::sb_grid_showClick(TObject*) {
  label.grid_visible = !label.grid_visible;
  MarkIcon("i_grid", label.grid_visible);
  kartka->Invalidate();
}

void TFrmQXEdytor::sb_grid_snapClick(TObject*) {
  label.grid_snap = !label.grid_snap;
  MarkIcon("i_grid_snap", label.grid_snap);
}

// The emptiness test comes first, so a new label without elements is reported as empty and not as
// unsaved. After that, a label is printed only when it is on disk and unchanged since.
void TFrmQXEdytor::sb_printClick(TObject*) {
  if (label.elements.empty()) {
    Ask(Loc("ApplicatMessageBWideStri_00052", "Etykieta jest pustas!"),
        Loc("ApplicatMessageBWideStri_00053", "Uwaga"), MB_OK | MB_ICONWARNING);
    return;
  }
  if (modified || !has_file) {
    Ask(Loc("ApplicatMessageBWideStri_00054",
             "Etykieta uległa zmianie.\n\nAby dokonać wydruku próbnego zapisz etykietę."),
        Loc("ApplicatMessageBWideStri_00055", "Uwaga"), MB_OK | MB_ICONWARNING);
    return;
  }
  if (!d_print) return;
  PlaceDialog(d_print, bl_fields);
  d_print->ShowModal();
}

void TFrmQXEdytor::sb_aboutClick(TObject*) {
  if (!About) return;
  About->SetPosition(poScreenCenter);
  About->ShowModal();
}

void TFrmQXEdytor::sb_helpClick(TObject*) {
  Ask(Loc("ApplicatMessageBWideStri_00056", "Pomoc programu nie jest zainstalowana."),
      Loc("ApplicatMessageBWideStri_00057", "Uwaga"), MB_OK | MB_ICONINFORMATION);
}

void TFrmQXEdytor::FormShow(TObject* sender) {
  // Only the first showing takes the command line; a window shown again
  // keeps the label it holds.
  if (shown_once_) return;
  shown_once_ = true;
  open_pending = 0;
  fileName = a_filename;
  if (Trim(fileName).empty()) {
    // ExtractFilePath keeps the trailing backslash, so the folder name is appended directly:
    // C:\App\edytor.exe gives C:\App\Etykiety. This folder wins when it exists; otherwise the one
    // under the install folder is used, where the backslash has to be added.
    const AnsiString own = ExtractFilePath(ProgramFileName()) + "Etykiety";
    if (DirectoryExists(own)) {
      OpenFile->SetInitialDir(own);
      SaveFile->SetInitialDir(own);
    } else if (!binaria.empty()) {
      OpenFile->SetInitialDir(binaria + "\\Etykiety");
      SaveFile->SetInitialDir(binaria + "\\Etykiety");
    }
    sb_newClick(sender);
    return;
  }
  // An empty result means the argument gives no file to open, and the window starts with a new
  // label as if there were no argument.
  fileName = LabelFileArgument(fileName);
  if (fileName.empty()) {
    if (!binaria.empty()) {
      OpenFile->SetInitialDir(binaria + "\\Etykiety");
      SaveFile->SetInitialDir(binaria + "\\Etykiety");
    }
    sb_newClick(sender);
    return;
  }
  // Sends sb_openClick down its path without a dialog. If the file cannot be read, the window
  // keeps the empty label that FormCreate started.
  open_pending = 1;
  sb_openClick(sender);
}

// Closing is refused after Cancel, and also after a Yes whose save failed or was cancelled.
void TFrmQXEdytor::FormCloseQuery(TObject*, bool& can_close) {
  can_close = AskToSaveChanges("ApplicatMessageBWideStri_00050", "ApplicatMessageBWideStri_00051");
}

void TFrmQXEdytor::FormClose(TObject*, TCloseAction&) {
  // The elements go with the label; nothing uses them afterwards.
}

// Runs from the destructor through DoDestroy. The elements go before the canvas objects, so no
// element outlives them.
void TFrmQXEdytor::FormDestroy(TObject*) {
  label.elements.clear();
  DeleteCanvasObjects();
}

// Calls the menu's handler with a null sender, so that handler must not use its argument. Nothing
// happens while no element is selected or no handler is bound.
void TFrmQXEdytor::FormKeyDown(TObject*, WORD& key, TShiftState) {
  // Delete removes the selected element, whichever control has the focus,
  // through the element menu's remove command.
  if (key == VK_DELETE && selected_index != 255 && pm_usun->OnClick) pm_usun->OnClick(nullptr);
}
