/*
 * Packs enumerators into a one-word bit set and builds anchors, control styles and control states
 * from it. An enumerator's value is its bit number, so the order of these enumerations fixes the
 * numbers that Bits() returns and FromBits() takes. Cursors and modal results are plain ints,
 * which leaves room for values beyond the constants. Event closures take the sender first and pass
 * by reference what a handler may change, such as the key or a handled flag; the caller reads it
 * back after the call.
 */
#pragma once
// What the controls are described with: small sets (`s << csOpaque`,
// `s.Contains(x)`), alignment, anchors, control styles and states, mouse
// buttons, border styles, cursors, modal results and the event types.
#include <functional>
#include <initializer_list>

#include "platform/classes/persistent.h"
#include "platform/gui/messages.h"

// An enumerator must lie between 0 and 31, since a larger one would shift past the word. With
// akLeft 0 and akTop 1, {akLeft, akTop} gives 1 | 2 = 3.
template <class E>
class TSmallSet {
 public:
  constexpr TSmallSet() = default;
  constexpr TSmallSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= 1u << e;
  }
  // Chosen for a set that is not const, and changes that set itself; a const set takes the
  // overload below and yields a copy.
  constexpr TSmallSet& operator<<(E e) { bits_ |= 1u << e; return *this; }
  constexpr TSmallSet& operator>>(E e) { bits_ &= ~(1u << e); return *this; }
  constexpr TSmallSet operator<<(E e) const { TSmallSet r = *this; r.bits_ |= 1u << e; return r; }
  constexpr TSmallSet operator>>(E e) const { TSmallSet r = *this; r.bits_ &= ~(1u << e); return r; }
  constexpr bool Contains(E e) const { return (bits_ >> e) & 1u; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr unsigned Bits() const { return bits_; }
  // Takes the bits unchecked: those without an enumerator stay in the set and count in comparisons
  // and in Empty.
  static constexpr TSmallSet FromBits(unsigned b) { TSmallSet s; s.bits_ = b; return s; }
  friend constexpr bool operator==(TSmallSet, TSmallSet) = default;

 private:
  unsigned bits_ = 0;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
// TControl::Published lists the same names by position, so both must keep one order.
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSmallSet<TAnchorKind>;

enum TControlStyleItem {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
  csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
  csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground,
  csPannable, csAlignWithMargins
};
using TControlStyle = TSmallSet<TControlStyleItem>;

enum TControlStateItem {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating,
  csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking
};
using TControlState = TSmallSet<TControlStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Border styles of forms; controls use bsNone and bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

// Cursors: the standard ones are negative, programs add their own (> 0)
// through Screen->SetCursor(index, handle).
using TCursor = int;
// Means no cursor of its own: TWinControl then leaves the choice to DefaultHandler, where the
// parent is asked first.
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
// Has the same value as crSizeAll, so the two cannot be told apart or both be case labels of one
// switch.
constexpr TCursor crSize = -22;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;
constexpr TModalResult mrClose = 11;

// Events.
using TMouseEvent = TClosure<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TClosure<TObject*, TShiftState, int, int>;
using TKeyEvent = TClosure<TObject*, WORD&, TShiftState>;
using TKeyPressEvent = TClosure<TObject*, char16_t&>;
using TMouseWheelEvent = TClosure<TObject*, TShiftState, int, TPoint, bool&>;
using TMouseWheelUpDownEvent = TClosure<TObject*, TShiftState, TPoint, bool&>;
using TContextPopupEvent = TClosure<TObject*, TPoint, bool&>;
// Drag and drop inside the application: the source is the control that
// began the drag; points are in the client coordinates of the sender.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TDragOverEvent = TClosure<TObject*, TObject*, int, int, TDragState, bool&>;
using TDragDropEvent = TClosure<TObject*, TObject*, int, int>;
using TEndDragEvent = TClosure<TObject*, TObject*, int, int>;
using TWndMethod = std::function<void(TMessage&)>;
