// What must reach the editor's playback window in the tests in the real editor, one named table
// per situation, written as the stand-in tests write theirs (interaction.h); the condition
// Arrived (conditions.h) compares the probe's log with one.
#pragma once

#include "interaction.h"

struct ExpectedArrivals {
    const char *name;
    const char *what; // for a failure's message
    Sequence arrivals;
};

namespace arrivals {

extern const ExpectedArrivals nothing, play, pause, play_pause, play_pause_stop,
    play_pause_play_stop, editors_own_keys, exedit_without_module;

} // namespace arrivals
