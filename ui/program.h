#pragma once

#include <memory>

#include "Unit1.h"
#include "Unit2.h"

namespace vellum::ui {

class Application;

// The program's windows, from start-up to the end of the message loop.
struct Program {
    std::unique_ptr<TSplashScreen> SplashScreen;
    std::unique_ptr<TForm1> Form1;
};

// Start-up after the application object exists: shows the splash window and paints it at once,
// sets the application's title, creates and shows the main window, and arms the splash window's
// timer. The caller then runs the message loop, which ends when Form1 closes.
void StartUp(Application& app, Program& program);

// Ends the program once the message loop has returned status. With a job still running (it may
// be stuck in a read that does not return, or waiting on a notification no loop will ever run)
// the process ends here and now, with status, without waiting for the job and without tearing
// down what it still uses. Otherwise it returns status and the program ends normally.
int Finish(Program& program, int status);

}  // namespace vellum::ui
