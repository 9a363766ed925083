// What must reach the editor's playback window in the tests in the real editor, as named tables
// written as the stand-in tests write theirs (interaction.h); the condition Arrived
// (conditions.h) compares the probe's log with one. The tables more than one test takes are
// here; a test's own table stands beside it in tests.cpp.
#pragma once

#include "editor.h"
#include "interaction.h"

struct ExpectedArrivals {
    const char *name;
    const char *what; // for a failure's message
    Sequence arrivals;
};

// The module's command, sent from the editor's own thread with lparam 0.
inline Interaction Sent(WPARAM playback_command)
{
    return CommandSent(Role::Playback, playback_command);
}

// What the editor posts its own playback window, with lparam 0: an entry of the tables, and
// what a test may wait for (conditions.h, ArrivedAmong).
inline Interaction EditorPosted(WPARAM command)
{
    return {Did::Posted, Compared::Window | Compared::Message | Compared::Wparam | Compared::Lparam,
            Role::Playback, WM_COMMAND, command, 0};
}

// The editor's playing from the current frame, posted with an lparam of its own, which is not
// compared: its own command posts it, and 拡張編集's preview too.
inline Interaction FromCurrentFramePosted()
{
    return {Did::Posted, Compared::Window | Compared::Message | Compared::Wparam, Role::Playback, WM_COMMAND,
            editor::PLAYBACK_FROM_CURRENT_FRAME};
}

// The entry, which may be missing, as Wine's tables write "optional" in the row itself: what the
// editor posts after the module's command is the editor's, not the module's; where it comes it
// may come, and what must not come is anything else.
inline Interaction Optional(Interaction entry)
{
    entry.compared |= Compared::Optional;
    return entry;
}

// Whether an empty log would fail the table.
inline bool HasRequiredEntry(const ExpectedArrivals &table)
{
    for (const Interaction &entry : table.arrivals)
        if (!Has(entry.compared, Compared::Optional))
            return true;
    return false;
}

namespace arrivals {

// Nothing at all: a table that an empty log passes, and so is asked for only together with what
// the editor itself did (conditions.h).
inline const ExpectedArrivals nothing = {"nothing", "nothing at all", {}};
inline const ExpectedArrivals play = {
    "play", "Space once: play or pause sent, the editor then plays",
    {Sent(editor::PLAYBACK_PLAY_PAUSE), Optional(EditorPosted(editor::PLAYBACK_PLAYS))}};
inline const ExpectedArrivals play_pause = {
    "play_pause", "Space twice: it plays, then pauses",
    {Sent(editor::PLAYBACK_PLAY_PAUSE), Optional(EditorPosted(editor::PLAYBACK_PLAYS)),
     Sent(editor::PLAYBACK_PLAY_PAUSE), Optional(EditorPosted(editor::PLAYBACK_PAUSES))}};

} // namespace arrivals
