#pragma once
// The editor program: language, single instance, the main window and its
// message loop. main() hands over its arguments first (InitCommandLine).
//
// Returns the process exit code, always 0: also when another editor runs
// (the user is told so) and when start-up fails (the error is shown).
int RunEditor();

// The editor's forms, one global instance each, owned by the application and
// made in start-up order; FreeEditorForms frees them all and clears the
// globals (also those never made).
void CreateEditorForms();
void FreeEditorForms();
