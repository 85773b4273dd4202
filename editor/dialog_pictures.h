#pragma once
// The element dialogs' own small pictures, drawn in code so that they need
// no picture files: the glyphs of the hidden OK and Cancel buttons, kept as
// the program's bitmap resources "B_OK" and "B_CANCEL" (24 x 24, 16
// colours), and the pictures "ok" and "cancel" of the dialogs' picture
// lists that the visible buttons show.

// Registers the bitmaps "B_OK" and "B_CANCEL" and the pictures "ok" and
// "cancel" among the program's resources (RegisterEditorResources does it).
void RegisterDialogPictures();
