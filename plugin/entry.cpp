// The DLL entry point. The module does no work on load or unload: its code runs only inside
// the editor's calls of GetFilterTable, FilterInit and FilterWndProc.
#include <windows.h>

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
