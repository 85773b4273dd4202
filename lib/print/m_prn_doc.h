#pragma once
// Print documents, their pages and the band images on them.
#include "lib/print/m_prn_band.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"
