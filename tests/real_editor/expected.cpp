#include "expected.h"

#include "setup.h"

namespace {

// The module's command, sent from the editor's own thread with lparam 0.
Interaction Sent(WPARAM playback_command)
{
    return CommandSent(Role::Playback, playback_command);
}

// The editor's playing from the current frame, posted with an lparam of its own: its own
// command 現在のフレームから再生ウィンドウで再生/停止 posts it, and 拡張編集's preview too.
Interaction ExeditPosted()
{
    const WPARAM EXEDIT_PREVIEW = 901;
    return {Did::Posted, Compared::Window | Compared::Message | Compared::Wparam, Role::Playback, WM_COMMAND,
            EXEDIT_PREVIEW};
}

// The entry, which may be missing, as Wine's tables write "optional" in the row itself: what the
// editor posts after the module's command is the editor's, not the module's; where it comes it
// may come, and what must not come is anything else.
Interaction Optional(Interaction entry)
{
    entry.compared |= Compared::Optional;
    return entry;
}

const WPARAM PLAY_PAUSE = editor::PLAYBACK_PLAY_PAUSE;
const WPARAM STOP = editor::PLAYBACK_STOP;
const WPARAM PLAYS = editor::PLAYBACK_PLAYS;
const WPARAM PAUSES = editor::PLAYBACK_PAUSES;

} // namespace

Interaction EditorPosted(WPARAM command)
{
    return {Did::Posted, Compared::Window | Compared::Message | Compared::Wparam | Compared::Lparam,
            Role::Playback, WM_COMMAND, command, 0};
}

namespace arrivals {

// Nothing at all: a table that an empty log passes, and so is asked for only together with what
// the editor itself did (conditions.h).
const ExpectedArrivals nothing = {"nothing", "nothing at all", {}};
const ExpectedArrivals play = {"play", "Space once: play or pause sent, the editor then plays",
                               {Sent(PLAY_PAUSE), Optional(EditorPosted(PLAYS))}};
const ExpectedArrivals play_pause = {
    "play_pause", "Space twice: it plays, then pauses",
    {Sent(PLAY_PAUSE), Optional(EditorPosted(PLAYS)), Sent(PLAY_PAUSE), Optional(EditorPosted(PAUSES))}};
const ExpectedArrivals play_stop = {"play_stop", "Space, then Shift+Space: it plays, then stops",
                                    {Sent(PLAY_PAUSE), Optional(EditorPosted(PLAYS)), Sent(STOP)}};
const ExpectedArrivals play_pause_stop = {
    "play_pause_stop", "Space, Space, Shift+Space: it plays, pauses, stops",
    {Sent(PLAY_PAUSE), Optional(EditorPosted(PLAYS)), Sent(PLAY_PAUSE), Optional(EditorPosted(PAUSES)),
     Sent(STOP)}};
const ExpectedArrivals play_pause_play_stop = {
    "play_pause_play_stop", "Space three times, then Shift+Space",
    {Sent(PLAY_PAUSE), Optional(EditorPosted(PLAYS)), Sent(PLAY_PAUSE), Optional(EditorPosted(PAUSES)),
     Sent(PLAY_PAUSE), Optional(EditorPosted(PLAYS)), Sent(STOP)}};
// The editor's own keys, taken by its playback window: every post of the editor's is what the
// test shows, so none is optional.
const ExpectedArrivals editors_own_keys = {
    "editors_own_keys",
    "the playback window's own keys and click: nothing sent, only the editor's posts",
    {EditorPosted(PLAY_PAUSE), EditorPosted(PLAYS), EditorPosted(PLAY_PAUSE),
     EditorPosted(PAUSES), EditorPosted(PLAY_PAUSE), EditorPosted(PLAYS),
     EditorPosted(PLAY_PAUSE), EditorPosted(PAUSES)}};
// 拡張編集's own Space, three times: its three posts are what the test shows.
const ExpectedArrivals exedit_without_module = {
    "exedit_without_module", "拡張編集's Space, three times, with no module: its posts only",
    {ExeditPosted(), ExeditPosted(), ExeditPosted()}};

// The editor's own 現在のフレームから再生ウィンドウで再生/停止, three times, with no module.
const ExpectedArrivals own_command_without_module = {
    "own_command_without_module", "the editor's own command on Space, three times, with no module: its posts only",
    {ExeditPosted(), ExeditPosted(), ExeditPosted()}};

} // namespace arrivals

bool HasRequiredEntry(const ExpectedArrivals &table)
{
    for (const Interaction &entry : table.arrivals)
        if (!Has(entry.compared, Compared::Optional))
            return true;
    return false;
}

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
