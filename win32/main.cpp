// vellum.exe: the desktop program on Windows.

#include "program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
    return vellum::win32::RunProgram(show_command);
}
