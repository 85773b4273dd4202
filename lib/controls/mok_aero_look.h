/*
 * Gives a control class the values it needs to paint itself in the Aero look. They sit in
 * TMokAeroLook, a macro pastes the accessors and the look_ member into the class, and a template
 * publishes them. The parts belong together: PublishMokAeroLook reaches the values through the
 * pasted accessors, so a class that calls it from its own Published needs those members. The
 * defaults in the struct and in the template use the same constants and have to stay equal.
 */
#pragma once
// The draw style and Aero palette that the themed check box, radio button,
// edit, memo and date-time picker publish, and how they publish them.
#include <cstdint>

#include "lib/controls/mok_painters.h"
#include "platform/gui/style_elements.h"

// The draw style and the Aero palette both controls publish.
struct TMokAeroLook {
  TStyleElements style_elements;
  TMokControlDrawStyle draw_style = mokcdsClassic;
  TColor focus_frame = AeroColorFocusFrameDefault;
  TColor disabled_bk = AeroColorDisabledBkDefault;
  TColor disabled_text = AeroColorDisabledTextDefault;
  TColor disabled_frame = AeroColorDisabledFrameDefault;
};

// Relies on HandleAllocated, ComponentState and Invalidate of the class it is pasted into. It ends
// in a private section, so the class has to state its access again for whatever follows. Change
// ignores an equal value and repaints only with a window and outside loading, so reading a form
// does not ask for a paint with each property. SetStyleElements just stores its value.
#define QX_MOK_AERO_LOOK_MEMBERS                                                            \
 public:                                                                                   \
  TStyleElements StyleElements() const { return look_.style_elements; }                    \
  void SetStyleElements(TStyleElements v) { look_.style_elements = v; }                    \
  TMokControlDrawStyle ControlDrawStyle() const { return look_.draw_style; }               \
  void SetControlDrawStyle(TMokControlDrawStyle v) { Change(look_.draw_style, v); }        \
  TColor AeroColorFocusFrame() const { return look_.focus_frame; }                         \
  void SetAeroColorFocusFrame(TColor v) { Change(look_.focus_frame, v); }                  \
  TColor AeroColorDisabledBk() const { return look_.disabled_bk; }                         \
  void SetAeroColorDisabledBk(TColor v) { Change(look_.disabled_bk, v); }                  \
  TColor AeroColorDisabledText() const { return look_.disabled_text; }                     \
  void SetAeroColorDisabledText(TColor v) { Change(look_.disabled_text, v); }              \
  TColor AeroColorDisabledFrame() const { return look_.disabled_frame; }                   \
  void SetAeroColorDisabledFrame(TColor v) { Change(look_.disabled_frame, v); }            \
                                                                                           \
 private:                                                                                  \
  template <class V>                                                                       \
  void Change(V& field, V value) {                                                         \
    if (field == value) return;                                                            \
    field = value;                                                                         \
    if (HandleAllocated() && !ComponentState().Contains(csLoading)) Invalidate();          \
  }                                                                                        \
  TMokAeroLook look_;

// Publishes StyleElements, ControlDrawStyle and the four Aero colours.
template <class T>
void PublishMokAeroLook(TPublisher<T>& p) {
  // The set travels as an integer with one bit for each of the three names. The mask 7 drops other
  // bits when reading, so 9 arrives as 1.
  p.Set("StyleElements", {"seFont", "seClient", "seBorder"},
        [](const T* o) { return static_cast<std::int64_t>(o->StyleElements().Bits()); },
        [](T* o, std::int64_t v) { o->SetStyleElements(TStyleElements::FromBits(static_cast<unsigned>(v) & 7u)); })
      .Default(0);
  p.Enum("ControlDrawStyle", {"mokcdsClassic", "mokcdsAero"}, &T::ControlDrawStyle, &T::SetControlDrawStyle)
      .Default(mokcdsClassic);
  p.Color("AeroColorFocusFrame", &T::AeroColorFocusFrame, &T::SetAeroColorFocusFrame)
      .Default(AeroColorFocusFrameDefault);
  p.Color("AeroColorDisabledBk", &T::AeroColorDisabledBk, &T::SetAeroColorDisabledBk)
      .Default(AeroColorDisabledBkDefault);
  p.Color("AeroColorDisabledText", &T::AeroColorDisabledText, &T::SetAeroColorDisabledText)
      .Default(AeroColorDisabledTextDefault);
  p.Color("AeroColorDisabledFrame", &T::AeroColorDisabledFrame, &T::SetAeroColorDisabledFrame)
      .Default(AeroColorDisabledFrameDefault);
}
