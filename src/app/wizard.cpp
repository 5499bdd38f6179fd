// Until the wizard pages exist, a plain window stands where the wizard runs:
// it carries the product caption, holds the single-instance marker while it
// is open and closes like the wizard would.
#include "app/wizard.h"

#include <windows.h>

#include "app/globals.h"
#include "app/instance_marker.h"
#include "app/language_file.h"

namespace {

LRESULT CALLBACK placeholderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        HWND text = CreateWindowExA(0, "STATIC", GetText("wizIntro", "top"),
                                    WS_CHILD | WS_VISIBLE | SS_LEFT, 16, 16, 440, 200, window,
                                    nullptr, nullptr, nullptr);
        SendMessageA(text, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
        CreateInstanceMarker(window);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

void RunWizard() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = placeholderProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(windowClass.hInstance, MAKEINTRESOURCEA(118));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszClassName = "KestrovaVantrelWizard";
    RegisterClassA(&windowClass);

    HWND frame = CreateWindowExA(0, windowClass.lpszClassName, ProductCaption,
                                 WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, 500, 280, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    if (!frame)
        return;
    ShowWindow(frame, SW_SHOWNORMAL);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
