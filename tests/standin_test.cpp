// The stand-in host's own checks, shown to catch the faults they are there for: a callee that
// pops its arguments or loses a register; a message posted, sent to the wrong window or sent by
// another way; a host function other than the registration; an import the module has no use for.
#include <gtest/gtest.h>

#include <string.h>

#include "checked_call.h"
#include "standin_host.h"
#include "text.h"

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

struct StrayCase {
    const char *name;
    WPARAM fault;
    std::vector<HostEventKind> logged; // in order; every one of them a stray but a send
    const char *import;                // the other import called, if any
};

const StrayCase StrayCases[] = {
    {"Posted", 1, {HostEventKind::Posted, HostEventKind::Queued}, nullptr},
    {"SentToFilterWindow", 2, {HostEventKind::Sent}, nullptr},
    {"OtherHostFunction", 3, {HostEventKind::HostFunction}, nullptr},
    {"OtherImport", 4, {HostEventKind::OtherImport}, "KERNEL32.dll!GetTickCount"},
    {"SentByAnotherFunction", 5, {HostEventKind::OtherImport, HostEventKind::Arrived},
     "USER32.dll!SendMessageW"},
};

void PrintTo(const StrayCase &row, std::ostream *out)
{
    *out << row.name;
}

class Watch : public ::testing::TestWithParam<StrayCase> {};

TEST_P(Watch, Fault)
{
    const StrayCase &row = GetParam();
    StandinHost host;
    host.CreatePlaybackWindow();
    // Built beside this program: each wparam makes its window procedure commit one fault.
    ASSERT_TRUE(host.Load(BesideThisProgram(L"faulty-module.auf")));
    host.Message(host.filter_window, editor::MSG_MENU_COMMAND, row.fault,
                 reinterpret_cast<LPARAM>(host.playback_window));

    std::string log;
    for (const HostEvent &event : host.events)
        log += "\n  " + host.Describe(event);
    ASSERT_EQ(host.events.size(), row.logged.size()) << log;
    for (size_t i = 0; i < row.logged.size(); ++i) {
        const HostEvent &event = host.events[i];
        EXPECT_EQ(event.kind, row.logged[i]) << log;
        if (event.kind == HostEventKind::Sent) {
            EXPECT_EQ(event.window, host.filter_window);
            EXPECT_FALSE(event.delivered);
        }
        if (event.kind == HostEventKind::HostFunction) {
            EXPECT_EQ(event.id, 67);
        }
        if (event.kind == HostEventKind::OtherImport) {
            EXPECT_STRCASEEQ(event.text.c_str(), row.import);
        }
        if (event.kind == HostEventKind::Posted || event.kind == HostEventKind::Queued ||
            event.kind == HostEventKind::Arrived) {
            EXPECT_EQ(event.window, host.playback_window);
            EXPECT_EQ(event.message, static_cast<UINT>(WM_COMMAND));
            EXPECT_EQ(event.wparam, 105u);
        }
    }
    const size_t strays = row.logged[0] == HostEventKind::Sent ? 0 : row.logged.size();
    EXPECT_EQ(host.strays.size(), strays) << "a send is wrong by its window, not by its kind";
    EXPECT_TRUE(host.Balanced());
    EXPECT_TRUE(host.Unload());
}

INSTANTIATE_TEST_SUITE_P(StandinHost, Watch, ::testing::ValuesIn(StrayCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every host function but the registration is a trap: called, it is logged with its slot and
// returns, whatever the caller pushed.
TEST(StandinHost, HostFunctionsOtherThanRegistrationTrap)
{
    StandinHost host;
    const uint32_t arguments[] = {1, 2, 3, 4, 5, 6};
    for (int slot : {0, 67, 69, editor::HOST_FUNCTION_SLOTS - 1}) {
        CallCheck check{};
        EXPECT_EQ(CheckedCall(host.functions[slot], arguments, 6, &check), 0u);
        EXPECT_EQ(check.bytes_popped, 0);
        ASSERT_EQ(host.events.size(), 1u);
        EXPECT_EQ(host.events[0].kind, HostEventKind::HostFunction);
        EXPECT_EQ(host.events[0].id, slot);
        host.events.clear();
    }
    EXPECT_EQ(host.strays.size(), 4u);
}

// The record lent to the module: its host-function table and window at their offsets, zero
// everywhere else.
TEST(StandinHost, RecordIsZeroButItsTwoFields)
{
    StandinHost host;
    uint8_t expected[editor::RECORD_SIZE] = {};
    void *const functions = host.functions;
    memcpy(expected + editor::RECORD_HOST_FUNCTIONS, &functions, 4);
    memcpy(expected + editor::RECORD_WINDOW, &host.filter_window, 4);
    EXPECT_EQ(memcmp(host.record, expected, sizeof expected), 0);
}

} // namespace
