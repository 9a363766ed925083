// What the module's window procedure does with each message: one row per message in, and what
// must reach the host's windows out. Each row starts from a freshly loaded module.
#include "host_sequence.h"

namespace {

// One message and its whole expected effect. `expected` lists the interactions in order, and an
// empty list means the module must do nothing at all.
struct DispatchCase {
    const char *name;
    bool playback_exists; // the playback window is open
    Role record_window;   // what the record's `window` holds when the message arrives
    bool found_before;    // an earlier command has found the playback window
    Role passed_with;     // the window the message comes with
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    Sequence expected;
};

const UINT WINDOW_STATE = editor::MSG_WINDOW_STATE;
const UINT MENU_COMMAND = editor::MSG_MENU_COMMAND;

// Rows differ from a neighbour in one respect where possible, so that a failure points at its
// cause. Command ids are matched on the low 16 bits of `wparam`: 0xABCD0000 | 10000 still plays,
// while 10000 << 16 has a low half of zero and sends nothing. The lookup does not depend on the
// id, so 10002 causes one too, but a null record window prevents it unless the window was found
// before.
const DispatchCase DispatchCases[] = {
    // name                        open   record        found  with          message            wparam                 lparam  expected
    {"WindowStateHidesItsWindow",  true,  FilterWindow, false, FilterWindow, WINDOW_STATE,      0,                     0,      {Hide(FilterWindow)}},
    {"WindowStateAnyParameters",   true,  FilterWindow, false, FilterWindow, WINDOW_STATE,      0xFFFFFFFF,            -1,     {Hide(FilterWindow)}},
    {"WindowStateHidesWindowPassed", true, FilterWindow, false, OtherWindow, WINDOW_STATE,      1,                     2,      {Hide(OtherWindow)}},
    {"WindowStateNoRecordWindow",  true,  NoWindow,     false, FilterWindow, WINDOW_STATE,      0,                     0,      {Hide(FilterWindow)}},
    {"WindowStateAfterFound",      true,  FilterWindow, true,  FilterWindow, WINDOW_STATE,      0,                     0,      {Hide(FilterWindow)}},
    {"PlayPause",                  true,  FilterWindow, false, FilterWindow, MENU_COMMAND,      10000,                 0,      {Lookup(PlaybackWindow), Sent(WM_COMMAND, 105, 0)}},
    {"Stop",                       true,  FilterWindow, false, FilterWindow, MENU_COMMAND,      10001,                 0,      {Lookup(PlaybackWindow), Sent(WM_COMMAND, 101, 0)}},
    {"PlayPauseHighBitsIgnored",   true,  FilterWindow, false, FilterWindow, MENU_COMMAND,      0xABCD0000 | 10000,    77,     {Lookup(PlaybackWindow), Sent(WM_COMMAND, 105, 0)}},
    {"StopHighBitsIgnored",        true,  FilterWindow, false, FilterWindow, MENU_COMMAND,      0xFFFF0000 | 10001,    -1,     {Lookup(PlaybackWindow), Sent(WM_COMMAND, 101, 0)}},
    {"OtherIdLooksUpSendsNothing", true,  FilterWindow, false, FilterWindow, MENU_COMMAND,      10002,                 0,      {Lookup(PlaybackWindow)}},
    {"IdOnlyInHighBits",           true,  FilterWindow, false, FilterWindow, MENU_COMMAND,      10000u << 16,          0,      {Lookup(PlaybackWindow)}},
    {"PassedWithNoWindow",         true,  FilterWindow, false, NoWindow,     MENU_COMMAND,      10000,                 0,      {Lookup(PlaybackWindow), Sent(WM_COMMAND, 105, 0)}},
    {"PlaybackWindowAbsent",       false, FilterWindow, false, FilterWindow, MENU_COMMAND,      10000,                 0,      {Lookup(NoWindow)}},
    {"NoRecordWindowNoLookup",     true,  NoWindow,     false, FilterWindow, MENU_COMMAND,      10000,                 0,      {}},
    {"NoRecordWindowFoundBefore",  true,  NoWindow,     true,  FilterWindow, MENU_COMMAND,      10000,                 0,      {Sent(WM_COMMAND, 105, 0)}},
    {"FoundBeforeNoSecondLookup",  true,  FilterWindow, true,  FilterWindow, MENU_COMMAND,      10001,                 0,      {Sent(WM_COMMAND, 101, 0)}},
    {"FoundBeforeOtherId",         true,  FilterWindow, true,  FilterWindow, MENU_COMMAND,      9999,                  0,      {}},
    // The message number is a whole 32-bit value: these agree with 1137 and 1134 only in their low 16 bits.
    {"MenuCommandNumberHighBits",  true,  FilterWindow, false, FilterWindow, MENU_COMMAND | 0x10000, 10000,           0,      {}},
    {"WindowStateNumberHighBits",  true,  FilterWindow, false, FilterWindow, WINDOW_STATE | 0x80000000, 0,            0,      {}},
    {"WmCommandIsNotACommand",     true,  FilterWindow, false, FilterWindow, WM_COMMAND,        10000,                 0,      {}},
    {"NeighbourOfMenuCommand",     true,  FilterWindow, false, FilterWindow, MENU_COMMAND + 1,  10000,                 0,      {}},
    {"NeighbourOfWindowState",     true,  FilterWindow, false, FilterWindow, WINDOW_STATE - 1,  0,                     0,      {}},
    {"MessageZero",                true,  FilterWindow, false, FilterWindow, 0,                 10000,                 0,      {}},
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const DispatchCase &row, std::ostream *out)
{
    *out << row.name;
}

class Dispatch : public ModuleTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, Row)
{
    const DispatchCase &row = GetParam();
    // Opened before the step below, whose lookup has to succeed; a row with `found_before`
    // therefore needs `playback_exists` as well.
    if (row.playback_exists)
        host.CreatePlaybackWindow();
    if (row.found_before) {
        // Id 0 is no command of the module's, so this makes it find and keep the playback window
        // without sending anything. The assertion stops the row if that failed, as its
        // expectations would then mean nothing.
        host.Message(host.filter_window, editor::MSG_MENU_COMMAND, 0, 0);
        ASSERT_TRUE(Interactions({Lookup(PlaybackWindow)}));
    }
    // Set only after the step above: with a null record window the module does no lookup, and
    // NoRecordWindowFoundBefore could never reach its starting state.
    SetRecordWindow(row.record_window);

    // The result must be 0 for handled and ignored messages alike.
    EXPECT_EQ(host.Message(WindowOf(row.passed_with), row.message, row.wparam, row.lparam), 0);
    EXPECT_TRUE(Interactions(row.expected));

    // The log shows that a call was made; this checks the real windows too. Which of them should
    // be hidden is derived from the row's own expectations, so WindowStateHidesWindowPassed
    // requires the other window hidden and the filter's still visible, and a row without a Hide
    // requires both visible.
    bool hid_filter = false, hid_other = false;
    for (const ExpectedEvent &event : row.expected) {
        hid_filter |= event.kind == HostEventKind::Show && event.window == FilterWindow;
        hid_other |= event.kind == HostEventKind::Show && event.window == OtherWindow;
    }
    EXPECT_EQ(IsWindowVisible(host.filter_window) != FALSE, !hid_filter);
    EXPECT_EQ(IsWindowVisible(other_window) != FALSE, !hid_other);
}

// Uses the row's name as the test's name, which Google Test requires to be unique and made of
// letters, digits and underscores; a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Messages, Dispatch, ::testing::ValuesIn(DispatchCases),
                         [](const auto &info) { return std::string(info.param.name); });

using DispatchSequence = ModuleTest;

// A failed lookup must not be remembered: two commands in a row each look again while no playback
// window exists. Once one is found, the command that found it is sent at once, and the next goes
// out without a lookup.
TEST_F(DispatchSequence, LookupRetriedUntilFoundThenKept)
{
    EXPECT_EQ(host.Message(host.filter_window, editor::MSG_MENU_COMMAND, 10000, 0), 0);
    EXPECT_TRUE(Interactions({Lookup(NoWindow)}));
    // This id differs from the first, showing that the retry does not depend on repeating the same
    // command.
    EXPECT_EQ(host.Message(host.filter_window, editor::MSG_MENU_COMMAND, 10001, 0), 0);
    EXPECT_TRUE(Interactions({Lookup(NoWindow)}));

    host.CreatePlaybackWindow();
    EXPECT_EQ(host.Message(host.filter_window, editor::MSG_MENU_COMMAND, 10001, 0), 0);
    EXPECT_TRUE(Interactions({Lookup(PlaybackWindow), Sent(WM_COMMAND, 101, 0)}));
    EXPECT_EQ(host.Message(host.filter_window, editor::MSG_MENU_COMMAND, 10000, 0), 0);
    EXPECT_TRUE(Interactions({Sent(WM_COMMAND, 105, 0)}));
}

// Follows the whole path of a key: Init registers the commands, PressKey finds the one on the key
// and hands it to the module, and the module sends the playback window its own command number.
TEST_F(DispatchSequence, KeyPressesReachPlaybackWindow)
{
    host.CreatePlaybackWindow();
    // Has to come before the key presses, since PressKey returns null for a key that nothing is
    // registered on.
    ASSERT_EQ(host.Init(), 1);
    // Drops what Init did, so that the checks below see only the key presses. They expect no
    // lookup, because Init has already found the open playback window.
    host.events.clear();

    ASSERT_TRUE(host.PressKey(VK_SPACE, 0));
    EXPECT_TRUE(Interactions({Sent(WM_COMMAND, editor::PLAYBACK_PLAY_PAUSE, 0)}));
    ASSERT_TRUE(host.PressKey(VK_SPACE, editor::MODIFIER_SHIFT));
    EXPECT_TRUE(Interactions({Sent(WM_COMMAND, editor::PLAYBACK_STOP, 0)}));
    // Play again after stop, to show that neither command changes what the next key press does.
    ASSERT_TRUE(host.PressKey(VK_SPACE, 0));
    EXPECT_TRUE(Interactions({Sent(WM_COMMAND, editor::PLAYBACK_PLAY_PAUSE, 0)}));

    EXPECT_EQ(host.Message(host.filter_window, editor::MSG_WINDOW_STATE, 0, 0), 0);
    EXPECT_TRUE(Interactions({Hide(FilterWindow)}));
    EXPECT_FALSE(IsWindowVisible(host.filter_window));
}

// Checks return values only, not the log. The loop covers message numbers 0 to 4095 with four
// parameters each, 16384 calls, including both messages the module handles.
TEST_F(DispatchSequence, EveryMessageYieldsZero)
{
    host.CreatePlaybackWindow();
    ASSERT_EQ(host.Init(), 1);
    const WPARAM parameters[] = {0, 10000, 10001, 0xFFFFFFFF};
    for (UINT message = 0; message < 0x1000; ++message)
        for (WPARAM wparam : parameters)
            ASSERT_EQ(host.Message(host.filter_window, message, wparam, 0), 0) << message;
    // Numbers beyond the loop's range: two that match handled messages in their low 16 bits only,
    // then the largest signed and the largest unsigned 32-bit value.
    const UINT far_numbers[] = {0x10000 | 1134, 0x10000 | 1137, 0x7FFFFFFF, 0xFFFFFFFF};
    for (UINT message : far_numbers)
        ASSERT_EQ(host.Message(host.filter_window, message, 10000, 0), 0) << message;
}

} // namespace
