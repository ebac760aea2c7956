// The Windows suite's entry point. Started with kHoldOpenOption it is instead the child process
// that holds a file open for writing, for the sharing tests.

#include <windows.h>
// after windows.h, which it builds on
#include <gtest/gtest.h>
#include <shellapi.h>

#include "platform/win32_file_services.h"
#include "win_test_process.h"

int main(int argc, char** argv) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args != nullptr && count == 3 &&
        vellum::Utf8FromWide(args[1]) == vellum::test::kHoldOpenOption) {
        return vellum::test::HoldOpenForWriting(args[2]);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
