/*
 * Builds the rows of host interactions a test expects and compares them, in order, with the events
 * the host has logged. The row builders name windows only by role; Interactions turns the roles
 * into handles at the moment of the check, so shared sequences can be built before any window
 * exists. SetUp loads the module and empties the log, and each check empties it again, so a check
 * covers only what happened since the one before. TearDown then judges the whole test by call
 * balance, strays and unloading.
 */
#include "host_sequence.h"

#include <string.h>

ExpectedEvent Lookup(Role found)
{
    return {HostEventKind::Lookup, found, 0, 0, 0, nullptr, 0, 0, 0};
}

ExpectedEvent Register(const char *text, Role window, int id, int key, int modifiers)
{
    return {HostEventKind::Register, window, 0, 0, 0, text, id, key, modifiers};
}

ExpectedEvent Sent(UINT message, WPARAM wparam, LPARAM lparam)
{
    return SentTo(PlaybackWindow, message, wparam, lparam);
}

ExpectedEvent SentTo(Role window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return {HostEventKind::Sent, window, message, wparam, lparam, nullptr, 0, 0, 0};
}

ExpectedEvent Hide(Role window)
{
    return {HostEventKind::Show, window, 0, 0, 0, nullptr, 0, 0, 0};
}

// Both rows use the space bar and differ in text, id and the Shift modifier, so the modifiers must
// be compared to tell the two shortcuts apart.
const Sequence BothRegistered = {
    Register(PLAY_PAUSE_TEXT, FilterWindow, PLAY_PAUSE_ID, VK_SPACE, 0),
    Register(STOP_TEXT, FilterWindow, STOP_ID, VK_SPACE, editor::MODIFIER_SHIFT),
};

// `rest` is a copy, so putting the lookup in front leaves shared sequences such as BothRegistered
// unchanged.
Sequence LookupThen(Role found, Sequence rest)
{
    rest.insert(rest.begin(), Lookup(found));
    return rest;
}

void ModuleTest::SetUp()
{
    // The expected texts are code page 932 bytes, so the process must run with that ANSI code page
    // for them to mean the same to the A functions.
    ASSERT_EQ(GetACP(), 932u) << "run under Wine with LC_ALL=ja_JP.UTF-8";
    other_window = CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 0,
                                   0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(other_window, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(host.Load(ModulePath()));
    ASSERT_NE(host.table, nullptr);
    // Whatever loading logged is dropped here; the first check sees only what the test itself
    // causes.
    host.events.clear();
}

void ModuleTest::TearDown()
{
    EXPECT_TRUE(host.Balanced()) << "a call into the module popped its own arguments or lost "
                                    "a callee-saved register";
    // Strays are kept apart from `events`, so they fail the test here even when every sequence
    // matched.
    std::string strays;
    for (const HostEvent &event : host.strays)
        strays += "\n    " + host.Describe(event);
    EXPECT_TRUE(host.strays.empty()) << "the module did what it never should:" << strays;
    EXPECT_TRUE(host.Unload()) << "the module stayed loaded";
    DestroyWindow(other_window);
}

// A role whose window the test has not set gives null, just as NoWindow does.
HWND ModuleTest::WindowOf(Role role) const
{
    switch (role) {
    case FilterWindow:
        return host.filter_window;
    case PlaybackWindow:
        return host.playback_window;
    case OtherWindow:
        return other_window;
    case PeerWindow:
        return peer_window;
    case ClosedWindow:
        return closed_window;
    case NoWindow:
        break;
    }
    return nullptr;
}

bool SameInteraction(const HostEvent &event, const HostEvent &expected)
{
    if (event.kind != expected.kind || event.window != expected.window)
        return false;
    switch (event.kind) {
    case HostEventKind::Lookup:
        return event.text == PLAYBACK_CLASS_932 && event.title == PLAYBACK_TITLE_932;
    case HostEventKind::Register:
        return event.text == expected.text && event.id == expected.id &&
               event.key == expected.key && event.modifiers == expected.modifiers &&
               event.own_record;
    case HostEventKind::Sent:
        return event.message == expected.message && event.wparam == expected.wparam &&
               event.lparam == expected.lparam && event.delivered == expected.delivered;
    case HostEventKind::Show:
        return event.show == SW_HIDE;
    // Even two events of the same kind do not match here, so no expected row can permit one of
    // these.
    default: // posted, queued, arrived by other means, other imports, other host functions
        return false;
    }
}

::testing::AssertionResult ModuleTest::Interactions(const Sequence &expected)
{
    std::vector<HostEvent> wanted;
    for (const ExpectedEvent &row : expected) {
        HostEvent event;
        event.kind = row.kind;
        event.window = WindowOf(row.window);
        event.message = row.message;
        event.wparam = row.wparam;
        event.lparam = row.lparam;
        event.text = row.kind == HostEventKind::Lookup ? PLAYBACK_CLASS_932
                     : row.text                         ? row.text
                                                        : "";
        event.title = row.kind == HostEventKind::Lookup ? PLAYBACK_TITLE_932 : "";
        event.id = row.id;
        event.key = row.key;
        event.modifiers = row.modifiers;
        event.show = SW_HIDE;
        // Only a send to the playback window is expected to be seen arriving; a row for
        // OtherWindow expects false.
        event.delivered = row.kind == HostEventKind::Sent && row.window == PlaybackWindow;
        wanted.push_back(event);
    }

    // The lengths are compared first, which keeps both indexes in range: with two rows and three
    // events the loop never runs.
    bool same = wanted.size() == host.events.size();
    for (size_t i = 0; same && i < wanted.size(); ++i)
        same = SameInteraction(host.events[i], wanted[i]);

    if (same) {
        host.events.clear();
        return ::testing::AssertionSuccess();
    }
    std::string report = "\n  expected:";
    for (const HostEvent &event : wanted)
        report += "\n    " + host.Describe(event);
    report += "\n  got:";
    for (const HostEvent &event : host.events)
        report += "\n    " + host.Describe(event);
    // The log is emptied on failure too, so one mismatch does not spill into the next check.
    host.events.clear();
    return ::testing::AssertionFailure() << report;
}
