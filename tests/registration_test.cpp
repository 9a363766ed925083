// FilterInit: the playback-window lookup, then both menu commands registered with the host,
// play or pause first. Each test starts from a freshly loaded module.
#include "host_sequence.h"

#include <string.h>

namespace {

struct InitCase {
    const char *name;
    bool playback_exists;
    Role record_window;
    Sequence expected;
};

const InitCase InitCases[] = {
    {"RegistersBothCommands", true, FilterWindow,
     {Lookup(PlaybackWindow),
      Register(PLAY_PAUSE_TEXT, FilterWindow, PLAY_PAUSE_ID, VK_SPACE, 0),
      Register(STOP_TEXT, FilterWindow, STOP_ID, VK_SPACE, editor::MODIFIER_SHIFT)}},
    {"PlaybackWindowAbsent", false, FilterWindow,
     {Lookup(NoWindow),
      Register(PLAY_PAUSE_TEXT, FilterWindow, PLAY_PAUSE_ID, VK_SPACE, 0),
      Register(STOP_TEXT, FilterWindow, STOP_ID, VK_SPACE, editor::MODIFIER_SHIFT)}},
    {"NoRecordWindowNoLookup", true, NoWindow,
     {Register(PLAY_PAUSE_TEXT, NoWindow, PLAY_PAUSE_ID, VK_SPACE, 0),
      Register(STOP_TEXT, NoWindow, STOP_ID, VK_SPACE, editor::MODIFIER_SHIFT)}},
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const InitCase &row, std::ostream *out)
{
    *out << row.name;
}

class Init : public ModuleTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(Init, Row)
{
    const InitCase &row = GetParam();
    if (row.playback_exists)
        host.CreatePlaybackWindow();
    SetRecordWindow(row.record_window);

    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(row.expected));
    // The module removed its arguments after the first call, before making the second.
    ASSERT_EQ(host.menu.size(), 2u);
    EXPECT_EQ(host.menu[0].arguments_at, host.menu[1].arguments_at);
}

INSTANTIATE_TEST_SUITE_P(Records, Init, ::testing::ValuesIn(InitCases),
                         [](const auto &info) { return std::string(info.param.name); });

using Registration = ModuleTest;

TEST_F(Registration, RepeatedInitLooksUpOnlyUntilFound)
{
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(LookupThen(NoWindow, BothRegistered)));
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(LookupThen(NoWindow, BothRegistered)));

    host.CreatePlaybackWindow();
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(LookupThen(PlaybackWindow, BothRegistered)));
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(BothRegistered));
}

TEST_F(Registration, AbsentPlaybackWindowLookedUpByNextCommand)
{
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions(LookupThen(NoWindow, BothRegistered)));
    host.CreatePlaybackWindow();
    ASSERT_TRUE(host.PressKey(VK_SPACE, editor::MODIFIER_SHIFT));
    EXPECT_TRUE(Interactions({Lookup(PlaybackWindow), Sent(WM_COMMAND, 101, 0)}));
}

// Without the host's functions there is nothing to register with: FilterInit still succeeds
// and the commands still work when they arrive.
TEST_F(Registration, NullHostFunctions)
{
    host.CreatePlaybackWindow();
    host.SetRecordHostFunctions(nullptr);
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions({Lookup(PlaybackWindow)}));
    EXPECT_EQ(host.Message(host.filter_window, editor::MSG_MENU_COMMAND, 10000, 0), 0);
    EXPECT_TRUE(Interactions({Sent(WM_COMMAND, 105, 0)}));
}

TEST_F(Registration, NullRegisterMenuItemSlot)
{
    host.CreatePlaybackWindow();
    host.functions[editor::SLOT_REGISTER_MENU_ITEM] = nullptr;
    EXPECT_EQ(host.Init(), 1);
    EXPECT_TRUE(Interactions({Lookup(PlaybackWindow)}));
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
    host.functions[editor::SLOT_REGISTER_MENU_ITEM] = reinterpret_cast<void *>(FirstRegister);
    SecondFunctions[editor::SLOT_REGISTER_MENU_ITEM] = reinterpret_cast<void *>(SecondRegister);

    EXPECT_EQ(host.Init(), 1);
    const std::vector<std::pair<HWND, int>> expected = {
        {host.filter_window, 1},
        {reinterpret_cast<HWND>(0x1234), 2},
    };
    EXPECT_EQ(Calls, expected);
    EXPECT_TRUE(Interactions({Lookup(NoWindow)}));
    host.SetRecordWindow(host.filter_window);
    host.RestoreHostFunctions();
}

} // namespace
