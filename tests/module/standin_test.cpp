// The stand-in host's own checks, shown to catch the faults they are there for: a callee that
// pops its arguments or loses a register; a message posted, sent to the wrong window or sent by
// another way; a host function other than the registration; an import the module has no use for;
// that it leaves the process as it found it; and that a table's entry compares the handle of its
// window only where it says so.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "checked_call.h"
#include "faults.h"
#include "module_test.h"
#include "pe_image.h"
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

// What the stand-in logs for each thing the fault module does. Every entry but a send is a
// stray as well: a send is wrong by its window, not by its kind.
const WPARAM PLAY_PAUSE = editor::PLAYBACK_PLAY_PAUSE;
const Compared MESSAGE =
    Compared::Window | Compared::Message | Compared::Wparam | Compared::Lparam;

Interaction OtherImport(const char *name)
{
    Interaction entry{Did::OtherImport, Compared::Text};
    entry.text = name;
    return entry;
}

Interaction HostFunction(int slot)
{
    Interaction entry{Did::HostFunction, Compared::Command};
    entry.id = slot;
    return entry;
}

struct StrayCase {
    const char *name;
    Fault fault;
    Sequence logged;
};

const StrayCase StrayCases[] = {
    {"Posted", PostsPlayPause,
     {{Did::Posted, MESSAGE, Role::Playback, WM_COMMAND, PLAY_PAUSE, 0},
      {Did::Queued, MESSAGE, Role::Playback, WM_COMMAND, PLAY_PAUSE, 0}}},
    {"SentToFilterWindow", SendsToOwnWindow,
     {CommandSent(Role::Filter, PLAY_PAUSE, Receipt::NotSeen)}},
    {"OtherHostFunction", CallsSlotBeforeRegistration,
     {HostFunction(editor::SLOT_BEFORE_REGISTRATION)}},
    {"OtherImport", CallsOtherImport, {OtherImport("KERNEL32.dll!GetTickCount")}},
    {"SentByAnotherFunction", SendsByOtherFunction,
     {OtherImport("USER32.dll!SendMessageW"),
      {Did::Arrived, MESSAGE, Role::Playback, WM_COMMAND, PLAY_PAUSE, 0}}},
};

void PrintTo(const StrayCase &row, std::ostream *out)
{
    *out << row.name;
}

// The module that commits the faults, built beside this program.
std::wstring FaultyModule()
{
    return BesideThisProgram(L"faulty-module.auf");
}

class Watch : public ::testing::TestWithParam<StrayCase> {};

TEST_P(Watch, Fault)
{
    const StrayCase &row = GetParam();
    StandinHost host;
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    ASSERT_TRUE(host.Load(FaultyModule()));
    host.TakeLog();
    host.Message(host.FilterWindow(), editor::MSG_MENU_COMMAND, row.fault,
                 reinterpret_cast<LPARAM>(host.PlaybackWindow()));

    Sequence strays;
    for (const Interaction &entry : row.logged)
        if (entry.did != Did::Sent)
            strays.push_back(entry);
    EXPECT_TRUE(Agrees(host.TakeLog(), row.logged));
    EXPECT_TRUE(Agrees(host.Strays(), strays)) << "(the strays)";
    EXPECT_TRUE(host.Balanced());
    EXPECT_TRUE(host.Unload());
    EXPECT_TRUE(host.Failures().empty());
}

INSTANTIATE_TEST_SUITE_P(StandinHost, Watch, ::testing::ValuesIn(StrayCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every host function but the registration is a trap: called, it is logged with its slot and
// returns, whatever the caller pushed.
TEST(StandinHost, HostFunctionsOtherThanRegistrationTrap)
{
    StandinHost host;
    const uint32_t arguments[] = {1, 2, 3, 4, 5, 6};
    const int slots[] = {0, editor::SLOT_BEFORE_REGISTRATION, editor::SLOT_REGISTER_MENU_ITEM + 1,
                         editor::HOST_FUNCTION_SLOTS - 1};
    Sequence expected;
    for (int slot : slots) {
        CallCheck check{};
        EXPECT_EQ(CheckedCall(host.functions[slot], arguments, 6, &check), 0u);
        EXPECT_EQ(check.bytes_popped, 0);
        expected.push_back(HostFunction(slot));
    }
    EXPECT_TRUE(Agrees(host.TakeLog(), expected));
    EXPECT_TRUE(Agrees(host.Strays(), expected)) << "(the strays)";
}

// One host in a process: a second one, while the first lives, sets nothing up and loads
// nothing; once the first is gone, the next one works.
TEST(StandinHost, OneAtATime)
{
    {
        StandinHost first;
        ASSERT_TRUE(first.Failures().empty());
        StandinHost second;
        EXPECT_FALSE(second.Failures().empty());
        EXPECT_EQ(second.FilterWindow(), nullptr);
        EXPECT_FALSE(second.Load(FaultyModule()));
        EXPECT_EQ(second.module, nullptr);
        // The first is untouched by the second's coming and going.
        ASSERT_TRUE(first.Load(FaultyModule()));
        EXPECT_TRUE(first.Unload());
    }
    StandinHost next;
    EXPECT_TRUE(next.Failures().empty());
    ASSERT_TRUE(next.Load(FaultyModule()));
    EXPECT_TRUE(next.Unload());
    EXPECT_TRUE(next.Failures().empty());
}

TEST(StandinHost, SecondLoadRefused)
{
    StandinHost host;
    ASSERT_TRUE(host.Load(FaultyModule()));
    const HMODULE loaded = host.module;
    EXPECT_FALSE(host.Load(FaultyModule()));
    EXPECT_EQ(host.module, loaded);
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_TRUE(host.Unload());
    EXPECT_EQ(host.Failures().size(), 1u) << "the unload failed too";
}

// The module's import address table as it stands: each entry's target, and the protection of
// the page that holds the first.
struct ImportTable {
    std::vector<DWORD> targets;
    DWORD protection = 0;
};

ImportTable ImportTableOf(HMODULE module)
{
    ImportTable table;
    for (const ImportedDll &dll : Imports(module))
        for (const IMAGE_THUNK_DATA32 *entry : dll.addresses)
            table.targets.push_back(entry->u1.Function);
    MEMORY_BASIC_INFORMATION page{};
    if (!Imports(module).empty() &&
        VirtualQuery(Imports(module)[0].addresses[0], &page, sizeof page) == sizeof page)
        table.protection = page.Protect;
    return table;
}

// A module that stays mapped when the host lets it go (here held by a load of the test's own)
// calls Windows again, not the host's trampolines, which are gone; every import page keeps
// the protection it had. The table is made read-only first, as where a linker puts it among
// the read-only data: routing it must then change the protection, and give it back.
TEST(StandinHost, UnloadPointsImportsBack)
{
    const HMODULE held = LoadLibraryW(FaultyModule().c_str());
    ASSERT_NE(held, nullptr) << "LoadLibraryW: error " << GetLastError();
    for (const ImportedDll &dll : Imports(held))
        for (IMAGE_THUNK_DATA32 *entry : dll.addresses) {
            DWORD was;
            ASSERT_TRUE(VirtualProtect(entry, sizeof *entry, PAGE_READONLY, &was))
                << "VirtualProtect: error " << GetLastError();
        }
    const ImportTable before = ImportTableOf(held);
    ASSERT_FALSE(before.targets.empty());
    ASSERT_EQ(before.protection, static_cast<DWORD>(PAGE_READONLY));
    {
        StandinHost host;
        ASSERT_TRUE(host.Load(FaultyModule()));
        ASSERT_EQ(host.module, held);
        const ImportTable routed = ImportTableOf(held);
        ASSERT_EQ(routed.targets.size(), before.targets.size());
        for (size_t i = 0; i < routed.targets.size(); ++i)
            EXPECT_NE(routed.targets[i], before.targets[i]) << "import " << host.imports.names[i];
        EXPECT_EQ(routed.protection, before.protection);

        EXPECT_FALSE(host.Unload()) << "the module is held here: it stays mapped";
        EXPECT_TRUE(host.Failures().empty());
        const ImportTable after = ImportTableOf(held);
        EXPECT_EQ(after.targets, before.targets);
        EXPECT_EQ(after.protection, before.protection);
    }
    FreeLibrary(held);
}

// The record lent to the module: its host-function table and window at their offsets, zero
// everywhere else.
TEST(StandinHost, RecordIsZeroButItsTwoFields)
{
    StandinHost host;
    uint8_t expected[editor::RECORD_SIZE] = {};
    void *const functions = host.functions;
    memcpy(expected + editor::RECORD_HOST_FUNCTIONS, &functions, 4);
    const HWND window = host.FilterWindow();
    memcpy(expected + editor::RECORD_WINDOW, &window, 4);
    EXPECT_EQ(memcmp(host.record, expected, sizeof expected), 0);
}

// An entry against a logged send to a closed window: the role is compared where the entry
// says Window, the handle only where it says Handle, and a line shows the handle only where it
// is compared.
const HWND CLOSED = reinterpret_cast<HWND>(0x1230);
const HWND OTHER_CLOSED = reinterpret_cast<HWND>(0x4560);

Interaction GivenHandle(Interaction entry, HWND handle)
{
    entry.handle = handle;
    return entry;
}

Interaction SentTo(Role window)
{
    return CommandSent(window, PLAY_PAUSE, Receipt::NotSeen);
}

struct MatchCase {
    const char *name;
    Interaction expected;
    bool matches;
    bool shows_handle; // Describe(expected) shows its handle
};

TEST(Comparison, HandleComparedOnlyWhereAsked)
{
    const Interaction got = GivenHandle(
        {Did::Sent, Compared::Everything, Role::Closed, WM_COMMAND, PLAY_PAUSE, 0}, CLOSED);
    const MatchCase cases[] = {
        // name                  expected                                            matches shows
        {"RoleOnly",             SentTo(Role::Closed),                               true,   false},
        {"HandleGivenNotAsked",  GivenHandle(SentTo(Role::Closed), OTHER_CLOSED),    true,   false},
        {"HandleAsked",          WithHandle(SentTo(Role::Closed), CLOSED),           true,   true},
        {"OtherHandleAsked",     WithHandle(SentTo(Role::Closed), OTHER_CLOSED),     false,  true},
        {"NullHandleAsked",      WithHandle(SentTo(Role::Closed), nullptr),          false,  false},
        {"OtherRoleHandleAsked", WithHandle(SentTo(Role::Playback), CLOSED),         false,  false},
    };
    for (const MatchCase &row : cases) {
        EXPECT_EQ(Matches(got, row.expected), row.matches) << row.name;
        char handle[24];
        snprintf(handle, sizeof handle, "%p", static_cast<void *>(row.expected.handle));
        EXPECT_EQ(Describe(row.expected).find(handle) != std::string::npos, row.shows_handle)
            << row.name << ": " << Describe(row.expected);
    }
}

} // namespace
