// What the module's window procedure does with each message: one row per message in, and what
// must reach the host's windows out. Each row starts from a freshly loaded module.
#include "module_test.h"

namespace {

using editor::PLAY_PAUSE;
using editor::STOP;
const UINT WINDOW_STATE = editor::MSG_WINDOW_STATE;
const UINT MENU_COMMAND = editor::MSG_MENU_COMMAND;

// What reaches the host, one table per outcome.
const Sequence HidesFilterWindow = {Hidden(Role::Filter)};
const Sequence HidesOtherWindow = {Hidden(Role::Other)};
const Sequence FindsAndPlays = {LookupFound(Role::Playback),
                                CommandSent(Role::Playback, editor::PLAYBACK_PLAY_PAUSE)};
const Sequence FindsAndStops = {LookupFound(Role::Playback),
                                CommandSent(Role::Playback, editor::PLAYBACK_STOP)};
const Sequence FindsOnly = {LookupFound(Role::Playback)};
// A lookup was made and returned no window. This differs from Nothing, where the module must not
// even look.
const Sequence FindsNothing = {LookupFound(Role::None)};
// No lookup comes first, because the module already holds the handle from an earlier command.
const Sequence Plays = {CommandSent(Role::Playback, editor::PLAYBACK_PLAY_PAUSE)};
const Sequence Stops = {CommandSent(Role::Playback, editor::PLAYBACK_STOP)};
const Sequence Nothing = {};

struct DispatchCase {
    const char *name;
    bool playback_exists; // the playback window is open
    Role record_window;   // what the record's `window` holds when the message arrives
    bool found_before;    // an earlier command has found the playback window
    Role passed_with;     // the window the message comes with
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    // Refers to one of the sequences above, so rows with the same outcome share it.
    const Sequence &expected;
};

const WPARAM PLAY_PAUSE_ID = PLAY_PAUSE.id;
const WPARAM STOP_ID = STOP.id;
// One past the stop id; another row uses one below the play or pause id, so both ends of the pair
// are tested.
const WPARAM NEITHER_ID = STOP.id + 1;

// Together the rows fix the order of decisions for a menu command. If no playback window is held
// and the record has a window, the module looks one up, before it considers the id. Then, if it
// holds a playback window, the low 16 bits of wparam choose what to send. So 0xABCD0000 |
// PLAY_PAUSE_ID still plays, while PLAY_PAUSE_ID << 16 has zero in its low bits and causes a
// lookup but no command.
const DispatchCase DispatchCases[] = {
    // name                        open   record        found  with          message            wparam                    lparam  expected
    {"WindowStateHidesItsWindow",  true,  Role::Filter, false, Role::Filter, WINDOW_STATE,      0,                        0,      HidesFilterWindow},
    {"WindowStateAnyParameters",   true,  Role::Filter, false, Role::Filter, WINDOW_STATE,      0xFFFFFFFF,               -1,     HidesFilterWindow},
    {"WindowStateHidesWindowPassed", true, Role::Filter, false, Role::Other, WINDOW_STATE,      1,                        2,      HidesOtherWindow},
    {"WindowStateNoRecordWindow",  true,  Role::None,   false, Role::Filter, WINDOW_STATE,      0,                        0,      HidesFilterWindow},
    {"WindowStateAfterFound",      true,  Role::Filter, true,  Role::Filter, WINDOW_STATE,      0,                        0,      HidesFilterWindow},
    {"PlayPause",                  true,  Role::Filter, false, Role::Filter, MENU_COMMAND,      PLAY_PAUSE_ID,            0,      FindsAndPlays},
    {"Stop",                       true,  Role::Filter, false, Role::Filter, MENU_COMMAND,      STOP_ID,                  0,      FindsAndStops},
    {"PlayPauseHighBitsIgnored",   true,  Role::Filter, false, Role::Filter, MENU_COMMAND,      0xABCD0000 | PLAY_PAUSE_ID, 77,   FindsAndPlays},
    {"StopHighBitsIgnored",        true,  Role::Filter, false, Role::Filter, MENU_COMMAND,      0xFFFF0000 | STOP_ID,     -1,     FindsAndStops},
    {"OtherIdLooksUpSendsNothing", true,  Role::Filter, false, Role::Filter, MENU_COMMAND,      NEITHER_ID,               0,      FindsOnly},
    {"IdOnlyInHighBits",           true,  Role::Filter, false, Role::Filter, MENU_COMMAND,      PLAY_PAUSE_ID << 16,      0,      FindsOnly},
    {"PassedWithNoWindow",         true,  Role::Filter, false, Role::None,   MENU_COMMAND,      PLAY_PAUSE_ID,            0,      FindsAndPlays},
    {"PlaybackWindowAbsent",       false, Role::Filter, false, Role::Filter, MENU_COMMAND,      PLAY_PAUSE_ID,            0,      FindsNothing},
    {"NoRecordWindowNoLookup",     true,  Role::None,   false, Role::Filter, MENU_COMMAND,      PLAY_PAUSE_ID,            0,      Nothing},
    {"NoRecordWindowFoundBefore",  true,  Role::None,   true,  Role::Filter, MENU_COMMAND,      PLAY_PAUSE_ID,            0,      Plays},
    {"FoundBeforeNoSecondLookup",  true,  Role::Filter, true,  Role::Filter, MENU_COMMAND,      STOP_ID,                  0,      Stops},
    {"FoundBeforeOtherId",         true,  Role::Filter, true,  Role::Filter, MENU_COMMAND,      PLAY_PAUSE_ID - 1,        0,      Nothing},
    // The message number is a whole 32-bit value: these agree with 1137 and 1134 only in their low 16 bits.
    {"MenuCommandNumberHighBits",  true,  Role::Filter, false, Role::Filter, MENU_COMMAND | 0x10000, PLAY_PAUSE_ID,       0,      Nothing},
    {"WindowStateNumberHighBits",  true,  Role::Filter, false, Role::Filter, WINDOW_STATE | 0x80000000, 0,                0,      Nothing},
    {"WmCommandIsNotACommand",     true,  Role::Filter, false, Role::Filter, WM_COMMAND,        PLAY_PAUSE_ID,            0,      Nothing},
    {"NeighbourOfMenuCommand",     true,  Role::Filter, false, Role::Filter, MENU_COMMAND + 1,  PLAY_PAUSE_ID,            0,      Nothing},
    {"NeighbourOfWindowState",     true,  Role::Filter, false, Role::Filter, WINDOW_STATE - 1,  0,                        0,      Nothing},
    {"MessageZero",                true,  Role::Filter, false, Role::Filter, 0,                 PLAY_PAUSE_ID,            0,      Nothing},
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const DispatchCase &row, std::ostream *out)
{
    *out << row.name;
}

class Dispatch : public ModuleTest, public ::testing::WithParamInterface<DispatchCase> {};

// The steps depend on their order: the playback window must exist before the earlier command can
// find it, and the record's window is changed only after that command.
TEST_P(Dispatch, Row)
{
    const DispatchCase &row = GetParam();
    if (row.playback_exists) {
        ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    }
    // Id 0 is neither command, so this makes the module find and keep the window without sending
    // anything. Checking the result also takes the lookup out of the log, so that it is not
    // counted against the row's own expectation.
    if (row.found_before) {
        host.Message(host.FilterWindow(), MENU_COMMAND, 0, 0);
        ASSERT_TRUE(Interactions(FindsOnly));
    }
    // Set any earlier, a row with Role::None and found_before could not be prepared, since the
    // module does no lookup while the record has no window.
    SetRecordWindow(row.record_window);

    EXPECT_EQ(host.Message(host.WindowOf(row.passed_with), row.message, row.wparam, row.lparam), 0);
    EXPECT_TRUE(Interactions(row.expected));

    // The hide took effect, on the window it names and no other.
    bool hid_filter = false, hid_other = false;
    // The log proves only that ShowWindow was called, so the real visibility is checked as well.
    // What to expect is worked out from the row: HidesOtherWindow sets hid_other alone, and a row
    // without a hide requires both windows to be visible still.
    for (const Interaction &entry : row.expected) {
        hid_filter |= entry.did == Did::Show && entry.window == Role::Filter;
        hid_other |= entry.did == Did::Show && entry.window == Role::Other;
    }
    // IsWindowVisible returns a BOOL whose true value may be any nonzero number; comparing with
    // FALSE makes it a bool first.
    EXPECT_EQ(IsWindowVisible(host.FilterWindow()) != FALSE, !hid_filter);
    EXPECT_EQ(IsWindowVisible(host.WindowOf(Role::Other)) != FALSE, !hid_other);
}

// The row's name becomes the last part of the test's name, as in Messages/Dispatch.Row/PlayPause,
// so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, Dispatch, ::testing::ValuesIn(DispatchCases),
                         [](const auto &info) { return std::string(info.param.name); });

using DispatchSequence = ModuleTest;

// A failed lookup must not be remembered: both commands sent while the window is absent look for
// it again. The first success is kept, so the last command sends without a lookup.
TEST_F(DispatchSequence, LookupRetriedUntilFoundThenKept)
{
    EXPECT_EQ(host.Message(host.FilterWindow(), MENU_COMMAND, PLAY_PAUSE_ID, 0), 0);
    EXPECT_TRUE(Interactions(FindsNothing));
    EXPECT_EQ(host.Message(host.FilterWindow(), MENU_COMMAND, STOP_ID, 0), 0);
    EXPECT_TRUE(Interactions(FindsNothing));

    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    EXPECT_EQ(host.Message(host.FilterWindow(), MENU_COMMAND, STOP_ID, 0), 0);
    EXPECT_TRUE(Interactions(FindsAndStops));
    EXPECT_EQ(host.Message(host.FilterWindow(), MENU_COMMAND, PLAY_PAUSE_ID, 0), 0);
    EXPECT_TRUE(Interactions(Plays));
}

TEST_F(DispatchSequence, KeyPressesReachPlaybackWindow)
{
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    ASSERT_EQ(host.Init(), 1);
    // The log of Init is thrown away, including its lookup. As the playback window was already
    // open, the module holds the handle by now, which is why KeysThenHide contains no lookup.
    host.TakeLog();

    // Checked as one sequence after all the steps, so the order across key presses counts too. The
    // third row repeats the first: a stop in between does not change what the play or pause key
    // sends.
    const Sequence KeysThenHide = {
        CommandSent(Role::Playback, PLAY_PAUSE.playback),
        CommandSent(Role::Playback, STOP.playback),
        CommandSent(Role::Playback, PLAY_PAUSE.playback),
        Hidden(Role::Filter),
    };
    ASSERT_TRUE(host.PressKey(PLAY_PAUSE.key, PLAY_PAUSE.modifiers));
    ASSERT_TRUE(host.PressKey(STOP.key, STOP.modifiers));
    ASSERT_TRUE(host.PressKey(PLAY_PAUSE.key, PLAY_PAUSE.modifiers));
    EXPECT_EQ(host.Message(host.FilterWindow(), WINDOW_STATE, 0, 0), 0);
    EXPECT_TRUE(Interactions(KeysThenHide));
    EXPECT_FALSE(IsWindowVisible(host.FilterWindow()));
}

// Only the return value is checked here; what each message causes is left to the table above. The
// playback window is open and Init has run, so the commands in the sweep take the path that really
// sends.
TEST_F(DispatchSequence, EveryMessageYieldsZero)
{
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    ASSERT_EQ(host.Init(), 1);
    const WPARAM parameters[] = {0, PLAY_PAUSE_ID, STOP_ID, 0xFFFFFFFF};
    // This covers 4096 message numbers with four parameters each, 16384 calls, and includes both
    // messages the module handles, 1134 and 1137.
    for (UINT message = 0; message < 0x1000; ++message)
        for (WPARAM wparam : parameters)
            ASSERT_EQ(host.Message(host.FilterWindow(), message, wparam, 0), 0) << message;
    // These lie beyond the sweep: two share their low 16 bits with handled messages, such as
    // 0x10000 | 1134, which is 66670, and two are the largest signed and unsigned 32-bit values.
    const UINT far_numbers[] = {0x10000 | WINDOW_STATE, 0x10000 | MENU_COMMAND, 0x7FFFFFFF,
                                0xFFFFFFFF};
    for (UINT message : far_numbers)
        ASSERT_EQ(host.Message(host.FilterWindow(), message, PLAY_PAUSE_ID, 0), 0) << message;
}

} // namespace
