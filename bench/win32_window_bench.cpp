// The window's job against vellum-cli.exe's over the same folder, under Wine or on Windows:
//
//   win32_window_bench.exe FOLDER [RUNS]
//
// Each run reads FOLDER twice in the real main window (from READ! to the end-of-thread handler),
// once with the Report tab shown and once with the Speed tab shown, drawn at every tick of the
// timer, in an order that alternates from run to run; and once with vellum-cli.exe (the process's
// wall time less that of "vellum-cli.exe --version", its start-up). Prints the medians and their
// ratios.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Unit1.h"
#include "application.h"
#include "product.h"
#include "program.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double RunCli(const std::wstring& command_line) {
    std::wstring line = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE null =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    startup.hStdOutput = null;
    startup.hStdError = null;
    PROCESS_INFORMATION process{};
    const auto start = Clock::now();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        CloseHandle(null);
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    const double seconds = Seconds(Clock::now() - start);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(null);
    return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: win32_window_bench FOLDER [RUNS]\n");
        return 2;
    }
    const std::string folder = vellum::win32::Utf8(argv[1]);
    const int runs = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
    if (!vellum::win32::InitialiseApplication()) return 1;
    vellum::win32::application::SetTitle(vellum::win32::Wide(vellum::product::kTitle));
    const std::wstring cli = L"\"" + vellum::win32::Wide(VELLUM_CLI) + L"\"";

    vellum::win32::TForm1 form;
    form.QuitOnDestroy = false;
    form.ShowMain(SW_SHOWNOACTIVATE);
    bool finished = false;
    form.OnJobFinished = [&] { finished = true; };
    form.ShellTreeView.SelectFolder(folder);
    const auto pump = [](const auto& done) {
        while (!done()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    };
    pump([&] { return form.ShellListView.CurrentFolder() == folder; });

    const auto job = [&](int page) {
        form.ShowPage(page);
        finished = false;
        const auto start = Clock::now();
        form.Button1.Click();
        pump([&] { return finished; });
        return Seconds(Clock::now() - start);
    };
    std::vector<double> report, speed, console;
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            report.push_back(job(0));
            speed.push_back(job(2));
        } else {
            speed.push_back(job(2));
            report.push_back(job(0));
        }
        const double startup = RunCli(cli + L" --version");
        console.push_back(RunCli(cli + L" \"" + argv[1] + L"\"") - startup);
    }
    std::printf(
        "window, Report tab %.3f s; Speed tab %.3f s (%.3fx the Report tab's); "
        "vellum-cli.exe %.3f s (start-up taken off); window/vellum-cli.exe %.2f\n",
        Median(report), Median(speed), Median(speed) / Median(report), Median(console),
        Median(report) / Median(console));
    return 0;
}
