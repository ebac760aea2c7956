#pragma once

#include "controls/window.h"

namespace vellum::win32 {

// The program from start to end: initialises the application (common controls, COM), shows the
// splash window, sets the title, creates the main window, arms the splash window's timer and
// runs the message loop until the main window closes. Returns the process's exit status.
int RunProgram(int show_command);

// What every program that makes the window needs first: the common controls and COM on the
// calling thread (OLE, for the shell's drag and drop). Returns false when COM cannot start.
bool InitialiseApplication();

}  // namespace vellum::win32
