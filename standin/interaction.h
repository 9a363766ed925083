// What a filter module did to the editor, in one vocabulary: what the stand-in host logs, what a
// test expects, and what the real editor's probe and the playback peer saw reach a playback
// window. A test writes what it expects as a table, in the manner of Wine's message tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "editor.h"

enum class Did {
    Lookup,       // FindWindowA: the class and title asked for, and the window found
    Register,     // the host's RegisterMenuItem: the text, window, id and key given
    Sent,         // SendMessageA; in a playback window's own log, a message that came sent
    Posted,       // PostMessageA; in a playback window's own log, one taken from its queue
    Show,         // ShowWindow
    OtherImport,  // a call of any other function the module imports: its name in `text`
    HostFunction, // a host function other than the registration: its slot in `id`
    Arrived,      // reached the playback window during a call into the module, not by SendMessageA
    Queued,       // waited in the playback window's queue after a call into the module
};

// The windows a log names, by what they are to the host.
enum class Role {
    None,     // a null handle
    Filter,   // the filter's own window
    Playback, // the open playback window
    Other,    // a window of the host's that is neither
    Peer,     // a playback window of another process
    Closed,   // a playback window that has been closed
    Unnamed,  // any other handle
};

// How a sent message reached the window it was sent to.
enum class Receipt {
    NotSeen,     // not received, or not where the log's writer could see it
    SameThread,  // received from the receiver's own thread, before the send returned
    OtherThread, // received from another thread or process
};

// The fields an expected entry compares (the kind always), and whether it may be missing.
enum class Compared : unsigned {
    Nothing = 0,
    Window = 1 << 0,   // the window's role
    Handle = 1 << 1,   // the window's handle itself, null included
    Message = 1 << 2,
    Wparam = 1 << 3,
    Lparam = 1 << 4,
    Received = 1 << 5, // Sent: the receipt
    Text = 1 << 6,     // Lookup: class and title; Register: the menu text; OtherImport: the name
    Command = 1 << 7,  // Register: id, key and modifiers; HostFunction: the slot
    Record = 1 << 8,   // Register: the host's own record passed
    Shown = 1 << 9,    // Show: the SW_ command
    Everything = 0xFFFF,
    Optional = 1 << 16,
};

constexpr Compared operator|(Compared a, Compared b)
{
    return static_cast<Compared>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr Compared operator&(Compared a, Compared b)
{
    return static_cast<Compared>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr Compared operator~(Compared a)
{
    return static_cast<Compared>(~static_cast<unsigned>(a));
}
constexpr Compared &operator|=(Compared &a, Compared b)
{
    return a = a | b;
}
constexpr Compared &operator&=(Compared &a, Compared b)
{
    return a = a & b;
}
// Whether `flags` hold `flag`.
constexpr bool Has(Compared flags, Compared flag)
{
    return (flags & flag) != Compared::Nothing;
}

struct Interaction {
    Did did;
    Compared compared = Compared::Everything; // expected: what it compares; logged: everything
    Role window = Role::None;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    Receipt received = Receipt::NotSeen;
    std::string text;  // Lookup: the class; Register: the menu text, both in code page 932;
                       // OtherImport: "DLL!function"
    std::string title; // Lookup: the title, code page 932
    int id = 0;        // Register: the command's id; HostFunction: the slot
    int key = 0;       // Register
    int modifiers = 0; // Register
    int show = 0;      // Show: the SW_ command
    bool own_record = true; // Register: the record passed is the one the host lent
    HWND handle = nullptr;  // the window itself: logged always; expected, compared with Handle
};

// A table of what a test expects. Each entry names the fields it compares, and may be optional:
//
//     const Sequence PlayPauseSent = {
//         {Did::Sent, Compared::Window | Compared::Message | Compared::Wparam, Role::Playback,
//          WM_COMMAND, editor::PLAYBACK_PLAY_PAUSE},
//     };
typedef std::vector<Interaction> Sequence;

// The entries of tables that most tests share.
// FindWindowA for the playback window: class "AviUtl", title 再生ウィンドウ in code page 932.
Interaction LookupFound(Role found);
// A registration of the module's command `command` with the window `window`.
Interaction Registered(const editor::Command &command, Role window);
// SendMessageA(window, WM_COMMAND, wparam, 0); when sent to the playback window, received
// there on the host's thread before the send returned.
Interaction CommandSent(Role window, WPARAM wparam);
// The same, received as `received` says, wherever it was sent.
Interaction CommandSent(Role window, WPARAM wparam, Receipt received);
// ShowWindow(window, SW_HIDE).
Interaction Hidden(Role window);
// `entry`, comparing also that its window is `handle` itself.
Interaction WithHandle(Interaction entry, HWND handle);

// Whether the logged `got` is what the `expected` entry describes, in the fields it compares.
bool Matches(const Interaction &got, const Interaction &expected);

// A log against a table, as Wine's ok_sequence compares them: entry by entry, an optional entry
// that does not match passed over. Empty when they agree; otherwise which entry differs first,
// and both sequences, one line an entry.
std::string Mismatch(const std::vector<Interaction> &got, const Sequence &expected);

// One line in Japanese, UTF-8, of a logged or an expected entry; an expected entry shows "*"
// for the parameters it does not compare, and a handle only where it compares it.
std::string Describe(const Interaction &entry);

// What reached a playback window, as the real editor's probe and the playback peer write it,
// one line a message: "sent WPARAM LPARAM same-thread|other-thread", "posted WPARAM LPARAM".
std::string ArrivalLine(Did did, WPARAM wparam, LPARAM lparam, Receipt received);
// Such lines, as WM_COMMAND entries of the playback window. False, with the line in `error`,
// at a line that is not one.
bool ParseArrivals(const std::string &lines, std::vector<Interaction> &arrivals,
                   std::string &error);
