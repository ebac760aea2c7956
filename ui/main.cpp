// vellum: the desktop program. Shows the splash window, builds the main window and runs the
// message loop until the main window closes.

#include "application.h"
#include "program.h"

int main(int argc, char** argv) {
    vellum::ui::Application app(argc, argv);
    vellum::ui::Program program;
    vellum::ui::StartUp(app, program);
    return vellum::ui::Finish(program, app.exec());
}
