// Faults the editor's world can throw at the module: its playback window gone, a playback
// window that belongs to another editor, a record without host functions. The cases that
// could crash run in a child process, so that a crash fails the test instead of the run.
#include "module_test.h"

#include <stdlib.h>

#include <fstream>

#include "playback_peer.h"
#include "text.h"

namespace {

using editor::PLAY_PAUSE;
using editor::STOP;
using Faults = ModuleTest;

// The playback window closes and a new one opens: the module keeps the old handle, unchecked,
// so commands go nowhere and nothing looks for the new window.
TEST_F(Faults, DestroyedPlaybackWindowStaysCached)
{
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    ASSERT_EQ(host.Init(), 1);
    host.TakeLog();
    host.DestroyPlaybackWindow();
    const HWND closed = host.WindowOf(Role::Closed);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    ASSERT_NE(host.PlaybackWindow(), closed) << "Windows gave the new window the old handle";
    ASSERT_FALSE(IsWindow(closed));

    // Sent to the old handle, and received nowhere.
    const Interaction play =
        WithHandle(CommandSent(Role::Closed, PLAY_PAUSE.playback, Receipt::NotSeen), closed);
    const Interaction stop =
        WithHandle(CommandSent(Role::Closed, STOP.playback, Receipt::NotSeen), closed);
    ASSERT_TRUE(host.PressKey(PLAY_PAUSE.key, PLAY_PAUSE.modifiers));
    ASSERT_TRUE(host.PressKey(STOP.key, STOP.modifiers));
    EXPECT_EQ(host.Message(host.FilterWindow(), editor::MSG_MENU_COMMAND, STOP.id + 1, 0), 0);
    EXPECT_TRUE(Interactions({play, stop}));
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(BothRegistered));
    EXPECT_EQ(host.Message(host.FilterWindow(), editor::MSG_WINDOW_STATE, 0, 0), 0);
    EXPECT_TRUE(Interactions({Hidden(Role::Filter)}));
}

// Runs `session` in a child process, which exits with 0 when the session says all went well;
// a crash there shows here as a failure with the exception code as exit code.
#define EXPECT_SURVIVES(session)                                                             \
    EXPECT_EXIT(exit((session) ? 0 : 3), ::testing::ExitedWithCode(0), "")

bool SessionWithout(bool host_functions, bool register_slot)
{
    StandinHost child;
    if (child.CreatePlaybackWindow() == nullptr || !child.Load(ModulePath()))
        return false;
    if (!host_functions)
        child.SetRecordHostFunctions(nullptr);
    if (!register_slot)
        child.functions[editor::SLOT_REGISTER_MENU_ITEM] = nullptr;
    bool ok = child.Init() == 1 && child.Init() == 1 && child.Menu().empty();
    ok &= child.Message(child.FilterWindow(), editor::MSG_MENU_COMMAND, PLAY_PAUSE.id, 0) == 0;
    ok &= child.Message(child.FilterWindow(), editor::MSG_MENU_COMMAND, STOP.id, 0) == 0;
    ok &= child.Message(child.FilterWindow(), editor::MSG_WINDOW_STATE, 0, 0) == 0;
    const Sequence expected = {
        LookupFound(Role::Playback),
        CommandSent(Role::Playback, PLAY_PAUSE.playback),
        CommandSent(Role::Playback, STOP.playback),
        Hidden(Role::Filter),
    };
    ok &= Mismatch(child.TakeLog(), expected).empty();
    return ok && child.Balanced() && child.Strays().empty() && child.Unload() &&
           child.Failures().empty();
}

bool SessionAfterPlaybackWindowDestroyed()
{
    StandinHost child;
    if (child.CreatePlaybackWindow() == nullptr || !child.Load(ModulePath()) ||
        child.Init() != 1)
        return false;
    child.DestroyPlaybackWindow();
    bool ok = true;
    for (int i = 0; i < 100; ++i) {
        const editor::Command &command = i & 1 ? STOP : PLAY_PAUSE;
        ok &= child.PressKey(command.key, command.modifiers) != nullptr;
        ok &= child.Message(child.FilterWindow(), editor::MSG_MENU_COMMAND, PLAY_PAUSE.id, 0) == 0;
    }
    return ok && child.Balanced() && child.Strays().empty() && child.Unload() &&
           child.Failures().empty();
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
        if (GetTempPathW(MAX_PATH, directory) == 0 ||
            GetTempFileNameW(directory, L"pkp", 0, path) == 0) {
            ADD_FAILURE() << "no file for the peer's log: error " << GetLastError();
            return false;
        }
        log_ = path;

        std::wstring command = L"\"" + program + L"\" \"" + log_ + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process_)) {
            ADD_FAILURE() << "CreateProcessW (the playback peer): error " << GetLastError();
            return false;
        }
        CloseHandle(process_.hThread);
        for (int tries = 0; tries < 500 && window == nullptr; ++tries) {
            Sleep(10);
            window = FindWindowW(editor::PLAYBACK_CLASS, editor::PLAYBACK_TITLE);
        }
        if (window == nullptr)
            End();
        return window != nullptr;
    }

    // Closes the peer and returns what reached its window, as the peer wrote it (ArrivalLine).
    std::string Stop()
    {
        std::string lines;
        if (process_.hProcess == nullptr)
            return lines;
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "the playback peer did not exit within 10 s of WM_CLOSE; ended";
        End();
        {
            std::ifstream log(log_.c_str(), std::ios::binary);
            lines.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        }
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

    host.NameWindow(peer.window, Role::Peer);

    ASSERT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(Then({LookupFound(Role::Peer)}, BothRegistered)));
    ASSERT_TRUE(host.PressKey(PLAY_PAUSE.key, PLAY_PAUSE.modifiers));
    ASSERT_TRUE(host.PressKey(STOP.key, STOP.modifiers));
    EXPECT_TRUE(Interactions({CommandSent(Role::Peer, PLAY_PAUSE.playback),
                              CommandSent(Role::Peer, STOP.playback)}))
        << "no second lookup";

    // What the peer's window saw: both sent, from this process, nothing posted.
    const Sequence reached = {
        CommandSent(Role::Playback, PLAY_PAUSE.playback, Receipt::OtherThread),
        CommandSent(Role::Playback, STOP.playback, Receipt::OtherThread),
    };
    std::vector<Interaction> arrivals;
    std::string error;
    ASSERT_TRUE(ParseArrivals(peer.Stop(), arrivals, error)) << "the peer wrote: " << error;
    EXPECT_TRUE(Agrees(arrivals, reached));
}

// The peer's own check: it tells a message sent from another process, one posted, and one it
// sends itself while it handles a posted message.
TEST(PlaybackPeer, TellsSentFromPosted)
{
    Peer peer;
    ASSERT_TRUE(peer.Start());
    DWORD_PTR ignored;
    ASSERT_TRUE(SendMessageTimeoutW(peer.window, WM_COMMAND, 1, 0, SMTO_ABORTIFHUNG, 10000,
                                    &ignored))
        << "SendMessageTimeoutW: error " << GetLastError();
    ASSERT_TRUE(PostMessageW(peer.window, WM_COMMAND, 2, 0));
    ASSERT_TRUE(PostMessageW(peer.window, PEER_SEND_ITSELF, 3, 0));

    const Sequence reached = {
        CommandSent(Role::Playback, 1, Receipt::OtherThread),
        {Did::Posted,
         Compared::Window | Compared::Message | Compared::Wparam | Compared::Lparam,
         Role::Playback, WM_COMMAND, 2, 0},
        CommandSent(Role::Playback, 3, Receipt::SameThread),
    };
    std::vector<Interaction> arrivals;
    std::string error;
    ASSERT_TRUE(ParseArrivals(peer.Stop(), arrivals, error)) << "the peer wrote: " << error;
    EXPECT_TRUE(Agrees(arrivals, reached));
}

} // namespace
