/*
 * Entry point: runs the wizard's whole life in InitInstance and returns its exitCode.
 */
#include <windows.h>

#include "wizard/program_start.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CWizardApp app;
    app.InitInstance();
    return app.exitCode;
}
