// Faults the editor's world can throw at the module: its playback window gone, a playback
// window that belongs to another editor, a record without host functions. The cases that
// could crash run in a child process, so that a crash fails the test instead of the run.
#include "host_sequence.h"

#include <stdlib.h>

#include <fstream>

#include "text.h"

namespace {

using Faults = ModuleTest;

// The playback window closes and a new one opens: the module keeps the old handle, unchecked,
// so commands go nowhere and nothing looks for the new window.
TEST_F(Faults, DestroyedPlaybackWindowStaysCached)
{
    host.CreatePlaybackWindow();
    ASSERT_EQ(host.Init(), 1);
    host.events.clear();
    closed_window = host.playback_window;
    host.DestroyPlaybackWindow();
    host.CreatePlaybackWindow();
    ASSERT_NE(host.playback_window, closed_window) << "Windows gave the new window the old handle";
    ASSERT_FALSE(IsWindow(closed_window));

    ASSERT_TRUE(host.PressKey(VK_SPACE, 0));
    ASSERT_TRUE(host.PressKey(VK_SPACE, editor::MODIFIER_SHIFT));
    EXPECT_EQ(host.Message(host.filter_window, editor::MSG_MENU_COMMAND, 10002, 0), 0);
    EXPECT_TRUE(Interactions({SentTo(ClosedWindow, WM_COMMAND, 105, 0),
                              SentTo(ClosedWindow, WM_COMMAND, 101, 0)}));
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(BothRegistered));
    EXPECT_EQ(host.Message(host.filter_window, editor::MSG_WINDOW_STATE, 0, 0), 0);
    EXPECT_TRUE(Interactions({Hide(FilterWindow)}));
}

// Runs `session` in a child process, which exits with 0 when the session says all went well;
// a crash there shows here as a failure with the exception code as exit code.
#define EXPECT_SURVIVES(session)                                                             \
    EXPECT_EXIT(exit((session) ? 0 : 3), ::testing::ExitedWithCode(0), "")

bool SessionWithout(bool host_functions, bool register_slot)
{
    StandinHost child;
    child.CreatePlaybackWindow();
    if (!child.Load(ModulePath()))
        return false;
    if (!host_functions)
        child.SetRecordHostFunctions(nullptr);
    if (!register_slot)
        child.functions[editor::SLOT_REGISTER_MENU_ITEM] = nullptr;
    bool ok = child.Init() == 1 && child.Init() == 1 && child.menu.empty();
    ok &= child.Message(child.filter_window, editor::MSG_MENU_COMMAND, 10000, 0) == 0;
    ok &= child.Message(child.filter_window, editor::MSG_MENU_COMMAND, 10001, 0) == 0;
    ok &= child.Message(child.filter_window, editor::MSG_WINDOW_STATE, 0, 0) == 0;
    ok &= child.events.size() == 4; // the lookup, two commands sent, the window hidden
    return ok && child.Balanced() && child.Unload();
}

bool SessionAfterPlaybackWindowDestroyed()
{
    StandinHost child;
    child.CreatePlaybackWindow();
    if (!child.Load(ModulePath()) || child.Init() != 1)
        return false;
    child.DestroyPlaybackWindow();
    bool ok = true;
    for (int i = 0; i < 100; ++i) {
        ok &= child.PressKey(VK_SPACE, i & 1) != nullptr;
        ok &= child.Message(child.filter_window, editor::MSG_MENU_COMMAND, 10000, 0) == 0;
    }
    return ok && child.Balanced() && child.Unload();
}

// Plain tests, not fixtures: the child process then holds one host, the session's own.
TEST(FaultsInChildProcess, NullHostFunctions)
{
    EXPECT_SURVIVES(SessionWithout(false, true));
}

TEST(FaultsInChildProcess, NullRegisterSlot)
{
    EXPECT_SURVIVES(SessionWithout(true, false));
}

TEST(FaultsInChildProcess, CommandsToDestroyedWindow)
{
    EXPECT_SURVIVES(SessionAfterPlaybackWindowDestroyed());
}

// A second editor runs beside this one and only it has a playback window. The module takes
// whatever window the lookup returns, keeps it and drives it, as the editor's plug-ins do.
class Peer {
public:
    bool Start()
    {
        const std::wstring program = BesideThisProgram(L"playback-peer.exe");
        wchar_t path[MAX_PATH];
        wchar_t directory[MAX_PATH];
        GetTempPathW(MAX_PATH, directory);
        GetTempFileNameW(directory, L"pkp", 0, path);
        log_ = path;

        std::wstring command = L"\"" + program + L"\" \"" + log_ + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process_))
            return false;
        CloseHandle(process_.hThread);
        for (int tries = 0; tries < 500 && window == nullptr; ++tries) {
            Sleep(10);
            window = FindWindowW(editor::PLAYBACK_CLASS, editor::PLAYBACK_TITLE);
        }
        if (window == nullptr)
            End();
        return window != nullptr;
    }

    // Closes the peer and returns what reached its window, one line per message.
    std::vector<std::string> Stop()
    {
        std::vector<std::string> lines;
        if (process_.hProcess == nullptr)
            return lines;
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "the playback peer did not exit within 10 s of WM_CLOSE; ended";
        End();
        std::ifstream log(log_.c_str());
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        DeleteFileW(log_.c_str());
        return lines;
    }

    ~Peer() { Stop(); }

    HWND window = nullptr;

private:
    // Ends the peer, if it still runs, and waits until it has.
    void End()
    {
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 10000);
        }
        CloseHandle(process_.hProcess);
        process_.hProcess = nullptr;
    }

    PROCESS_INFORMATION process_{};
    std::wstring log_;
};

TEST_F(Faults, PlaybackWindowOfAnotherProcess)
{
    Peer peer;
    ASSERT_TRUE(peer.Start());
    DWORD owner = 0;
    GetWindowThreadProcessId(peer.window, &owner);
    ASSERT_NE(owner, GetCurrentProcessId());

    peer_window = peer.window;

    ASSERT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(LookupThen(PeerWindow, BothRegistered)));
    ASSERT_TRUE(host.PressKey(VK_SPACE, 0));
    ASSERT_TRUE(host.PressKey(VK_SPACE, editor::MODIFIER_SHIFT));
    EXPECT_TRUE(Interactions({SentTo(PeerWindow, WM_COMMAND, 105, 0),
                              SentTo(PeerWindow, WM_COMMAND, 101, 0)}))
        << "no second lookup";

    const std::vector<std::string> expected = {"sent 105 0", "sent 101 0"};
    EXPECT_EQ(peer.Stop(), expected);
}

} // namespace
