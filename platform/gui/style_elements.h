#pragma once
// Which parts of a control a visual style would paint: font, client area,
// border. There are no visual styles here, so the set only travels with
// the component stream; controls that paint themselves publish it empty.
#include <cstdint>

#include "platform/classes/persistent.h"
#include "platform/gui/controls.h"

enum TStyleElement { seFont, seClient, seBorder };
using TStyleElements = TSmallSet<TStyleElement>;

// What a control of the platform starts with.
constexpr TStyleElements StyleElementsDefault{seFont, seClient, seBorder};

// Publishes "StyleElements" for a class that keeps the set in a member
// (default: the empty set its constructor gives it).
template <class T>
void PublishStyleElements(TPublisher<T>& p, TStyleElements T::*member) {
  p.Set("StyleElements", {"seFont", "seClient", "seBorder"},
        [member](const T* o) { return static_cast<std::int64_t>((o->*member).Bits()); },
        [member](T* o, std::int64_t v) { o->*member = TStyleElements::FromBits(static_cast<unsigned>(v) & 7u); })
      .Default(0);
}
