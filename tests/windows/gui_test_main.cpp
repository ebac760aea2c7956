// The window tests' entry point: the application is initialised as vellum.exe does it (common
// controls, COM) before the tests make windows. Started with kHoldOpenOption it is instead the
// child process that holds a file open for writing.

#include <windows.h>
// after windows.h, which it builds on
#include <gtest/gtest.h>
#include <shellapi.h>

#include "application.h"
#include "product.h"
#include "program.h"
#include "win_test_process.h"

int main(int argc, char** argv) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args != nullptr && count == 3 &&
        vellum::win32::Utf8(args[1]) == vellum::test::kHoldOpenOption) {
        return vellum::test::HoldOpenForWriting(args[2]);
    }
    if (!vellum::win32::InitialiseApplication()) return 1;
    vellum::win32::application::SetTitle(vellum::win32::Wide(vellum::product::kTitle));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
