#pragma once
// The test print dialog: sends the saved label with the sample values to a
// print server over DDE and shows the server's progress in its console.
// The user picks the service, the printer (a driver server: QXS_SYS*,
// QXS_GDI*) or the port with its serial settings (a port server), and the
// quantity. When no server answers, the server program is started from the
// install folder ("Binaria", else the editor's own folder).
//
// Every wait for an idle server is limited (idle_limit_ms); Close, Esc, F2,
// the end of the application or the dialog's destruction during a run stop
// it at the next poll.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editor/element_dialog.h"
#include "editor/print_client.h"
#include "labeldoc/editor_view.h"

class TListBox;

// What a run prints: the catalogue with its sample values, the barcode
// format letter, the saved label file and the folder of the server programs.
struct TPrintInputs {
  const EditorView* view = nullptr;
  char bc_type = 'A';
  AnsiString label_path;
  AnsiString install_folder;
};

// The texts of the service list, in list order; the first twelve are
// driver servers.
extern const std::array<const char*, 17> kPrintServices;
constexpr int kDriverServices = 12;

// Field ids of the barcode fields, whose value goes with the format letter.
bool IsBarcodeField(std::int32_t field_id);

// The item names and values of the 339 field pokes, in catalogue order.
struct TFieldPoke {
  AnsiString item;
  AnsiString value;
  bool barcode = false;
};
std::vector<TFieldPoke> FieldPokes(const EditorView& view, char bc_type);

// The serial settings as the MODE command writes them after a COM port;
// false when an index is outside its list (`bad` names the setting).
bool SerialSuffix(int speed, int parity, int data, int stop, AnsiString& suffix, const char** bad);

class Td_print : public TElementDialog {
  QX_PERSISTENT(Td_print, TElementDialog)
 public:
  explicit Td_print(TComponent* owner);
  ~Td_print() override;

  // --- handlers
  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void FormDestroy(TObject* sender);
  void PrintKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void CloseClick(TObject* sender);
  void serviceChange();
  void cb_serviceChange(TObject* sender);
  void cb_p_Change(TObject* sender);
  void cb_speedChange(TObject* sender);
  void cb_parityChange(TObject* sender);
  void cb_dataChange(TObject* sender);
  void cb_stopChange(TObject* sender);
  void b_printClick(TObject* sender);
  void consola_dodaj(const AnsiString& line);

  enum class Poll { Idle, Busy, Ended };
  // One status poll: shows busy, error and warning texts; Ended when the
  // run must stop (a failed request, a stop request; the lines are written
  // and the conversation closed) or the dialog went away.
  Poll pooling();

  // --- controls
  TLabel *Label1 = nullptr, *l_p = nullptr, *l_speed = nullptr, *l_parity = nullptr, *l_data = nullptr,
         *l_stop = nullptr, *Label2 = nullptr;
  TButton* b_print = nullptr;
  TComboBox *cb_service = nullptr, *cb_p = nullptr, *cb_speed = nullptr, *cb_parity = nullptr,
            *cb_data = nullptr, *cb_stop = nullptr;
  TListBox* lb_consola = nullptr;
  TEdit* e_qty = nullptr;
  TUpDown* ud_qty = nullptr;

  // --- state
  std::array<AnsiString, kFieldCount> item_names;
  AnsiString last_busy;
  std::uint32_t busy = 0;
  std::uint8_t service_index = 0, list_index = 0;
  std::uint8_t speed_index = 3, parity_index = 0, data_index = 3, stop_index = 0;
  std::vector<AnsiString> printer_names;
  std::vector<AnsiString> port_names;
  TPrintClient client;
  bool dde_ready = false;
  bool running = false;

  // --- seams
  // Where a run takes the label from; by default the main window.
  std::function<TPrintInputs()> inputs;
  // Starts a server program (a path, no arguments) without waiting for it.
  std::function<bool(const AnsiString& program)> start_program;
  // The longest wait for an idle server before the run gives up.
  std::uint32_t idle_limit_ms = 60000;
  // The pauses of a run: after starting a server, before connecting to it,
  // before "drukuj", at the end, and between polls.
  std::uint32_t start_pause_ms = 100, connect_pause_ms = 3000, print_pause_ms = 2500, end_pause_ms = 300,
                poll_pause_ms = 10;

  // The path of the server program for a service in a folder ("" = the
  // editor's own): the service name in lower case.
  static AnsiString ServerProgram(const AnsiString& folder, const AnsiString& service);
  bool DriverServer() const { return service_index < kDriverServices; }

 private:
  AnsiString Text(const char* key, const char* default_utf8) const;
  void Say(const char* key, const char* default_utf8);
  void Closing();
  // Closes the conversation and makes the buttons usable again.
  void Disconnect();
  // Fails the run with a line: the line, the closing line, Disconnect.
  void Fail(const char* key, const char* default_utf8);
  // Polls until the server is idle; false when the run ended meanwhile
  // (check the alive flag before touching the dialog).
  bool WaitIdle();
  bool ComposePrinter(AnsiString& text);
  void UpdatePrintButton();
  void Run();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool stop_requested_ = false;
};

extern Td_print* d_print;
