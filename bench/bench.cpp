// Prints, for each module, the Markdown table docs/module.md shows, headed by the machine it ran
// on. A benchmark: it reports, it asserts nothing.
//   pokoran-bench MODULE CONVENTIONAL_MODULE
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor.h"
#include "pe_image.h"
#include "text.h"

namespace {

using editor::GetFilterTableProc;
using editor::InitProc;
using editor::WindowMessageProc;

// The floor: an empty cdecl function of the same six arguments as a window procedure, measured
// in the same run, beside each cost per call.
extern "C" __attribute__((noinline)) int __cdecl EmptyWindowProc(HWND, UINT, WPARAM, LPARAM,
                                                                 void *, void *)
{
    return 0;
}

// The counter's frequency is fixed while the system runs, so it is queried once and kept, zero
// meaning not asked yet. The ticks are subtracted as integers before the conversion to double, so
// large absolute counts lose no precision. At 10,000,000 ticks per second, a difference of 25,000
// gives 0.0025.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// One round of calls, in nanoseconds per call.
double NanosecondsPerCall(WindowMessageProc procedure, HWND window, UINT message, WPARAM wparam,
                          void *record)
{
    const int calls = 1000000;
    // Being volatile, the pointer is read again for each iteration, so the compiler cannot tell
    // which function it holds and drop the calls of the empty one.
    volatile WindowMessageProc call = procedure; // an indirect call, as the editor makes
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < calls; ++i)
        call(window, message, wparam, 0, nullptr, record);
    QueryPerformanceCounter(&end);
    // A round that takes 0.002 s comes out as 0.002 * 1e9 / 1000000 = 2 ns per call.
    return Seconds(start, end) * 1e9 / calls;
}

// Takes the best of five rounds of 300 cycles. It returns -1 when the module does not load;
// Measure does not test for that, but relies on its own LoadLibraryW afterwards to reject the
// file. No other reference to the module may be held meanwhile, or FreeLibrary would unmap
// nothing.
double MicrosecondsPerLoadCycle(const std::wstring &path)
{
    const int cycles = 300;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < cycles; ++i) {
            HMODULE module = LoadLibraryW(path.c_str());
            if (module == nullptr)
                return -1;
            // The address is dropped: the lookup is here so that the cycle includes finding the
            // export.
            GetProcAddress(module, "GetFilterTable");
            FreeLibrary(module);
        }
        QueryPerformanceCounter(&end);
        // A round of 0.15 s gives 0.15 * 1e6 / 300 = 500 microseconds, which main prints as 0.50
        // ms.
        best = std::min(best, Seconds(start, end) * 1e6 / cycles);
    }
    return best;
}

// The vector must not be empty, as min_element would then return end(), which cannot be
// dereferenced. Measure passes 41 or 3 values.
double Fastest(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

// Answers WM_COMMAND at once, so the play/pause figure is the cost of finding the command and
// delivering it, not of obeying it. The rest goes to DefWindowProcW, which window creation itself
// depends on.
LRESULT CALLBACK PlaybackWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return message == WM_COMMAND ? 0 : DefWindowProcW(window, message, wparam, lparam);
}

// The results for one module. Measure fills them step by step, so they are complete only once it
// has returned true.
struct Figures {
    unsigned long long size = 0;
    std::vector<ImportedDll> imports;
    bool tls = false;
    double load_cycle_us = 0;
    double floor_ns = 0;
    double unhandled_ns = 0;
    double play_pause_ns = 0;
};

// A module's figures: file size, imports, TLS, load + unload time per cycle, and the cost per
// call of its window procedure for a message it ignores and for play/pause.
bool Measure(const char *argument, HWND filter_window, Figures &figures)
{
    const std::wstring path = WindowsPath(argument);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes))
        return false;
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. A high part of 1 and a low part of 0 give 4294967296.
    figures.size = (static_cast<unsigned long long>(attributes.nFileSizeHigh) << 32) |
                   attributes.nFileSizeLow;
    // This has to come before the load below: with a reference already held, the cycles would
    // merely raise and lower the count.
    figures.load_cycle_us = MicrosecondsPerLoadCycle(path);

    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr)
        return false;
    figures.imports = Imports(module);
    figures.tls =
        NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS].Size != 0;
    // The step through void * converts the FARPROC without a compiler warning about mismatched
    // function types.
    const auto get_table = reinterpret_cast<GetFilterTableProc>(
        reinterpret_cast<void *>(GetProcAddress(module, "GetFilterTable")));
    const uint8_t *table = get_table ? get_table() : nullptr;
    InitProc on_init = nullptr;
    WindowMessageProc on_window_message = nullptr;
    if (table != nullptr) {
        // The table is read as bytes, so the pointers are copied out from offsets 52 and 64 rather
        // than read through a cast of the byte pointer.
        memcpy(&on_init, table + editor::TABLE_ON_INIT, sizeof on_init);
        memcpy(&on_window_message, table + editor::TABLE_ON_WINDOW_MESSAGE,
               sizeof on_window_message);
    }
    if (on_init == nullptr || on_window_message == nullptr) {
        FreeLibrary(module);
        return false;
    }

    // The record as the editor lends it, but with no host functions: nothing is registered.
    alignas(4) uint8_t record[editor::RECORD_SIZE] = {};
    // FindPlaybackWindow in plugin/ searches only when the record holds a window, so the handle
    // must be in place before on_init runs.
    memcpy(record + editor::RECORD_WINDOW, &filter_window, sizeof filter_window);
    on_init(record); // finds the playback window

    // Rounds of the floor and of the module alternate, so that both see the same machine; the
    // fastest round of each is the one least disturbed by everything else the machine does.
    std::vector<double> floor, unhandled, play_pause;
    for (int round = 0; round < 41; ++round) {
        // WM_MOUSEMOVE is neither of the two notifications FilterWndProc answers, so its switch
        // ends in the default case.
        floor.push_back(
            NanosecondsPerCall(EmptyWindowProc, filter_window, WM_MOUSEMOVE, 0, record));
        unhandled.push_back(
            NanosecondsPerCall(on_window_message, filter_window, WM_MOUSEMOVE, 0, record));
    }
    // FilterWndProc finds id 10000 in MenuCommands and sends 105 to the playback window. That
    // window belongs to this same thread, so SendMessageA calls PlaybackWindowProc directly and no
    // message loop is needed.
    for (int round = 0; round < 3; ++round)
        play_pause.push_back(NanosecondsPerCall(on_window_message, filter_window,
                                                editor::MSG_MENU_COMMAND, editor::PLAY_PAUSE.id,
                                                record));
    figures.floor_ns = Fastest(floor);
    figures.unhandled_ns = Fastest(unhandled);
    figures.play_pause_ns = Fastest(play_pause);
    FreeLibrary(module);
    return true;
}

// A short list by name (USER32: `FindWindowA`, ...), a long one by count (KERNEL32 (13), ...).
std::string ImportCell(const std::vector<ImportedDll> &imports)
{
    size_t count = 0;
    for (const ImportedDll &dll : imports)
        count += dll.functions.size();
    // The limit applies to the functions of all DLLs together: two DLLs with two functions each
    // are still listed by name, while a fifth function turns the whole cell to counts.
    const bool by_name = count <= 4;
    std::string cell;
    for (const ImportedDll &dll : imports) {
        if (!cell.empty())
            cell += by_name ? "; " : ", ";
        // Drops the extension. For a name without a dot rfind returns npos, and substr then keeps
        // the whole name.
        cell += dll.name.substr(0, dll.name.rfind('.'));
        if (!by_name) {
            cell += " (" + std::to_string(dll.functions.size()) + ")";
            continue;
        }
        for (size_t i = 0; i < dll.functions.size(); ++i)
            cell += (i == 0 ? ": `" : ", `") + dll.functions[i] + "`";
    }
    return cell.empty() ? "none" : cell;
}

// 14336 as "14,336".
std::string Grouped(unsigned long long number)
{
    std::string digits = std::to_string(number);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 at
    // 4 and then 1,234,567 at 1. Stopping above 0 keeps 123 from getting a leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, ",");
    return digits;
}

// `format` must hold exactly one conversion, for a double. A result longer than 63 bytes is cut
// off.
std::string Format(const char *format, double value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

// The machine as Windows under Wine sees it: processor, cores, Wine's version, today's date.
std::string Machine()
{
    wchar_t processor[256] = L"unknown processor";
    // The size is in bytes, not characters, as RegGetValueW expects. Its result is not checked:
    // the text set above stands in when there is no such value.
    DWORD size = sizeof processor;
    RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                 L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, processor, &size);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    typedef const char *(__cdecl * WineVersionProc)(void);
    // Wine's ntdll exports this function and that of Windows does not, so a null pointer here
    // leads to "(none)" in the line.
    const auto wine_version = reinterpret_cast<WineVersionProc>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
    SYSTEMTIME today;
    // This is UTC, so the date can differ from the local one near midnight.
    GetSystemTime(&today);
    char line[512];
    snprintf(line, sizeof line, "%s, %lu cores, Wine %s, %04u-%02u-%02u",
             Utf8FromWide(processor).c_str(),
             static_cast<unsigned long>(system.dwNumberOfProcessors),
             wine_version ? wine_version() : "(none)", today.wYear, today.wMonth, today.wDay);
    return line;
}

void Row(const char *what, const std::string &lean, const std::string &conventional)
{
    printf("| %s | %s | %s |\n", what, lean.c_str(), conventional.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    // Without binary mode the C runtime would write each newline as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 3) {
        fprintf(stderr, "usage: pokoran-bench MODULE CONVENTIONAL_MODULE\n");
        return 2;
    }

    // One processor and a high priority: fewer interruptions while calls are being timed.
    SetThreadAffinityMask(GetCurrentThread(), 1);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW playback_class{};
    playback_class.lpfnWndProc = PlaybackWindowProc;
    playback_class.hInstance = instance;
    playback_class.lpszClassName = editor::PLAYBACK_CLASS;
    // Without its windows the play/pause figure would time a lookup that finds nothing.
    if (!RegisterClassW(&playback_class) ||
        !CreateWindowExW(WS_EX_NOACTIVATE, editor::PLAYBACK_CLASS, editor::PLAYBACK_TITLE,
                         WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, instance,
                         nullptr)) {
        fprintf(stderr, "cannot make the playback window: error %lu\n", GetLastError());
        return 1;
    }
    // STATIC is a class the system registers itself. Neither window has WS_VISIBLE, so the run
    // shows nothing on screen.
    HWND filter_window = CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"filter",
                                         WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                         instance, nullptr);
    if (filter_window == nullptr) {
        fprintf(stderr, "cannot make the filter window: error %lu\n", GetLastError());
        return 1;
    }

    Figures figures[2];
    for (int i = 0; i < 2; ++i) {
        // Both modules are measured before anything is printed, so a failure leaves no
        // half-finished table on stdout.
        if (!Measure(argv[1 + i], filter_window, figures[i])) {
            fprintf(stderr, "cannot load or set up %s\n", argv[1 + i]);
            return 1;
        }
    }

    const Figures &lean = figures[0], &conventional = figures[1];
    const auto per_cycle = [](const Figures &f) {
        return Format("%.2f ms per cycle", f.load_cycle_us / 1000);
    };
    const auto ignored = [](const Figures &f) {
        // Each module is divided by the floor of its own run: 3 ns over a floor of 2 ns prints as
        // 1.50 × the floor.
        return Format("%.2f ns per call, ", f.unhandled_ns) +
               Format("%.2f × the floor", f.unhandled_ns / f.floor_ns);
    };
    const auto play_pause = [](const Figures &f) {
        return Format("%.0f ns per call", f.play_pause_ns);
    };
    const auto floor = [](const Figures &f) { return Format("%.2f ns per call", f.floor_ns); };

    printf("Measured on %s:\n\n", Machine().c_str());
    printf("| | pokoran.auf | conventional build |\n|---|---|---|\n");
    Row("file size", Grouped(lean.size) + " bytes", Grouped(conventional.size) + " bytes");
    Row("imports", ImportCell(lean.imports), ImportCell(conventional.imports));
    Row("TLS directory", lean.tls ? "yes" : "none", conventional.tls ? "yes" : "none");
    Row("load + unload", per_cycle(lean), per_cycle(conventional));
    Row("window procedure, ignored message", ignored(lean), ignored(conventional));
    Row("window procedure, play/pause (a `SendMessageA` within one thread)", play_pause(lean),
        play_pause(conventional));
    Row("floor: an empty function of the same six arguments", floor(lean), floor(conventional));
    return 0;
}
