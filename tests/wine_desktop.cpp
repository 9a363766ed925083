// Keeps Wine's desktop open for the length of a test run. Wine closes a desktop, and ends the
// process that serves it, a second after the last program on it exits; the next program to
// open a window then starts that process again, handing it its own output, which whoever reads
// that output (CTest) then waits on until the desktop closes again. Started once, apart from
// the tests' output, this program keeps one hidden window until it is ended.
//   wine-desktop READY_FILE    (READY_FILE is made once the window exists)
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    if (CreateWindowExW(0, L"STATIC", L"pokoran test desktop", 0, 0, 0, 0, 0, nullptr, nullptr,
                        nullptr, nullptr) == nullptr)
        return 1;
    CloseHandle(CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
