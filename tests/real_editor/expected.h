// What must reach the editor's playback window in the tests in the real editor, one named table
// per situation, written as the stand-in tests write theirs (interaction.h); `editor-driver
// expect NAME` compares the probe's log with one.
#pragma once

#include "interaction.h"

struct ExpectedArrivals {
    const char *name;
    const char *what; // for the usage text
    Sequence arrivals;
};

// Every table, in the order the usage text lists them.
const std::vector<ExpectedArrivals> &Expectations();
