#pragma once
// Application-wide message filters. A component adds a filter that sees
// every message the application dispatches (queued messages, mouse, keys,
// timers) before Application->OnMessage does; a filter that sets handled
// takes the message. The filters are kept apart from OnMessage so that a
// component never has to borrow and give back the application's own
// handler: adding or removing a filter leaves OnMessage alone, and the
// filters of a component go with it when it is freed.
#include "platform/gui/application.h"

// Adds a filter owned by `owner` (several per owner are fine). Filters run
// in the order they were added.
void AddApplicationMessageFilter(TComponent* owner, TMessageEvent filter);
// Removes every filter of `owner`; nothing when it has none.
void RemoveApplicationMessageFilters(TComponent* owner);
bool HasApplicationMessageFilter(const TComponent* owner);
// Runs the filters on a message; true when one of them handled it. Used
// by the message loop before OnMessage.
bool RunApplicationMessageFilters(TMsg& message);
bool AnyApplicationMessageFilter();
