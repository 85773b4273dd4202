#pragma once
// The status-bar window ("msctls_statusbar32"): a strip divided into parts,
// driven by the status-bar messages. A part shows a text, or, when set with
// SBT_OWNERDRAW, is painted by the control itself: the window sends it
// CN_DRAWITEM with a DRAWITEMSTRUCT (itemID = the part, hDC, rcItem = the
// part's rectangle, itemData = what SB_SETTEXT gave). With SBARS_SIZEGRIP in
// its style the window draws a size grip in its bottom right corner, whose
// area answers WM_NCHITTEST with HTBOTTOMRIGHT and sizes the form when
// dragged. Controls built on the status bar derive from TStatusWindow and
// add SBARS_SIZEGRIP in CreateParams.
#include <cstdint>
#include <vector>

#include "platform/gui/controls.h"

// Status-bar messages (the 8-bit text forms).
constexpr UINT SB_SETTEXTA = WM_USER + 1;
constexpr UINT SB_GETTEXTA = WM_USER + 2;
constexpr UINT SB_GETTEXTLENGTHA = WM_USER + 3;
constexpr UINT SB_SETPARTS = WM_USER + 4;
constexpr UINT SB_GETPARTS = WM_USER + 6;
constexpr UINT SB_GETRECT = WM_USER + 10;
constexpr UINT SB_SETTEXT = SB_SETTEXTA;
constexpr UINT SB_GETTEXT = SB_GETTEXTA;
constexpr UINT SB_GETTEXTLENGTH = SB_GETTEXTLENGTHA;
// Drawing types of a part (high byte of SB_SETTEXT's wParam).
constexpr UINT SBT_NOBORDERS = 0x0100;
constexpr UINT SBT_POPOUT = 0x0200;
constexpr UINT SBT_OWNERDRAW = 0x1000;
// Window style: a size grip at the right end.
constexpr DWORD SBARS_SIZEGRIP = 0x0100;
// Common-control messages.
constexpr UINT CCM_FIRST = 0x2000;
constexpr UINT CCM_SETBKCOLOR = CCM_FIRST + 1;
constexpr UINT SB_SETBKCOLOR = CCM_SETBKCOLOR;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;
// Common-control classes to initialise (kept for callers; nothing to do here).
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
struct INITCOMMONCONTROLSEX {
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);

// Owner drawing.
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODS_SELECTED = 0x0001;
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  TRect rcItem;
  std::uintptr_t itemData = 0;
};

// CN_DRAWITEM as a typed view: lParam points at the record.
struct TWMDrawItem {
  explicit TWMDrawItem(TMessage& m)
      : Msg(m.Msg), Ctl(static_cast<UINT>(m.WParam)),
        DrawItemStruct(reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)), Result(m.Result) {}
  UINT Msg;
  UINT Ctl;
  DRAWITEMSTRUCT* DrawItemStruct;
  LRESULT& Result;
};

class TStatusWindow : public TWinControl {
  QX_PERSISTENT(TStatusWindow, TWinControl)
 public:
  // The strip's top border above the parts and the gap between two parts.
  static constexpr int kBorderTop = 2;
  static constexpr int kPartGap = 2;

  explicit TStatusWindow(TComponent* owner);
  ~TStatusWindow() override;

  // Client rectangle of a part (empty for a part that does not exist).
  TRect PartRect(int index);
  int PartCount() const { return static_cast<int>(parts_.size()); }
  // The size grip's area (empty without SBARS_SIZEGRIP or a window).
  TRect GripRect();
  bool HasSizeGrip() const;
  // The background CCM_SETBKCOLOR gave (CLR_DEFAULT: the button face).
  COLORREF BackgroundColor() const { return background_; }
  bool SizingByGrip() const { return sizing_; }

  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;
  void PaintWindow(HDC dc) override;

 private:
  struct Part {
    int right = -1;  // -1: to the end of the strip
    UINT type = 0;
    AnsiString text;
    std::uintptr_t data = 0;
  };
  void PaintGrip(HDC dc);
  bool GripMouse(TMessage& m);

  std::vector<Part> parts_;
  COLORREF background_ = CLR_DEFAULT;
  bool sizing_ = false;
  TPoint sizeStart_;
  int formStartWidth_ = 0;
  int formStartHeight_ = 0;
};
