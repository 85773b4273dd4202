#pragma once
// Recognising a class by name, and moving colours toward one another.
//
// Components and exceptions test their sources by class name rather than by
// declaration, so a unit can recognise a class it does not include. The
// colour shift gives the themed painters their hover, pressed and
// background shades.
#include "platform/rtl/colors.h"
#include "platform/rtl/object.h"
#include "platform/rtl/text.h"

// True when the object's class, or one of its ancestors, is named `name`
// (exact, case-sensitive). When the object's own class bears the name the
// answer is `includeOwnClass`, and the ancestors are not examined. A null
// object gives false.
bool IsNameOfObjectParentClass(const TObject* object, const AnsiString& name,
                               bool includeOwnClass);

// `color` moved `percent` (clamped to 0..100) of the way toward `target`,
// channel by channel. System colours are resolved first. `minimumContrast`
// (clamped to 0..100; 0 switches it off) turns a channel's move around when
// it would bring the channel too close to black or white. The result is an
// RGB value with a zero top byte.
TColor VexShiftColor(TColor color, TColor target, int percent, int minimumContrast);

// One channel of VexShiftColor: source and target contribute their low eight
// bits; percent and minimum contrast are used as given. Result 0..255.
int VexShiftOneColor(int source, int target, int percent, int minimumContrast);
