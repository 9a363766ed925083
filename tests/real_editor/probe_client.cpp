#include "probe_client.h"

#include <stdio.h>

#include "editor_windows.h"
#include "probe_protocol.h"
#include "text.h"

bool ReadWhole(const std::wstring &path, std::string &text)
{
    text.clear();
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    for (size_t length; (length = fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, length);
    fclose(file);
    return true;
}

Found AskProbe(const std::string &verb, const std::vector<std::string> &words, DWORD timeout_ms)
{
    std::string request = verb;
    for (size_t i = 0; i < words.size(); ++i)
        request += (i == 0 ? " " : "\t") + words[i];
    const HWND main = Named(Window::Main);
    if (main == nullptr)
        return NotHolding("the editor's main window is not there to ask the probe " + verb);
    static WPARAM requests = 0;
    const std::string number = std::to_string(++requests);
    const std::wstring reply_path = ProbeFile(ProbeReplyName);
    DeleteFileW(reply_path.c_str());
    FILE *file = _wfopen(ProbeFile(ProbeRequestName).c_str(), L"wb");
    if (file == nullptr)
        return NotHolding("cannot write the probe's request file");
    fprintf(file, "%s\t%s", number.c_str(), request.c_str());
    fclose(file);
    DWORD_PTR ignored;
    if (!SendMessageTimeoutW(main, RegisterWindowMessageW(ProbeRequestMessageName), requests, 0,
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, timeout_ms, &ignored))
        return NotHolding("the probe did not answer " + verb + " within " +
                          std::to_string(timeout_ms) + " ms");
    std::string reply;
    if (!ReadWhole(reply_path, reply) || reply.compare(0, number.size() + 1, number + "\n") != 0)
        return NotHolding("the probe wrote no reply to " + verb);
    reply.erase(0, number.size() + 1);
    const size_t done = sizeof ProbeDone - 1, not_done = sizeof ProbeNotDone - 1;
    if (reply.compare(0, done, ProbeDone) == 0)
        return HoldingText(reply.substr(done));
    if (reply.compare(0, not_done, ProbeNotDone) == 0)
        return NotHolding("the probe, asked " + request + ": " + WithoutLineEnd(reply.substr(not_done)));
    return NotHolding("the probe's reply to " + verb + " has no status: " + WithoutLineEnd(reply));
}

std::string InjectProbe(HWND main, DWORD deadline)
{
    const std::wstring probe = BesideThisProgram(L"editor-probe.dll");
    const HMODULE module = LoadLibraryW(probe.c_str());
    const auto entry = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void *>(GetProcAddress(module, "ProbeEntryHook")));
    if (entry == nullptr)
        return "cannot load editor-probe.dll beside the test program";
    const HHOOK hook =
        SetWindowsHookExW(WH_GETMESSAGE, entry, module, GetWindowThreadProcessId(main, nullptr));
    if (hook == nullptr)
        return "cannot hook the editor's thread (error " + std::to_string(GetLastError()) + ")";
    // The editor's thread runs the hook with the next message it takes; until the probe has
    // settled in, nobody answers the ping.
    Found ping;
    do {
        // The hook runs only when the thread takes a message, so an idle editor is given an empty
        // one on each round.
        PostMessageW(main, WM_NULL, 0, 0);
        Sleep(50);
        // The signed difference stays right when the tick count wraps to zero. With 300 ms left
        // the ping gets 300, with 4000 it gets 1000, and past the deadline 1, so one ping is tried
        // in any case.
        const LONG left = static_cast<LONG>(deadline - GetTickCount());
        ping = AskProbe("ping", {}, left > 1000 ? 1000 : left > 0 ? left : 1);
    } while (!ping.holds && static_cast<LONG>(deadline - GetTickCount()) > 0);
    UnhookWindowsHookEx(hook);
    return ping.holds ? "" : "the probe did not come in: " + ping.seen;
}
