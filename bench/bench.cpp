// pokoran-bench MODULE CONVENTIONAL_MODULE
//
// Prints, for each module: file size, imports, load + unload time per cycle, and the cost per
// call of its window procedure for a message it ignores and for play/pause, each against an
// empty cdecl function of the same six arguments measured in the same run (the floor).
// A benchmark: it reports, it asserts nothing.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../host/filter_record.h"
#include "../host/filter_table.h"
#include "../host/messages.h"
#include "pe_image.h"
#include "text.h"

namespace {

extern "C" __attribute__((noinline)) int __cdecl EmptyWindowProc(HWND, UINT, WPARAM, LPARAM,
                                                                 void *, FilterRecord *)
{
    return 0;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// One round of calls, in nanoseconds per call.
double NanosecondsPerCall(FilterWindowMessageProc procedure, HWND window, UINT message,
                          WPARAM wparam, FilterRecord *record)
{
    const int calls = 1000000;
    volatile FilterWindowMessageProc call = procedure; // an indirect call, as the editor makes
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < calls; ++i)
        call(window, message, wparam, 0, nullptr, record);
    QueryPerformanceCounter(&end);
    return Seconds(start, end) * 1e9 / calls;
}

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
            GetProcAddress(module, "GetFilterTable");
            FreeLibrary(module);
        }
        QueryPerformanceCounter(&end);
        const double microseconds = Seconds(start, end) * 1e6 / cycles;
        if (microseconds < best)
            best = microseconds;
    }
    return best;
}

double Fastest(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

LRESULT CALLBACK PlaybackWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return message == WM_COMMAND ? 0 : DefWindowProcW(window, message, wparam, lparam);
}

struct Figures {
    std::string name;
    unsigned long long size = 0;
    std::vector<ImportedDll> imports;
    double load_cycle_us = 0;
    double floor_ns = 0;
    double unhandled_ns = 0;
    double play_pause_ns = 0;
};

bool Measure(const char *argument, HWND filter_window, Figures &figures)
{
    const std::wstring path = WindowsPath(argument);
    figures.name = argument;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes))
        return false;
    figures.size = (static_cast<unsigned long long>(attributes.nFileSizeHigh) << 32) |
                   attributes.nFileSizeLow;
    figures.load_cycle_us = MicrosecondsPerLoadCycle(path);

    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr)
        return false;
    figures.imports = Imports(module);
    auto get_table = reinterpret_cast<GetFilterTableProc>(
        reinterpret_cast<void *>(GetProcAddress(module, "GetFilterTable")));
    FilterTable *table = get_table ? get_table() : nullptr;
    if (table == nullptr || table->on_init == nullptr || table->on_window_message == nullptr) {
        FreeLibrary(module);
        return false;
    }

    FilterRecord record{};
    record.window = filter_window;
    table->on_init(&record); // finds the playback window; no host functions: registers nothing

    // Rounds of the floor and of the module alternate, so that both see the same machine; the
    // fastest round of each is the one least disturbed by everything else the machine does.
    std::vector<double> floor, unhandled, play_pause;
    for (int round = 0; round < 41; ++round) {
        floor.push_back(
            NanosecondsPerCall(EmptyWindowProc, filter_window, WM_MOUSEMOVE, 0, &record));
        unhandled.push_back(NanosecondsPerCall(table->on_window_message, filter_window,
                                               WM_MOUSEMOVE, 0, &record));
    }
    for (int round = 0; round < 3; ++round)
        play_pause.push_back(NanosecondsPerCall(table->on_window_message, filter_window,
                                                HOST_MSG_MENU_COMMAND, 10000, &record));
    figures.floor_ns = Fastest(floor);
    figures.unhandled_ns = Fastest(unhandled);
    figures.play_pause_ns = Fastest(play_pause);
    FreeLibrary(module);
    return true;
}

std::string ImportList(const std::vector<ImportedDll> &imports)
{
    std::string list;
    for (const ImportedDll &dll : imports) {
        list += "    " + dll.name + ":";
        for (const std::string &function : dll.functions)
            list += " " + function;
        list += "\n";
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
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
    playback_class.lpszClassName = L"AviUtl";
    RegisterClassW(&playback_class);
    CreateWindowExW(WS_EX_NOACTIVATE, L"AviUtl", L"\u518d\u751f\u30a6\u30a3\u30f3\u30c9\u30a6",
                    WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, instance, nullptr);
    HWND filter_window = CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"filter",
                                         WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                         instance, nullptr);

    Figures figures[2];
    for (int i = 0; i < 2; ++i) {
        if (!Measure(argv[1 + i], filter_window, figures[i])) {
            fprintf(stderr, "cannot load or set up %s\n", argv[1 + i]);
            return 1;
        }
    }

    printf("%-34s %16s %16s\n", "", "pokoran.auf", "conventional");
    printf("%-34s %16llu %16llu\n", "file size, bytes", figures[0].size, figures[1].size);
    printf("%-34s %16.1f %16.1f\n", "load + unload, us per cycle", figures[0].load_cycle_us,
           figures[1].load_cycle_us);
    printf("%-34s %16.2f %16.2f\n", "empty function (floor), ns/call", figures[0].floor_ns,
           figures[1].floor_ns);
    printf("%-34s %16.2f %16.2f\n", "unhandled message, ns/call", figures[0].unhandled_ns,
           figures[1].unhandled_ns);
    printf("%-34s %15.2fx %15.2fx\n", "  ratio to floor", figures[0].unhandled_ns / figures[0].floor_ns,
           figures[1].unhandled_ns / figures[1].floor_ns);
    printf("%-34s %16.1f %16.1f\n", "play/pause (SendMessageA), ns/call", figures[0].play_pause_ns,
           figures[1].play_pause_ns);
    printf("%-34s %15.1fx %15.1fx\n", "  ratio to floor", figures[0].play_pause_ns / figures[0].floor_ns,
           figures[1].play_pause_ns / figures[1].floor_ns);
    printf("\nimports of %s:\n%s", figures[0].name.c_str(), ImportList(figures[0].imports).c_str());
    printf("imports of %s:\n%s", figures[1].name.c_str(), ImportList(figures[1].imports).c_str());
    return 0;
}
