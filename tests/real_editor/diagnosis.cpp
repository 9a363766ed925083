#include "diagnosis.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "desktop.h"
#include "probe_protocol.h"
#include "session.h"
#include "text.h"

namespace {

// Takes unsigned values: a negative one would wrap, -8 printing as 4294967288. The work area's
// edges, which can be negative, go through std::to_string instead.
std::string Number(unsigned long value) { return std::to_string(value); }

// Reads the thread's last error, so call it straight after the failing call, before another API
// call can overwrite it.
std::string Failed(const char *what) { return std::string(what) + " failed, error " + Number(GetLastError()); }

// A value of the system's version key, or "".
std::string VersionValue(const wchar_t *name)
{
    wchar_t text[256] = L"";
    DWORD size = sizeof text, type = 0;
    // The same buffer receives either a string or a DWORD, and `type` tells which. A missing
    // value, one of another type, or one too long for the buffer gives "".
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name,
                     RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, text, &size) != ERROR_SUCCESS)
        return "";
    DWORD number = 0;
    memcpy(&number, text, sizeof number);
    return type == REG_DWORD ? Number(number) : Utf8FromWide(text);
}

std::string System()
{
    // RtlGetVersion tells the truth where GetVersionEx answers by the program's manifest.
    RTL_OSVERSIONINFOW version{};
    // Must be set before the call: the size tells Windows which form of the structure it is to
    // fill.
    version.dwOSVersionInfoSize = sizeof version;
    using GetVersionFunction = LONG(WINAPI *)(RTL_OSVERSIONINFOW *);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get_version = reinterpret_cast<GetVersionFunction>(
        reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")));
    std::string line = "windows: ";
    if (get_version != nullptr && get_version(&version) == 0)
        line += Number(version.dwMajorVersion) + "." + Number(version.dwMinorVersion) + " build " +
                Number(version.dwBuildNumber);
    else
        line += "RtlGetVersion missing or failed";
    line += "; " + VersionValue(L"ProductName") + " " + VersionValue(L"DisplayVersion") + " (build " +
            VersionValue(L"CurrentBuild") + "." + VersionValue(L"UBR") + ")";
    using WineVersionFunction = const char *(CDECL *)();
    // Only Wine's ntdll exports this name; on Windows the lookup gives null and the line goes on
    // without it.
    if (const auto wine = reinterpret_cast<WineVersionFunction>(
            reinterpret_cast<void *>(GetProcAddress(ntdll, "wine_get_version"))))
        line += "; under Wine " + std::string(wine());
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return line + (wow64 ? "; a 32-bit program on 64-bit Windows" : "; 32-bit as the system") + "\n";
}

std::string Integrity()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "integrity level: " + Failed("OpenProcessToken") + "\n";
    char buffer[256];
    DWORD size = 0;
    std::string level;
    if (GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
        // The label's SID lies in `buffer` too, behind the structure that points to it. Its last
        // subauthority is the integrity level.
        const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL *>(buffer)->Label.Sid;
        const DWORD rid = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
        // Compared from the highest down, as levels may lie between the named ones: 0x2100 is
        // below high (0x3000) and at least medium (0x2000), so it prints "medium (0x2100)".
        // Everything below medium reads "low", and the number tells those apart.
        level = rid >= SECURITY_MANDATORY_SYSTEM_RID   ? "system"
                : rid >= SECURITY_MANDATORY_HIGH_RID   ? "high (elevated)"
                : rid >= SECURITY_MANDATORY_MEDIUM_RID ? "medium"
                                                       : "low";
        char hex[16];
        snprintf(hex, sizeof hex, "%#lx", static_cast<unsigned long>(rid));
        level += std::string(" (") + hex + ")";
    } else {
        level = Failed("GetTokenInformation");
    }
    TOKEN_ELEVATION elevation{};
    // A failed query reads as not elevated.
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated;
    CloseHandle(token);
    return "integrity level: " + level + (elevated ? ", elevated" : "") + "\n";
}

// The name of a window station or a desktop; on failure the error text stands in its place. The
// handle remains the caller's.
std::string ObjectName(HANDLE object)
{
    wchar_t name[256] = L"";
    if (!GetUserObjectInformationW(object, UOI_NAME, name, sizeof name, nullptr))
        return Failed("GetUserObjectInformation");
    return Utf8FromWide(name);
}

std::string Desktop()
{
    DWORD session = 0;
    std::string line = "session: ";
    line += ProcessIdToSessionId(GetCurrentProcessId(), &session) ? Number(session) : Failed("ProcessIdToSessionId");
    // With no session attached to the console this is 0xFFFFFFFF, printed as 4294967295.
    line += " (the console's: " + Number(WTSGetActiveConsoleSessionId()) + ")";
    line += "; window station " + ObjectName(GetProcessWindowStation());
    line += "; this thread's desktop " + ObjectName(GetThreadDesktop(GetCurrentThreadId()));
    // The desktop that takes the keyboard and the mouse: SendInput reaches only that one.
    if (const HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS)) {
        // Only this handle was opened here and needs closing, after its name is read; those of the
        // window station and the thread's desktop above must not be closed.
        line += "; the input desktop " + ObjectName(input);
        CloseDesktop(input);
    } else {
        line += "; the input desktop: " + Failed("OpenInputDesktop") + " (locked, or another session's)";
    }
    return line + "\n";
}

// SystemParametersInfo's work area, then the primary monitor's.
std::string WorkAreasOrWhy()
{
    std::string areas = WorkAreasText();
    const size_t tab = areas.find('\t');
    return tab == std::string::npos ? Failed("asking the work area") : areas.replace(tab, 1, ", the monitor's ");
}

std::string Screen()
{
    const HDC screen = GetDC(nullptr);
    const int dpi_x = GetDeviceCaps(screen, LOGPIXELSX), dpi_y = GetDeviceCaps(screen, LOGPIXELSY);
    const int depth = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    using DpiFunction = UINT(WINAPI *)();
    const auto system_dpi = reinterpret_cast<DpiFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    return "screen: " + Number(GetSystemMetrics(SM_CXSCREEN)) + " x " + Number(GetSystemMetrics(SM_CYSCREEN)) +
           ", " + Number(depth) + " bits; " + Number(GetSystemMetrics(SM_CMONITORS)) + " monitor(s), the virtual screen " +
           Number(GetSystemMetrics(SM_CXVIRTUALSCREEN)) + " x " + Number(GetSystemMetrics(SM_CYVIRTUALSCREEN)) +
           "; work areas " + WorkAreasOrWhy() + "; DPI " + std::to_string(dpi_x) + " x " + std::to_string(dpi_y) +
           (system_dpi ? ", the system's " + Number(system_dpi()) : "") + "\n" + "taskbar: " +
           (Taskbar() ? WindowSummary(Taskbar()) : std::string("none shown (Shell_TrayWnd)")) +
           "; window frames from " + WindowFramesSource() + "\n";
}

// This program's error mode: a crash leaves a dump only without SEM_NOGPFAULTERRORBOX.
std::string ErrorModes()
{
    return "error mode: " + ErrorModeText(ErrorModeAtStart()) + " at this program's start, " +
           ErrorModeText(GetErrorMode()) + " once it cleared SEM_NOGPFAULTERRORBOX\n";
}

std::string Locale()
{
    // Both start empty, so a failed call leaves a blank name in the line. The interface language
    // is a decimal language identifier: 1041 is Japanese, 1033 US English.
    wchar_t system[LOCALE_NAME_MAX_LENGTH] = L"", user[LOCALE_NAME_MAX_LENGTH] = L"";
    GetSystemDefaultLocaleName(system, LOCALE_NAME_MAX_LENGTH);
    GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH);
    return "code page: ANSI " + Number(GetACP()) + ", OEM " + Number(GetOEMCP()) + "; the system's locale " +
           Utf8FromWide(system) + ", the user's " + Utf8FromWide(user) + ", the user's interface language " +
           Number(GetUserDefaultUILanguage()) + "\n";
}

// Called by EnumFontFamiliesExW for each font found; `faces` is the string Fonts collects in.
// Returning 0 would end the enumeration early.
int CALLBACK JapaneseFace(const LOGFONTW *font, const TEXTMETRICW *, DWORD, LPARAM faces)
{
    auto &names = *reinterpret_cast<std::string *>(faces);
    const std::string name = Utf8FromWide(font->lfFaceName);
    // A face can come more than once, for its styles. The search includes the quotes, so that
    // "Meiryo" is not taken as listed already because "Meiryo UI" is.
    if (names.find("\"" + name + "\"") == std::string::npos)
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    return 1;
}

std::string Fonts()
{
    // With the face name left empty, the enumeration covers every face that has the character set.
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    std::string faces;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, JapaneseFace, reinterpret_cast<LPARAM>(&faces), 0);
    ReleaseDC(nullptr, screen);
    return "Japanese fonts (SHIFTJIS_CHARSET): " + (faces.empty() ? std::string("none") : faces) + "\n";
}

} // namespace

std::string Diagnosis()
{
    return System() + Integrity() + ErrorModes() + Desktop() + Screen() + Locale() + Fonts() +
           "the visible top-level windows, the topmost first (* the foreground one):\n" + DesktopWindowsList();
}
