#include "expected.h"

#include "setup.h"

namespace {

// The module's command, sent from the editor's own thread with lparam 0.
Interaction Sent(WPARAM playback_command)
{
    return CommandSent(Role::Playback, playback_command);
}

// What the editor posts its own playback window, with lparam 0. It is the editor's, not the
// module's: where it comes, it may come; what must not come is anything else.
Interaction EditorPosted(WPARAM command)
{
    return {Did::Posted,
            Compared::Window | Compared::Message | Compared::Wparam | Compared::Lparam |
                Compared::Optional,
            Role::Playback, WM_COMMAND, command, 0};
}

// 拡張編集's own playing from the cursor, posted with an lparam of its own.
Interaction ExeditPosted()
{
    const WPARAM EXEDIT_PREVIEW = 901;
    return {Did::Posted,
            Compared::Window | Compared::Message | Compared::Wparam | Compared::Optional,
            Role::Playback, WM_COMMAND, EXEDIT_PREVIEW};
}

const WPARAM PLAY_PAUSE = editor::PLAYBACK_PLAY_PAUSE;
const WPARAM STOP = editor::PLAYBACK_STOP;
const WPARAM PLAYS = editor::PLAYBACK_PLAYS;
const WPARAM PAUSES = editor::PLAYBACK_PAUSES;

} // namespace

namespace arrivals {

const ExpectedArrivals nothing = {"nothing", "nothing at all", {}};
const ExpectedArrivals play = {"play", "Space once: play or pause sent, the editor then plays",
                               {Sent(PLAY_PAUSE), EditorPosted(PLAYS)}};
const ExpectedArrivals play_pause = {
    "play_pause", "Space twice: it plays, then pauses",
    {Sent(PLAY_PAUSE), EditorPosted(PLAYS), Sent(PLAY_PAUSE), EditorPosted(PAUSES)}};
const ExpectedArrivals play_pause_stop = {
    "play_pause_stop", "Space, Space, Shift+Space: it plays, pauses, stops",
    {Sent(PLAY_PAUSE), EditorPosted(PLAYS), Sent(PLAY_PAUSE), EditorPosted(PAUSES), Sent(STOP)}};
const ExpectedArrivals play_pause_play_stop = {
    "play_pause_play_stop", "Space three times, then Shift+Space",
    {Sent(PLAY_PAUSE), EditorPosted(PLAYS), Sent(PLAY_PAUSE), EditorPosted(PAUSES),
     Sent(PLAY_PAUSE), EditorPosted(PLAYS), Sent(STOP)}};
const ExpectedArrivals editors_own_keys = {
    "editors_own_keys",
    "the playback window's own keys and click: nothing sent, only the editor's posts",
    {EditorPosted(PLAY_PAUSE), EditorPosted(PLAYS), EditorPosted(PLAY_PAUSE),
     EditorPosted(PAUSES), EditorPosted(PLAY_PAUSE), EditorPosted(PLAYS),
     EditorPosted(PLAY_PAUSE), EditorPosted(PAUSES)}};
const ExpectedArrivals exedit_without_module = {
    "exedit_without_module", "拡張編集's Space, three times, with no module: its posts only",
    {ExeditPosted(), ExeditPosted(), ExeditPosted()}};

} // namespace arrivals

const Sequence &ArrivalsHere(const ExpectedArrivals &table, std::string &why)
{
    for (const SetupDifference &difference : table.differs)
        if (InSetup(difference.part)) {
            why = std::string(" (with ") + difference.part + ": " + difference.why + ")";
            return difference.arrivals;
        }
    why.clear();
    return table.arrivals;
}
