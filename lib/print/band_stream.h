#pragma once
// Bands as component streams: the band is the root of a "TPF0" stream
// with its four collections; a field adds its span and style as indices.
//
// Band streams come from files that anybody may hand over, so reading is
// limited to what a band holds: the root must be a band, a band holds no
// child components, and only the band's own items, fonts, string lists and
// the raster picture classes are ever created. Every length is checked
// against what the stream holds (the platform reader does), so a damaged
// stream is a read error, never a crash or a huge allocation.
#include <cstdint>
#include <vector>

#include "lib/print/m_prn_band.h"
#include "platform/classes/streams.h"

// Writes the band as the root of a component stream. Its four event
// handlers are taken away while it is written, so that no handler
// reference is streamed, and given back afterwards (also on failure).
void WriteBandStream(TStream& stream, TMPrintBand* band);
std::vector<std::uint8_t> BandStreamBytes(TMPrintBand* band);

// Reads a band stream into the band (usually a new, empty one). EReadError
// for anything that is not a band stream or is damaged, a field's picture
// that cannot be loaded included; the errors of the band's own setters pass
// unchanged.
void ReadBandStream(TStream& stream, TMPrintBand* band);
void ReadBandStream(const std::uint8_t* data, std::int64_t size, TMPrintBand* band);

// Lets streams (a host's form, say) create bands and band projects by
// class name.
void RegisterPrintBandClasses();
