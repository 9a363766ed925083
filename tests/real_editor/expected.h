// What must reach the editor's playback window in the tests in the real editor, one named table
// per situation, written as the stand-in tests write theirs (interaction.h); the condition
// Arrived (conditions.h) compares the probe's log with one.
#pragma once

#include "interaction.h"

// Where a setup differs from AviUtl 1.00 with 拡張編集 0.92 in what reaches the playback window:
// the part that makes it differ (as setup.h names parts), what arrives with it, and why.
struct SetupDifference {
    const char *part;
    Sequence arrivals;
    const char *why;
};

struct ExpectedArrivals {
    const char *name;
    const char *what; // for a failure's message
    Sequence arrivals;
    std::vector<SetupDifference> differs = {}; // none known
};

// What the editor posts its own playback window, with lparam 0: an entry of the tables, and
// what a test may wait for (conditions.h, ArrivedAmong).
Interaction EditorPosted(WPARAM command);

// Whether an empty log would fail the table.
bool HasRequiredEntry(const ExpectedArrivals &table);

// The table's arrivals in the setup of the session, and where they differ, why.
const Sequence &ArrivalsHere(const ExpectedArrivals &table, std::string &why);

namespace arrivals {

extern const ExpectedArrivals nothing, play, play_pause, play_stop, play_pause_stop,
    play_pause_play_stop, editors_own_keys, exedit_without_module, own_command_without_module;

} // namespace arrivals
