// FilterInit: the playback-window lookup, then both menu commands registered with the host,
// play or pause first. Each test starts from a freshly loaded module.
#include "module_test.h"

#include <string.h>

namespace {

struct InitCase {
    const char *name;
    bool playback_exists;
    Role record_window;
    Sequence expected;
};

using editor::PLAY_PAUSE;
using editor::STOP;

const InitCase InitCases[] = {
    {"RegistersBothCommands", true, Role::Filter,
     {LookupFound(Role::Playback),
      Registered(PLAY_PAUSE, Role::Filter),
      Registered(STOP, Role::Filter)}},
    {"PlaybackWindowAbsent", false, Role::Filter,
     {LookupFound(Role::None),
      Registered(PLAY_PAUSE, Role::Filter),
      Registered(STOP, Role::Filter)}},
    {"NoRecordWindowNoLookup", true, Role::None,
     {Registered(PLAY_PAUSE, Role::None),
      Registered(STOP, Role::None)}},
};

const Sequence FindsNothingRegistersBoth = Then({LookupFound(Role::None)}, BothRegistered);
const Sequence FindsAndRegistersBoth = Then({LookupFound(Role::Playback)}, BothRegistered);

// Names the row in test output instead of dumping its bytes.
void PrintTo(const InitCase &row, std::ostream *out)
{
    *out << row.name;
}

class Init : public ModuleTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(Init, Row)
{
    const InitCase &row = GetParam();
    if (row.playback_exists) {
        ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    }
    SetRecordWindow(row.record_window);

    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(row.expected));
    // The module removed its arguments after the first call, before making the second.
    ASSERT_EQ(host.Menu().size(), 2u);
    EXPECT_EQ(host.Menu()[0].arguments_at, host.Menu()[1].arguments_at);
}

INSTANTIATE_TEST_SUITE_P(Records, Init, ::testing::ValuesIn(InitCases),
                         [](const auto &info) { return std::string(info.param.name); });

using Registration = ModuleTest;

TEST_F(Registration, RepeatedInitLooksUpOnlyUntilFound)
{
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(FindsNothingRegistersBoth));
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(FindsNothingRegistersBoth));

    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(FindsAndRegistersBoth));
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(BothRegistered));
}

TEST_F(Registration, AbsentPlaybackWindowLookedUpByNextCommand)
{
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(FindsNothingRegistersBoth));
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    ASSERT_TRUE(host.PressKey(STOP.key, STOP.modifiers));
    EXPECT_TRUE(Interactions(
        {LookupFound(Role::Playback), CommandSent(Role::Playback, STOP.playback)}));
}

// Without the host's functions there is nothing to register with: FilterInit still succeeds
// and the commands still work when they arrive.
TEST_F(Registration, NullHostFunctions)
{
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    host.SetRecordHostFunctions(nullptr);
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions({LookupFound(Role::Playback)}));
    EXPECT_EQ(host.Message(host.FilterWindow(), editor::MSG_MENU_COMMAND, PLAY_PAUSE.id, 0), 0);
    EXPECT_TRUE(Interactions({CommandSent(Role::Playback, PLAY_PAUSE.playback)}));
}

TEST_F(Registration, NullRegisterMenuItemSlot)
{
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    host.functions[editor::SLOT_REGISTER_MENU_ITEM] = nullptr;
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions({LookupFound(Role::Playback)}));
}

// A registration may change the record; the next one must see the record as it is then.
void *SecondFunctions[editor::HOST_FUNCTION_SLOTS];
std::vector<std::pair<HWND, int>> Calls; // the window given, and through which table: 1 or 2

BOOL __cdecl FirstRegister(void *record, const char *, HWND window, int, int, int)
{
    Calls.push_back({window, 1});
    const HWND changed = reinterpret_cast<HWND>(0x1234);
    void **const table = SecondFunctions;
    memcpy(static_cast<uint8_t *>(record) + editor::RECORD_WINDOW, &changed, sizeof changed);
    memcpy(static_cast<uint8_t *>(record) + editor::RECORD_HOST_FUNCTIONS, &table, sizeof table);
    return TRUE;
}

BOOL __cdecl SecondRegister(void *, const char *, HWND window, int, int, int)
{
    Calls.push_back({window, 2});
    return TRUE;
}

TEST_F(Registration, RecordReadAfreshForEachCommand)
{
    Calls.clear();
    memcpy(SecondFunctions, host.functions, sizeof SecondFunctions); // the other slots trap
    const editor::RegisterMenuItemProc first = FirstRegister, second = SecondRegister;
    host.functions[editor::SLOT_REGISTER_MENU_ITEM] = reinterpret_cast<void *>(first);
    SecondFunctions[editor::SLOT_REGISTER_MENU_ITEM] = reinterpret_cast<void *>(second);

    EXPECT_EQ(host.Init(), 1);
    const std::vector<std::pair<HWND, int>> expected = {
        {host.FilterWindow(), 1},
        {reinterpret_cast<HWND>(0x1234), 2},
    };
    EXPECT_EQ(Calls, expected);
    EXPECT_TRUE(Interactions({LookupFound(Role::None)}));
    host.SetRecordWindow(host.FilterWindow());
    host.RestoreHostFunctions();
}

} // namespace
