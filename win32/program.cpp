/*
 * Runs the whole program: common controls and OLE first, then the splash window, the title, the
 * main form, and the message loop until WM_QUIT. The form lives in an inner block so that it is
 * destroyed before OleUninitialize. If the reading thread is still running when the loop ends, the
 * process is ended at once instead.
 */
#include "program.h"

#include <commctrl.h>
#include <ole2.h>

#include "Unit1.h"
#include "Unit2.h"
#include "application.h"
#include "product.h"

namespace vellum::win32 {

bool InitialiseApplication() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES |
                     ICC_PROGRESS_CLASS | ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    // OleInitialize also starts COM on this thread in a single-threaded apartment.
    return SUCCEEDED(OleInitialize(nullptr));
}

int RunProgram(int show_command) {
    if (!InitialiseApplication()) return 1;
    TSplashScreen splash;
    splash.ShowNow();
    application::SetTitle(Wide(product::kTitle));
    int status = 0;
    {
        TForm1 form;
        // The form is registered before the loop, and the loop offers each message to
        // TranslateDialogMessage before the normal dispatch.
        application::SetDialogWindow(form.Handle());
        form.ShowMain(show_command);
        splash.EnableTimer1();
        MSG message;
        // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (application::TranslateDialogMessage(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // WM_QUIT's wParam holds the code that was given to PostQuitMessage.
        status = static_cast<int>(message.wParam);
        // ExitProcess does not return, so neither the form's destructor nor OleUninitialize runs
        // on this path.
        if (form.ReadingThread && !form.ReadingThread->Finished()) {
            // Closed during a job: the job ends with the process, which does not wait for it.
            ExitProcess(static_cast<UINT>(status));
        }
    }
    OleUninitialize();
    return status;
}

}  // namespace vellum::win32
