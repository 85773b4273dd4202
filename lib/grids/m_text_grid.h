#pragma once
// TMTextGrid: the core grid as a published, event-driven control whose
// cells come entirely from the program's handlers. The publishing of the
// grid's properties and events is shared with the other grids made from
// the core (data grid, one-cell editors, configuration grid).
#include <type_traits>

#include "lib/controls/wallpaper.h"
#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_slave.h"

namespace qx::grids {

// What a grid class leaves out of the shared set.
enum TGridPublishing : unsigned {
  gpAll = 0,
  gpNoRows = 1,          // the row count follows a data source
  gpNoThumbTracking = 2,
  gpNoReport = 4,
  gpNoTreeEvents = 8,    // the tree and owner-draw events
  gpNoHeader = 16,
  gpNoLines = 32,        // grid lines, line count and scroll bars
};

template <class T, class E, class B>
void PublishGridEvent(TPublisher<T>& p, const char* name, E B::*member) {
  p.Event(name, static_cast<E T::*>(member));
}

// Publishes the core grid's settings and events for T, with the given
// defaults of Mode and Style.
template <class T>
void PublishGrid(TPublisher<T>& p, unsigned leave_out, TMGridMode mode, TMGridStyle style) {
  using G = TMCustomGrid;
  p.template Component<TMWallpaper>("Wallpaper", &G::Wallpaper, &G::SetWallpaper);
  p.Boolean("HideSelection", &G::HideSelection, &G::SetHideSelection).Default(true);
  p.Boolean("ShowEmptySelection", &G::ShowEmptySelection, &G::SetShowEmptySelection).Default(false);
  p.Boolean("AlwaysWantChars", &G::AlwaysWantChars, &G::SetAlwaysWantChars).Default(false);
  if (!(leave_out & gpNoRows)) p.Integer("Rows", &G::Rows, &G::SetRows).Default(0);
  p.Enum("Mode", {"mgmStatic", "mgmNormal", "mgmPreferEdit"}, &G::Mode, &G::SetMode).Default(mode);
  p.Enum("Style", {"mgsCellSelect", "mgsRowSelect", "mgsMultiRowSelect"}, &G::Style, &G::SetStyle).Default(style);
  p.Boolean("ReadOnly", &G::ReadOnly, &G::SetReadOnly).Default(false);
  if (!(leave_out & gpNoThumbTracking))
    p.Boolean("ThumbTracking", &G::ThumbTracking, &G::SetThumbTracking).Default(false);
  if (!(leave_out & gpNoLines)) {
    p.Integer("GridLineSize", &G::GridLineSize, &G::SetGridLineSize).Default(1);
    p.Boolean("ShowHorizontalLine", &G::ShowHorizontalLine, &G::SetShowHorizontalLine).Default(true);
    p.Boolean("ShowVerticalLine", &G::ShowVerticalLine, &G::SetShowVerticalLine).Default(true);
    p.Color("GridLineColor", &G::GridLineColor, &G::SetGridLineColor).Default(clBtnFace);
    p.Boolean("AutoRowHeight", &G::AutoRowHeight, &G::SetAutoRowHeight).Default(true);
    p.Integer("LinesPerRow", &G::LinesPerRow, &G::SetLinesPerRow).Default(1);
  }
  // The row height is stored only when it does not follow the font.
  p.Integer("RowHeight", [](const T* g) { return const_cast<T*>(g)->RowHeight(); }, &G::SetRowHeight)
      .NoDefault()
      .Stored(std::function<bool(const TPersistent*)>(
          [](const TPersistent* o) { return static_cast<const T*>(o)->StoresRowHeight(); }));
  p.template Component<TCustomImageList>("StateImages", &G::StateImages, &G::SetStateImages);
  p.template Component<TCustomImageList>("Images", &G::Images, &G::SetImages);
  if (!(leave_out & gpNoHeader)) p.template Component<TMCustomHeader>("Header", &G::GetHeader, &G::SetHeader);
  if (!(leave_out & gpNoReport)) p.Boolean("Report", &G::Report, &G::SetReport).Default(false);
  if (!(leave_out & gpNoLines))
    p.Enum("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, &G::ScrollBars, &G::SetScrollBars)
        .Default(ssBoth);
  p.Integer("DragCursor", &G::DragCursor, &G::SetDragCursor).Default(-12);
  PublishGridEvent(p, "OnContextPopup", &G::OnContextPopup);
  PublishGridEvent(p, "OnDragDrop", &G::OnDragDrop);
  PublishGridEvent(p, "OnDragOver", &G::OnDragOver);
  PublishGridEvent(p, "OnEndDrag", &G::OnEndDrag);
  PublishGridEvent(p, "OnMouseWheelDown", &G::OnMouseWheelDown);
  PublishGridEvent(p, "OnMouseWheelUp", &G::OnMouseWheelUp);
  PublishGridEvent(p, "OnNavigation", &G::OnNavigation);
  PublishGridEvent(p, "OnAcceptText", &G::OnAcceptText);
  PublishGridEvent(p, "OnButtonClick", &G::OnButtonClick);
  PublishGridEvent(p, "OnGetCheckState", &G::OnGetCheckState);
  PublishGridEvent(p, "OnGetCheckStateEx", &G::OnGetCheckStateEx);
  PublishGridEvent(p, "OnGetCheckTriState", &G::OnGetCheckTriState);
  PublishGridEvent(p, "OnAcceptDateTime", &G::OnAcceptDateTime);
  PublishGridEvent(p, "OnGetDropList", &G::OnGetDropList);
  PublishGridEvent(p, "OnPrepareCalendar", &G::OnPrepareCalendar);
  PublishGridEvent(p, "OnGetBoldDays", &G::OnGetBoldDays);
  PublishGridEvent(p, "OnTopLeftChanged", &G::OnTopLeftChanged);
  PublishGridEvent(p, "OnSizeChanged", &G::OnSizeChanged);
  PublishGridEvent(p, "OnGetEditStyle", &G::OnGetEditStyle);
  PublishGridEvent(p, "OnSelectCell", &G::OnSelectCell);
  PublishGridEvent(p, "OnCellClick", &G::OnCellClick);
  PublishGridEvent(p, "OnGetEditLimit", &G::OnGetEditLimit);
  PublishGridEvent(p, "OnGetEditMask", &G::OnGetEditMask);
  PublishGridEvent(p, "OnGetEditText", &G::OnGetEditText);
  PublishGridEvent(p, "OnGetText", &G::OnGetText);
  PublishGridEvent(p, "OnGetAlignment", &G::OnGetAlignment);
  PublishGridEvent(p, "OnGetColors", &G::OnGetColors);
  PublishGridEvent(p, "OnGetImages", &G::OnGetImages);
  PublishGridEvent(p, "OnGetImagesEx", &G::OnGetImagesEx);
  PublishGridEvent(p, "OnAfterEdit", &G::OnAfterEdit);
  PublishGridEvent(p, "OnEditorChange", &G::OnEditorChange);
  PublishGridEvent(p, "OnCanProcessKeyDown", &G::OnCanProcessKeyDown);
  PublishGridEvent(p, "OnGetFirstColTab", &G::OnGetFirstColTab);
  PublishGridEvent(p, "OnGetEditedLine", &G::OnGetEditedLine);
  PublishGridEvent(p, "OnChangeFont", &G::OnChangeFont);
  if (!(leave_out & gpNoTreeEvents)) {
    PublishGridEvent(p, "OnGetTreeNodeState", &G::OnGetTreeNodeState);
    PublishGridEvent(p, "OnExpandOrCollapseTreeBranch", &G::OnExpandOrCollapseTreeBranch);
    PublishGridEvent(p, "OnPaintTreeStructure", &G::OnPaintTreeStructure);
    PublishGridEvent(p, "OnPaintCheckbox", &G::OnPaintCheckbox);
    PublishGridEvent(p, "OnOwnerDrawImagesGetSpace", &G::OnOwnerDrawImagesGetSpace);
    PublishGridEvent(p, "OnOwnerDrawImagesPaint", &G::OnOwnerDrawImagesPaint);
    // OnTreeBranches is a plain callable, set from code only.
  }
}

}  // namespace qx::grids

// Makes the published grids, the one-cell editors and the configuration
// known to the component stream by their class names.
void RegisterGridClasses();

class TMTextGrid : public TMCustomGrid {
  QX_PERSISTENT(TMTextGrid, TMCustomGrid)
 public:
  using TMCustomGrid::TMCustomGrid;
  static void Published(TPublisher<TMTextGrid>& p) { qx::grids::PublishGrid(p, 0, mgmNormal, mgsCellSelect); }
};
