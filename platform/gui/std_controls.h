#pragma once
// The standard controls of dialogs: push, bitmap and speed buttons, labels
// and static texts, edits and memos, check boxes, radio buttons and radio
// groups, panels, group boxes, paint boxes and images.
//
// Buttons, labels, check boxes, radio buttons, panels and group boxes paint
// themselves (PaintWindow / Paint), so that derived classes can paint over
// them; edits and memos wrap a Qt text editor, which handles the typing
// once the messages of a key have passed through WndProc.
//
// One header per family; this one brings them all.
#include "platform/gui/buttons.h"
#include "platform/gui/labels.h"
#include "platform/gui/edits.h"
#include "platform/gui/check_boxes.h"
#include "platform/gui/panels.h"
#include "platform/gui/images.h"
#include "platform/gui/std_types.h"
