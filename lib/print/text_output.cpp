// Text pages as dot-matrix printer bytes: each line of a page's character
// maps becomes line, style, character and frame sequences (Epson ESC/P
// unless the host supplies its own in OnGetSpecialBuffer), collected in the
// printer's output buffer and written per line to the open port or file.
// The same code writes the plain text export, which leaves out every
// control sequence and ends each line with CR LF.
#include <algorithm>
#include <array>
#include <string>

#include "lib/errors/general_errors.h"
#include "lib/errors/print_errors.h"
#include "lib/foundation/m_file.h"
#include "lib/print/m_printer.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"
#include "platform/comm/comm.h"
#include "platform/rtl/codepage_tables.h"
#include "platform/rtl/text.h"

namespace {

using qx::rtl::tables::kGeneralAsciiOverstrikes;

// The converted form of every byte in every character set, for printing
// (overstrikes) and for the plain text export.
struct ConversionTables {
  // The first index is the numeric value of TMPrintCharSet, so the four sets must keep the values
  // 0 to 3.
  std::array<std::array<std::array<std::string, 256>, 2>, 4> out;  // [set][export][byte]

  // Each entry starts as the byte itself, and only the listed letters are then replaced. pchsAnsi
  // is not touched again and stays an identity table.
  ConversionTables() {
    for (auto& set : out) {
      for (auto& mode : set) {
        for (int b = 0; b < 256; ++b) mode[static_cast<size_t>(b)] = std::string(1, static_cast<char>(b));
      }
    }
    for (const auto& letter : kGeneralAsciiOverstrikes) {
      const std::string ansi(1, static_cast<char>(letter.ansi));
      const size_t b = letter.ansi;
      // The flag chooses between overstrike and bare letter: ł becomes "l", backspace, "/" for the
      // printer and plain "l" for the export.
      out[pchsGeneralAscii][0][b] = AnsiToGeneralAscii(ansi, true);
      out[pchsGeneralAscii][1][b] = AnsiToGeneralAscii(ansi, false);
      out[pchsLatin][0][b] = out[pchsLatin][1][b] = CharToOem(ansi);
      out[pchsMazovia][0][b] = out[pchsMazovia][1][b] = AnsiToMazovia(ansi);
    }
    // The Mazovia printers this output drives hold Ż at A0 and Ź at A1, the
    // other way round from the code page as DOS defines it.
    out[pchsMazovia][0][0xAF] = out[pchsMazovia][1][0xAF] = "\xA0";
    // Has to follow the loop, which stores the code page's own bytes for the same two letters and
    // would undo the exchange.
    out[pchsMazovia][0][0x8F] = out[pchsMazovia][1][0x8F] = "\xA1";
  }
};

// Built once, on first use, and shared by all printers. References into it stay valid, so callers
// may keep one while they print a line.
const ConversionTables& Conversions() {
  static const ConversionTables tables;
  return tables;
}

// One bit per side lets a frame be collected with OR and looked up as a single value, for example
// kLeft | kTop for the lower right corner.
enum : unsigned { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

// Box-drawing characters of code page 437 by the directions drawn.
unsigned char BoxChar(unsigned directions, bool doubleLines) {
  switch (directions) {
    case kLeft | kRight: return doubleLines ? 0xCD : 0xC4;
    case kTop | kBottom: return doubleLines ? 0xBA : 0xB3;
    case kRight | kBottom: return doubleLines ? 0xC9 : 0xDA;
    case kLeft | kBottom: return doubleLines ? 0xBB : 0xBF;
    case kTop | kRight: return doubleLines ? 0xC8 : 0xC0;
    case kLeft | kTop: return doubleLines ? 0xBC : 0xD9;
    case kTop | kRight | kBottom: return doubleLines ? 0xCC : 0xC3;
    case kLeft | kTop | kBottom: return doubleLines ? 0xB9 : 0xB4;
    case kLeft | kRight | kBottom: return doubleLines ? 0xCB : 0xC2;
    case kLeft | kTop | kRight: return doubleLines ? 0xCA : 0xC1;
    case kLeft | kTop | kRight | kBottom: return doubleLines ? 0xCE : 0xC5;
    default: return 0x20;  // nothing, or a lone half-line
  }
}

// Appends a default sequence whose '_' at the given index stands for a NUL.
void AppendWithNul(AnsiString& buffer, TVexSetOfIntegers& positions, const char* bytes, int nulIndex) {
  // The position is taken before the bytes are appended. With 9 bytes in the buffer and index 2
  // the NUL belongs at 11. A placeholder is needed because appending a C string would stop at a
  // real NUL.
  positions.Add(static_cast<int>(buffer.size()) + nulIndex);
  buffer += bytes;
}

// Empties a work text and its NUL positions for the next sequence.
void Reset(AnsiString& text, TVexSetOfIntegers& nul) {
  text.clear();
  if (!nul.GetIsEmpty()) nul.Clear();
}

}  // namespace

// The export flag alone changes nothing: without an active file the printer keeps producing
// printer sequences.
bool TMPrinter::InPlainTextExport() const { return file_->GetActive() && exportMode_; }

TMPrintCharSet TMPrinter::ActiveCharSet() const { return InPlainTextExport() ? ExportCharSet : CharSet; }

void TMPrinter::ConcatenateBuffer(AnsiString& buffer, TVexSetOfIntegers& positions, const AnsiString& add,
                                  TVexSetOfIntegers* addPositions) {
  // Positions in addPositions count from the start of add, so they are shifted by the old length:
  // position 0 added to a buffer of 2 bytes becomes 2.
  const int base = static_cast<int>(buffer.size());
  buffer += add;
  if (!addPositions || addPositions->GetIsEmpty()) return;
  for (int i = 0; i < static_cast<int>(add.size()); ++i) {
    if (addPositions->Contains(i)) positions.Add(base + i);
  }
}

void TMPrinter::ConcatenateSpecialBuffer(AnsiString& buffer, TVexSetOfIntegers& positions, TMPrintSpecialBuffer kind,
                                         TFontStyles styles, char character, const TRect& frame) {
  // Letters and frames are needed in an export too, so those two kinds pass while the control
  // sequences end here with nothing appended and the host not asked.
  const bool translation = kind == psbTranslateCharacter || kind == psbTranslateFrame;
  if (!translation && InPlainTextExport()) return;
  if (OnGetSpecialBuffer) {
    // The host fills a separate text, so what it wrote is discarded if it leaves handled false. A
    // handled but empty text is valid and suppresses the default sequence.
    AnsiString text;
    TVexSetOfIntegers nul(100);
    bool handled = false;
    OnGetSpecialBuffer(this, text, nul, handled, kind, styles, character, frame);
    if (handled) {
      ConcatenateBuffer(buffer, positions, text, &nul);
      return;
    }
  }
  switch (kind) {
    case psbBeginDoc:
      buffer += "\x1B\x32";
      break;
    case psbEndDoc:
      // psbEndDoc ends the last page and psbPageBreak each one before it. mffLastPage therefore
      // acts here only, mffNoLastPage only at the break, and mffEveryPage at both.
      if (FormFeed == mffLastPage || FormFeed == mffEveryPage) buffer += '\x0C';
      break;
    case psbPageBreak:
      if (FormFeed == mffEveryPage || FormFeed == mffNoLastPage) buffer += '\x0C';
      break;
    case psbBeginStyle:
      if (styles.Contains(fsBold)) buffer += "\x1B\x45";
      if (styles.Contains(fsItalic)) buffer += "\x1B\x34";
      if (styles.Contains(fsUnderline)) buffer += "\x1B\x2D\x01";
      break;
    case psbEndStyle:
      // Styles end in the reverse of the order in which they begin. ESC - needs a NUL argument to
      // switch underlining off, hence the placeholder.
      if (styles.Contains(fsUnderline)) AppendWithNul(buffer, positions, "\x1B\x2D_", 2);
      if (styles.Contains(fsItalic)) buffer += "\x1B\x35";
      if (styles.Contains(fsBold)) buffer += "\x1B\x46";
      break;
    case psbBeginNormalLine:
      // Code 12 cancels condensed print, ESC t 1 selects the character table, and ESC 6 makes the
      // bytes 80 to 9F printable, which the Latin and Mazovia letters need.
      buffer += "\x12\x1B\x74\x01\x1B\x36";
      break;
    case psbEndNormalLine:
      buffer += "\r\n";
      break;
    case psbBeginCondensedLine:
      // ESC x with a NUL argument selects draft quality, and ESC 0F then turns on condensed print.
      AppendWithNul(buffer, positions, "\x1B\x78_\x1B\x0F", 2);
      break;
    case psbEndCondensedLine:
      buffer += "\x12\x1B\x74\x01\x1B\x36\r\n";
      break;
    case psbTranslateCharacter:
      buffer += ConversionTable()[static_cast<unsigned char>(character)];
      break;
    case psbTranslateFrame:
      buffer += FrameToChar(frame);
      break;
  }
}

const std::array<std::string, 256>& TMPrinter::ConversionTable() const {
  const TMPrintCharSet set = ActiveCharSet();
  // A set value outside the enumeration falls back to index 0, which keeps the array access in
  // range.
  const unsigned s = set >= pchsAnsi && set <= pchsMazovia ? static_cast<unsigned>(set) : 0u;
  return Conversions().out[s][InPlainTextExport() ? 1 : 0];
}

void TMPrinter::CharConversion(AnsiString& out, TVexSetOfIntegers& positions, char character) {
  // Unlike ConcatenateSpecialBuffer, the call replaces both outputs instead of appending and does
  // not ask the host.
  positions.Clear();
  out = ConversionTable()[static_cast<unsigned char>(character)];
}

char TMPrinter::FrameToChar(const TRect& frame) { return FrameToChar(frame, ActiveCharSet()); }

char TMPrinter::FrameToChar(const TRect& frame, TMPrintCharSet set) {
  const int sides[4] = {frame.Left, frame.Top, frame.Right, frame.Bottom};
  const unsigned bits[4] = {kLeft, kTop, kRight, kBottom};
  if (set == pchsAnsi) {
    if (!sides[0] && !sides[1] && !sides[2] && !sides[3]) return ' ';
    if (!sides[0] && !sides[2]) return '|';
    return sides[1] || sides[3] ? '+' : '-';
  }
  // Double sides win over single ones. (1, 2, 1, 2) gives doubles = 2 | 8 and prints a double
  // vertical line, with the single left and right sides dropped. Single lines are considered only
  // when no side is double.
  unsigned doubles = 0, any = 0;
  for (int i = 0; i < 4; ++i) {
    if (sides[i] == 2) doubles |= bits[i];
    if (sides[i] != 0) any |= bits[i];
  }
  return static_cast<char>(doubles ? BoxChar(doubles, true) : BoxChar(any, false));
}

void TMPrinter::PrintBeginStyles(TFontStyles styles) {
  AnsiString text;
  TVexSetOfIntegers nul(100);
  PrintSequence(text, nul, psbBeginStyle, styles, false);
}

void TMPrinter::PrintEndStyles(TFontStyles styles) {
  AnsiString text;
  TVexSetOfIntegers nul(100);
  PrintSequence(text, nul, psbEndStyle, styles, false);
}

void TMPrinter::PrintSequence(AnsiString& text, TVexSetOfIntegers& nul, TMPrintSpecialBuffer kind, TFontStyles styles,
                              bool flush) {
  // The work variables are emptied first, so a caller can pass the same pair for a whole page
  // without sending old bytes again.
  Reset(text, nul);
  ConcatenateSpecialBuffer(text, nul, kind, styles, 0, TRect());
  PrintBuffer(text, &nul, flush);
}

void TMPrinter::WriteOut(const char* data, int count) {
  if (count <= 0) return;
  // An open port takes precedence over the file, and with neither the bytes are dropped without an
  // error.
  if (portHandle_) {
    try {
      DWORD written = 0;
      if (!WritePort(portHandle_, data, static_cast<DWORD>(count), &written)) EMWin32LastError::Generate("WriteFile");
      // A write that succeeds but takes fewer bytes is an error as well. Both causes are thrown
      // inside the try block, so the caller sees 953 with the cause as its inner exception.
      if (static_cast<int>(written) < count) EMException::Raise<EMPrintError>(954, AnsiString());
    } catch (const Exception& e) {
      EMException::Raise<EMPrintError>(953, AnsiString(), &e);
    }
  } else if (file_->GetActive()) {
    // File output is gathered into larger blocks, so a line end does not by itself cause a file
    // write. Port output skips this stage.
    filePending_.append(data, static_cast<std::size_t>(count));
    if (filePending_.size() >= FileBlockSize) WriteFilePending();
  }
}

void TMPrinter::WriteFilePending() {
  if (filePending_.empty()) return;
  std::string block;
  // The swap empties the pending text before the write, so a write that throws does not leave the
  // same block to be written twice. If the file is no longer active the block is discarded.
  block.swap(filePending_);
  if (file_->GetActive()) file_->Write(block.data(), static_cast<std::int32_t>(block.size()));
}

// Every byte of the call goes out: a host sequence longer than the buffer
// is sent in blocks of the buffer's size, never cut.
void TMPrinter::PrintBuffer(const AnsiString& data, TVexSetOfIntegers* positions, bool flush) {
  if (positions && !positions->GetIsEmpty()) {
    // The caller's data is constant, so the NULs go into a copy, which is made only when there are
    // positions to fill.
    AnsiString withNul = data;
    for (size_t i = 0; i < withNul.size(); ++i)
      if (positions->Contains(static_cast<int>(i))) withNul[i] = '\0';
    PutBytes(withNul.data(), withNul.size());
  } else {
    PutBytes(data.data(), data.size());
  }
  if (flush && outputCount_ > 0) {
    const int count = outputCount_;
    outputCount_ = 0;
    WriteOut(outputBuffer_, count);
  }
  // Has to come last: the step above may just have moved bytes from the output buffer into the
  // pending block.
  if (flush) WriteFilePending();
}

// The buffer goes out whenever it is full or a CR LF has just entered it.
void TMPrinter::PutBytes(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char b = data[i];
    outputBuffer_[outputCount_++] = b;
    // The CR is looked up in the buffer itself. If it was the byte that filled the previous block,
    // it has already left, and the LF that follows waits for the next trigger or flush.
    if (outputCount_ == OutputBufferSize || (b == '\n' && outputCount_ >= 2 && outputBuffer_[outputCount_ - 2] == '\r')) {
      const int count = outputCount_;
      // Reset before WriteOut, because WriteOut may throw and the buffer must then be empty and
      // ready for use.
      outputCount_ = 0;
      WriteOut(outputBuffer_, count);
    }
  }
}

void TMPrinter::PrintPageMapLine(TMPrintCharMap* map, int line) {
  AnsiString text;
  TVexSetOfIntegers nul(100);
  PrintMapLine(map, line, text, nul);
}

void TMPrinter::PrintMapLine(TMPrintCharMap* map, int line, AnsiString& text, TVexSetOfIntegers& nul) {
  int l, t, r, b;
  int e = map->Width() - 1;
  // e is the column after the last one to print. In a map of width 12 it starts at 11; with the
  // last content in column 6 it stops at 7. A line with nothing in it ends at 1 and prints no
  // cells.
  while (e > 1) {
    const TMPrintChar* cell = map->Chars(e - 1, line);
    if (!cell || cell->Character != 0 || cell->GetFinalFrame(l, t, r, b)) break;
    --e;
  }
  // Without a host handler a cell's bytes are the table's and go straight
  // into the output buffer; the work text and set serve the sequences.
  const bool hosted = static_cast<bool>(OnGetSpecialBuffer);
  const std::array<std::string, 256>& table = ConversionTable();
  const TMPrintCharSet set = ActiveCharSet();
  TFontStyles current;
  bool open = false;
  // The cells of a line lie side by side.
  const TMPrintChar* row = map->Chars(0, line);
  for (int c = 1; c < e; ++c) {
    const TMPrintChar* cell = row ? row + c : map->Chars(c, line);
    if (cell->Character != 0) {
      // A change of style ends the old one completely before the new one begins, even if they
      // share attributes. Cells of equal style in a row get one begin and one end.
      if (open && !(cell->Style == current)) {
        PrintSequence(text, nul, psbEndStyle, current, false);
        open = false;
      }
      if (!open) {
        PrintSequence(text, nul, psbBeginStyle, cell->Style, false);
        open = true;
      }
      current = cell->Style;
      if (hosted) {
        Reset(text, nul);
        ConcatenateSpecialBuffer(text, nul, psbTranslateCharacter, cell->Style, cell->Character, TRect());
        PrintBuffer(text, &nul, false);
      } else {
        const std::string& bytes = table[static_cast<unsigned char>(cell->Character)];
        PutBytes(bytes.data(), bytes.size());
      }
    } else {
      // Empty cells and frames carry no style, so an underline does not run on through a gap
      // between two words.
      if (open) {
        PrintSequence(text, nul, psbEndStyle, current, false);
        open = false;
      }
      if (!cell->GetFinalFrame(l, t, r, b)) {
        PutBytes(" ", 1);
      } else if (hosted) {
        Reset(text, nul);
        ConcatenateSpecialBuffer(text, nul, psbTranslateFrame, TFontStyles(), 0, TRect(l, t, r, b));
        PrintBuffer(text, &nul, false);
      } else {
        const char frame = FrameToChar(TRect(l, t, r, b), set);
        PutBytes(&frame, 1);
      }
    }
  }
  // Closes a style still open after the last cell, so that it does not reach into the line end
  // sequence or the next line.
  if (open) PrintSequence(text, nul, psbEndStyle, current, false);
}

void TMPrinter::PrintPageMaps(TMPrintCharMap* normal, TMPrintCharMap* condensed, int bodyBottom, int footerTop) {
  int last = std::min(normal->Height() - 1, condensed->Height() - 1);
  if (bodyBottom >= 0 && footerTop > bodyBottom) last -= footerTop - bodyBottom;
  const bool plain = InPlainTextExport();
  AnsiString text;
  TVexSetOfIntegers nul(100);
  auto sequence = [&](TMPrintSpecialBuffer kind) { PrintSequence(text, nul, kind, TFontStyles(), false); };
  for (int i = 1; i < last; ++i) {
    const bool condensedLine = !condensed->IsLineEmpty(i);
    if (!plain) sequence(condensedLine ? psbBeginCondensedLine : psbBeginNormalLine);
    PrintMapLine(condensedLine ? condensed : normal, i, text, nul);
    if (plain) {
      // Written directly, because ConcatenateSpecialBuffer yields nothing for a line end during an
      // export.
      PutBytes("\r\n", 2);
    } else {
      sequence(condensedLine ? psbEndCondensedLine : psbEndNormalLine);
    }
  }
}

void TMPrinter::PrintSpecialSequence(TMPrintSpecialBuffer kind, bool flush) {
  AnsiString text;
  TVexSetOfIntegers nul(100);
  PrintSequence(text, nul, kind, TFontStyles(), flush);
}

void TMPrinter::SavePaperGaps(TMPrintPage* page, int& gapTop, int& gapBottom) const {
  // The value -1 means no saving. PrintPageMaps also ignores a gap whose bottom is not below its
  // top, so a page without free room prints in full.
  gapTop = gapBottom = -1;
  const bool last = page->GetPageIndex() == textDoc_->GetPageCount() - 1;
  if (SavePaper == mspEveryPage || (SavePaper == mspLastPage && last)) {
    gapTop = page->GetMaxBodyBottom();
    gapBottom = page->GetMinFooterTop();
  }
}

void TMPrinter::PrintTextPage(TMPrintPage* page, TMPrintCharMap& normal, TMPrintCharMap& condensed, int gapTop,
                              int gapBottom) {
  // Painting and printing must get the same gap, since the lines left out are counted from the end
  // of the map as painted.
  page->TextPaint(&normal, &condensed, -1, -1, -1, gapTop, gapBottom);
  PrintPageMaps(&normal, &condensed, gapTop, gapBottom);
  // The maps are reused for the next page, where cells left over from this one would be printed
  // again.
  normal.Clear();
  condensed.Clear();
}

void TMPrinter::PrintTextCopies(int from, int to, TMPrintCharMap& normal, TMPrintCharMap& condensed, bool toFile) {
  PrintSpecialSequence(psbBeginDoc, false);
  bool abort = false;
  for (int c = 0; c < copies_ && !abort; ++c) {
    textDoc_->CurrentCopy = c;
    for (int p = from; p <= to; ++p) {
      if (OnProgress) OnProgress(this, abort, p, c, toFile);
      // Leaves the page loop, and the outer condition then stops further copies. The end of the
      // document is still sent, so what was already printed is flushed.
      if (abort) break;
      // No break comes before the very first page. Two copies of three pages without subpages give
      // five breaks, and psbEndDoc closes the sixth page.
      if (c > 0 || p > from) PrintSpecialSequence(psbPageBreak, false);
      TMPrintPage* page = textDoc_->GetPages(p);
      int gapTop, gapBottom;
      SavePaperGaps(page, gapTop, gapBottom);
      PrintTextPage(page, normal, condensed, gapTop, gapBottom);
      for (int s = 0; s < page->GetSubpageCount(); ++s) {
        PrintSpecialSequence(psbPageBreak, false);
        // Subpages use the gap of their parent page, and a break comes before each because the
        // parent has already been printed.
        PrintTextPage(page->GetSubpages(s), normal, condensed, gapTop, gapBottom);
      }
    }
  }
  PrintSpecialSequence(psbEndDoc, true);
}
