// A hostile program of the same user that plays a running Startwacht: it
// holds the mark of the running copy under the name given and, with
// "window", keeps a hidden top-level window of the main window's class and
// caption that answers another start's request to open as the program does
// (and then shows itself). It runs until it is ended.
//
//   MarkHolder MARK-NAME [window]
#include <windows.h>

#include <cstring>

namespace {

// The request and the answer of the program's main window.
UINT openRequest = 0;
constexpr LRESULT kOpenAnswer = 0x5357;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == openRequest && openRequest != 0) {
        ::ShowWindow(window, SW_SHOWNOACTIVATE);
        return kOpenAnswer;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const HANDLE mark = ::CreateMutexA(nullptr, TRUE, argv[1]);
    if (!mark || ::GetLastError() == ERROR_ALREADY_EXISTS) return 3;
    if (argc > 2 && std::strcmp(argv[2], "window") == 0) {
        openRequest = ::RegisterWindowMessageA("Startwacht-4014747b-d2f5-4e23-bc07-5f81ef6b899c-Open");
        WNDCLASSA wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "TForm1";
        ::RegisterClassA(&wc);
        if (!::CreateWindowExA(0, "TForm1", "Startwacht", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                               wc.hInstance, nullptr))
            return 4;
    }
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
    return 0;
}
