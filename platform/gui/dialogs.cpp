// Common dialogs over Qt's file, colour and font dialogs, with answers
// from tests.
#include "platform/gui/dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>

#include <deque>
#include <mutex>

#include "platform/gui/application.h"
#include "platform/gui/gdi_private.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/std_private.h"

namespace {

std::mutex g_mutex;
std::deque<qx::gui::testing::FileDialogAnswer> g_file_answers;
std::deque<std::optional<TColor>> g_color_answers;
std::deque<std::function<bool(TFont*)>> g_font_answers;
std::vector<qx::gui::testing::FileDialogRequest> g_file_log;

bool Headless() { return QGuiApplication::platformName() == QStringLiteral("offscreen"); }

QString Q(const UnicodeString& s) { return QString::fromStdU16String(s); }

bool FileExists(const UnicodeString& name) { return QFileInfo(Q(name)).isFile(); }

bool DirOfExists(const UnicodeString& name) {
  QFileInfo fi(Q(name));
  return fi.absoluteDir().exists();
}

UnicodeString BaseName(const UnicodeString& path) {
  size_t p = path.find_last_of(u"/\\");
  return p == UnicodeString::npos ? path : path.substr(p + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// TOpenDialog

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::Published(TPublisher<TOpenDialog>& p) {
  p.WideString("DefaultExt", &TOpenDialog::DefaultExt,
               static_cast<void (TOpenDialog::*)(const UnicodeString&)>(&TOpenDialog::SetDefaultExt));
  p.WideString("FileName", &TOpenDialog::FileName,
               static_cast<void (TOpenDialog::*)(const UnicodeString&)>(&TOpenDialog::SetFileName));
  p.WideString("Filter", &TOpenDialog::Filter,
               static_cast<void (TOpenDialog::*)(const UnicodeString&)>(&TOpenDialog::SetFilter));
  p.Integer("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
  p.WideString("InitialDir", &TOpenDialog::InitialDir,
               static_cast<void (TOpenDialog::*)(const UnicodeString&)>(&TOpenDialog::SetInitialDir));
  p.WideString("Title", &TOpenDialog::Title,
               static_cast<void (TOpenDialog::*)(const UnicodeString&)>(&TOpenDialog::SetTitle));
}

std::vector<std::pair<UnicodeString, UnicodeString>> TOpenDialog::ParseFilter(const UnicodeString& filter) {
  std::vector<UnicodeString> parts;
  UnicodeString cur;
  for (char16_t c : filter) {
    if (c == u'|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  std::vector<std::pair<UnicodeString, UnicodeString>> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], parts[i + 1]});
  return out;
}

UnicodeString TOpenDialog::WithDefaultExt(const UnicodeString& name) const {
  if (default_ext_.empty() || name.empty()) return name;
  UnicodeString base = BaseName(name);
  if (base.find(u'.') != UnicodeString::npos) return name;
  UnicodeString ext = default_ext_;
  if (!ext.empty() && ext[0] == u'.') ext.erase(0, 1);
  return name + u"." + ext;
}

bool TOpenDialog::AcceptFiles(std::vector<UnicodeString>& files) {
  for (const UnicodeString& f : files) {
    if (options_.Contains(ofFileMustExist) && !FileExists(f)) {
      MessageBox(nullptr, f + u"\nNie można odnaleźć pliku.\nSprawdź, czy podano poprawną nazwę pliku.",
                 title_.empty() ? UnicodeString(u"Otwieranie") : title_, MB_OK | MB_ICONWARNING);
      return false;
    }
    if (options_.Contains(ofPathMustExist) && !DirOfExists(f)) {
      MessageBox(nullptr, f + u"\nŚcieżka nie istnieje.\nSprawdź, czy podano poprawną ścieżkę.",
                 title_.empty() ? UnicodeString(u"Otwieranie") : title_, MB_OK | MB_ICONWARNING);
      return false;
    }
  }
  return true;
}

bool TOpenDialog::Execute() {
  EnsureGuiApplication();
  if (OnShow) OnShow(this);
  bool ok = false;
  // Asked again after a refused name; a person can cancel, a test runs out
  // of answers.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    qx::gui::testing::FileDialogRequest req;
    req.Save = IsSave();
    req.Title = title_;
    req.InitialDir = initial_dir_;
    req.Filter = filter_;
    req.FilterIndex = filter_index_;
    req.DefaultExt = default_ext_;
    req.FileName = file_name_;
    req.Options = options_;
    std::optional<qx::gui::testing::FileDialogAnswer> answer;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_file_log.push_back(req);
      if (!g_file_answers.empty()) {
        answer = std::move(g_file_answers.front());
        g_file_answers.pop_front();
      }
    }
    std::vector<UnicodeString> files;
    int fi = filter_index_;
    if (answer) {
      files = answer->Files;
      if (answer->FilterIndex > 0) fi = answer->FilterIndex;
    } else if (!Headless()) {
      QFileDialog dlg(nullptr, Q(title_), Q(initial_dir_));
      dlg.setOption(QFileDialog::DontUseNativeDialog, true);
      dlg.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
      dlg.setFileMode(IsSave() ? QFileDialog::AnyFile
                               : options_.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                        : QFileDialog::ExistingFile);
      // Overwrite and existence questions are the dialog's own, below.
      dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
      QStringList names;
      for (auto& [desc, pat] : ParseFilter(filter_)) {
        QString p = Q(pat);
        p.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
        names << Q(desc) + QStringLiteral(" (") + p + QStringLiteral(")");
      }
      if (!names.isEmpty()) {
        dlg.setNameFilters(names);
        if (fi >= 1 && fi <= names.size()) dlg.selectNameFilter(names[fi - 1]);
      }
      if (!file_name_.empty()) dlg.selectFile(Q(file_name_));
      if (dlg.exec() == QDialog::Accepted) {
        for (const QString& s : dlg.selectedFiles()) files.push_back(s.toStdU16String());
        int idx = static_cast<int>(names.indexOf(dlg.selectedNameFilter()));
        if (idx >= 0) fi = idx + 1;
      }
    }
    if (files.empty()) break;
    for (auto& f : files) f = WithDefaultExt(f);
    filter_index_ = fi;
    if (!AcceptFiles(files)) continue;
    bool can_close = true;
    if (OnCanClose) OnCanClose(this, can_close);
    if (!can_close) continue;
    files_->Clear();
    for (const auto& f : files) files_->Add(f);
    file_name_ = files.front();
    ok = true;
    break;
  }
  if (OnClose) OnClose(this);
  return ok;
}

bool TSaveDialog::AcceptFiles(std::vector<UnicodeString>& files) {
  for (const UnicodeString& f : files) {
    if (Options().Contains(ofPathMustExist) && !DirOfExists(f)) {
      MessageBox(nullptr, f + u"\nŚcieżka nie istnieje.\nSprawdź, czy podano poprawną ścieżkę.",
                 Title().empty() ? UnicodeString(u"Zapisywanie jako") : Title(), MB_OK | MB_ICONWARNING);
      return false;
    }
    if (Options().Contains(ofOverwritePrompt) && FileExists(f)) {
      int r = MessageBox(nullptr, u"Plik " + BaseName(f) + u" już istnieje.\nCzy chcesz go zamienić?",
                         u"Potwierdzanie zapisywania jako", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
      if (r != IDYES) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// TColorDialog

TColorDialog::TColorDialog(TComponent* owner) : TCommonDialog(owner), custom_colors_(std::make_unique<TStringList>()) {}
TColorDialog::~TColorDialog() = default;

bool TColorDialog::Execute() {
  EnsureGuiApplication();
  if (OnShow) OnShow(this);
  std::optional<std::optional<TColor>> answer;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_color_answers.empty()) {
      answer = g_color_answers.front();
      g_color_answers.pop_front();
    }
  }
  bool ok = false;
  if (answer) {
    if (answer->has_value()) {
      color_ = **answer;
      ok = true;
    }
  } else if (!Headless()) {
    for (int i = 0; i < 16 && i < custom_colors_->Count(); ++i) {
      UnicodeString v = custom_colors_->ValueFromIndex(i);
      bool good = false;
      unsigned bgr = QString::fromStdU16String(v).toUInt(&good, 16);
      if (good) QColorDialog::setCustomColor(i, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    }
    QColor c = QColorDialog::getColor(qx::gui::QColorOf(color_), nullptr);
    if (c.isValid()) {
      color_ = static_cast<TColor>(RGB(c.red(), c.green(), c.blue()));
      ok = true;
    }
  }
  if (OnClose) OnClose(this);
  return ok;
}

// ---------------------------------------------------------------------------
// TFontDialog

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
  EnsureGuiApplication();
  if (OnShow) OnShow(this);
  std::function<bool(TFont*)> answer;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_font_answers.empty()) {
      answer = std::move(g_font_answers.front());
      g_font_answers.pop_front();
    }
  }
  bool ok = false;
  if (answer) {
    TFont copy;
    copy.Assign(*font_);
    ok = answer(&copy);
    if (ok) font_->Assign(copy);
  } else if (!Headless()) {
    QFont start = qx::gui::QFontOf(font_.get());
    start.setPointSize(std::max(1, font_->Size()));
    QFont f = QFontDialog::getFont(&ok, start, nullptr);
    if (ok) {
      font_->SetName(qx::gdi::PlainFamilyName(f.family().toStdU16String()));
      int pt = f.pointSize() > 0 ? f.pointSize() : font_->Size();
      if (options_.Contains(fdLimitSize)) {
        if (min_size_ > 0) pt = std::max(pt, min_size_);
        if (max_size_ > 0) pt = std::min(pt, max_size_);
      }
      font_->SetSize(pt);
      TFontStyles s;
      if (f.bold()) s << fsBold;
      if (f.italic()) s << fsItalic;
      if (f.underline()) s << fsUnderline;
      if (f.strikeOut()) s << fsStrikeOut;
      font_->SetStyle(s);
    }
  }
  if (OnClose) OnClose(this);
  return ok;
}

// ---------------------------------------------------------------------------
// Test answers

namespace qx::gui::testing {

void AnswerNextFileDialog(FileDialogAnswer answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_file_answers.push_back(std::move(answer));
}

void AnswerNextFileDialog(const UnicodeString& file) {
  FileDialogAnswer a;
  a.Files.push_back(file);
  AnswerNextFileDialog(std::move(a));
}

void CancelNextFileDialog() { AnswerNextFileDialog(FileDialogAnswer{}); }

void AnswerNextColorDialog(std::optional<TColor> color) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_color_answers.push_back(color);
}

void AnswerNextFontDialog(std::function<bool(TFont* font)> answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_font_answers.push_back(std::move(answer));
}

void ClearDialogAnswers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_file_answers.clear();
  g_color_answers.clear();
  g_font_answers.clear();
}

const std::vector<FileDialogRequest>& FileDialogLog() { return g_file_log; }

void ClearFileDialogLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_file_log.clear();
}

}  // namespace qx::gui::testing
