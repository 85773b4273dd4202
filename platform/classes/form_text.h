#pragma once
// The form text of component streams and its conversion to and from the
// binary form:
//
//   object Form1: TForm1
//     Caption = 'Zapisz'#13#10'plik'
//     Font.Style = [fsBold, fsItalic]
//     Lines.Strings = (
//       'one'
//       'two')
//     Items = <
//       item
//         Width = 64
//       end>
//     Picture.Data = {
//       0754426974...}
//     object Button1: TButton [2]
//     end
//   end
//
// Text is 8-bit (Windows-1250; UTF-8 when it starts with a byte-order
// mark). In strings, printable ASCII stands for itself inside quotes and
// every other character is written #nnn with its Unicode code point; a
// string becomes 8-bit text in the binary form when every character has a
// Windows-1250 byte, wide text otherwise. Numbers with a point or exponent
// are extended floats; the suffixes s, c and d mark single, currency and
// date values. Binary written by TWriter converts to text and back to the
// same bytes.
#include "platform/classes/streams.h"

class TComponent;

QX_EXCEPTION(EParserError, Exception)

// Converts one binary component stream (from input's position) to text.
// Damaged input raises EReadError, and so does a class, component,
// property, identifier or set member name that text cannot hold (names
// stand unquoted there: a control character, quote or space in one would
// give text that does not read back).
void ObjectBinaryToText(TStream& input, TStream& output);
// Converts the text (from input's position) to a binary component stream.
// Errors raise EParserError "Line n: ...".
void ObjectTextToBinary(TStream& input, TStream& output);

// The component as form text.
AnsiString ComponentToText(TComponent* component);
// Reads form text into the component (or, when null, creates the root by
// its registered class name and returns it).
TComponent* ReadComponentFromText(const AnsiString& text, TComponent* instance);
