#pragma once
// The naming protocol of the library's collection items (TMNamedItem,
// TMNamedItems, TMNameCodes) lives with the foundation, where the data layer
// reaches it too; the controls' families include it from here.
#include "lib/foundation/named_items.h"
