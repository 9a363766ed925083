// The stand-in host's own checks, shown to catch the faults they are there for: a callee that
// pops its arguments or loses a register, and a message posted instead of sent.
#include <gtest/gtest.h>

#include "../host/messages.h"
#include "checked_call.h"
#include "standin_host.h"

namespace {

int __cdecl CdeclSum(int a, int b, int c, int d, int e, int f)
{
    return a + b + c + d + e + f;
}

int __stdcall StdcallSum(int a, int b, int c, int d, int e, int f)
{
    return a + b + c + d + e + f;
}

extern "C" __attribute__((naked)) void LosesEsi()
{
    asm("movl $0, %esi\n\tret");
}

TEST(CheckedCall, TellsCdeclFromCalleePopped)
{
    const uint32_t arguments[] = {1, 2, 3, 4, 5, 6};
    CallCheck check{};
    EXPECT_EQ(CheckedCall(reinterpret_cast<const void *>(CdeclSum), arguments, 6, &check), 21u);
    EXPECT_EQ(check.bytes_popped, 0);
    EXPECT_EQ(check.registers_lost, 0u);

    EXPECT_EQ(CheckedCall(reinterpret_cast<const void *>(StdcallSum), arguments, 6, &check), 21u);
    EXPECT_EQ(check.bytes_popped, 24);

    CheckedCall(reinterpret_cast<const void *>(LosesEsi), nullptr, 0, &check);
    EXPECT_EQ(check.registers_lost, 2u);
}

HWND Playback;

int __cdecl PostingWindowProc(HWND, UINT, WPARAM, LPARAM, void *, FilterRecord *)
{
    PostMessageA(Playback, WM_COMMAND, PLAYBACK_CMD_PLAY_PAUSE, 0);
    return 0;
}

int __cdecl SendingWindowProc(HWND, UINT, WPARAM, LPARAM, void *, FilterRecord *)
{
    SendMessageA(Playback, WM_COMMAND, PLAYBACK_CMD_PLAY_PAUSE, 0);
    return 0;
}

TEST(StandinHost, TellsSentFromPosted)
{
    StandinHost host;
    Playback = host.CreatePlaybackWindow();
    FilterTable table{};
    host.table = &table;

    table.on_window_message = PostingWindowProc;
    host.Message(host.filter_window, HOST_MSG_MENU_COMMAND, 10000, 0);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].kind, HostEventKind::Posted);

    host.events.clear();
    table.on_window_message = SendingWindowProc;
    host.Message(host.filter_window, HOST_MSG_MENU_COMMAND, 10000, 0);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].kind, HostEventKind::Sent);
    host.table = nullptr;
}

} // namespace
