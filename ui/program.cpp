#include "program.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "application.h"
#include "product.h"

namespace vellum::ui {

void StartUp(Application& app, Program& program) {
    program.SplashScreen = std::make_unique<TSplashScreen>();
    program.SplashScreen->show();
    program.SplashScreen->repaint();
    // Let the window system map and paint the splash window before the main window is built.
    app.processEvents();
    app.setApplicationDisplayName(QString::fromUtf8(product::kTitle));
    program.Form1 = std::make_unique<TForm1>();
    program.Form1->show();
    program.SplashScreen->raise();
    program.SplashScreen->Timer1->start();
}

int Finish(Program& program, int status) {
    TForm1* form = program.Form1.get();
    if (form && form->ReadingThread && !form->ReadingThread->Finished()) {
        form->ReadingThread->Detach();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace vellum::ui
