/*
 * Builds the log entries a test expects, compares a recorded log with a table of them, and turns
 * entries into text. An entry carries `compared` flags beside its values: Matches heeds the fields
 * flagged in the expected entry, and Describe shows `*` for an unflagged window or message field.
 * Mismatch walks log and table together, using Matches to decide and Describe to report.
 * ArrivalLine and ParseArrivals are the two ends of one line format, so a change to either needs
 * the same change in the other. No function here keeps state between calls.
 */
#include "interaction.h"

#include <stdio.h>
#include <string.h>

#include "text.h"

// `found` is the outcome of the search, not its target: Role::None stands for a lookup that found
// nothing. The single Text flag covers both the class and the title.
Interaction LookupFound(Role found)
{
    Interaction entry{Did::Lookup, Compared::Window | Compared::Text, found};
    entry.text = editor::PLAYBACK_CLASS_932;
    entry.title = editor::PLAYBACK_TITLE_932;
    return entry;
}

// Compared::Record is flagged although own_record is not assigned here, so the initial value the
// struct gives it is what the log has to show.
Interaction Registered(const editor::Command &command, Role window)
{
    Interaction entry{Did::Register,
                      Compared::Window | Compared::Text | Compared::Command | Compared::Record,
                      window};
    entry.text = command.text;
    entry.id = command.id;
    entry.key = command.key;
    entry.modifiers = command.modifiers;
    return entry;
}

Interaction CommandSent(Role window, WPARAM wparam, Receipt received)
{
    return {Did::Sent,
            Compared::Window | Compared::Message | Compared::Wparam | Compared::Lparam |
                Compared::Received,
            window, WM_COMMAND, wparam, 0, received};
}

Interaction CommandSent(Role window, WPARAM wparam)
{
    // Only the host's own playback window is one whose receipt the host sees.
    Interaction entry = CommandSent(window, wparam, Receipt::SameThread);
    if (window != Role::Playback) {
        // Clearing the flag is what counts: Matches then accepts any receipt, and Describe says no
        // more than 送信.
        entry.compared &= ~Compared::Received;
        entry.received = Receipt::NotSeen;
    }
    return entry;
}

Interaction Hidden(Role window)
{
    Interaction entry{Did::Show, Compared::Window | Compared::Shown, window};
    entry.show = SW_HIDE;
    return entry;
}

// Narrows an entry to one particular window, for roles that more than one window can have. The
// entry is taken by value, so the caller's own stays as it was.
Interaction WithHandle(Interaction entry, HWND handle)
{
    entry.compared |= Compared::Handle;
    entry.handle = handle;
    return entry;
}

// The two sides are not interchangeable: the flags of `got` are ignored. The kind of entry is
// compared in any case, so an expected entry without flags matches whatever entry has the same
// `did`.
bool Matches(const Interaction &got, const Interaction &expected)
{
    const Compared c = expected.compared;
    return got.did == expected.did &&
           (!Has(c, Compared::Window) || got.window == expected.window) &&
           (!Has(c, Compared::Handle) || got.handle == expected.handle) &&
           (!Has(c, Compared::Message) || got.message == expected.message) &&
           (!Has(c, Compared::Wparam) || got.wparam == expected.wparam) &&
           (!Has(c, Compared::Lparam) || got.lparam == expected.lparam) &&
           (!Has(c, Compared::Received) || got.received == expected.received) &&
           (!Has(c, Compared::Text) ||
            (got.text == expected.text && got.title == expected.title)) &&
           (!Has(c, Compared::Command) || (got.id == expected.id && got.key == expected.key &&
                                           got.modifiers == expected.modifiers)) &&
           (!Has(c, Compared::Record) || got.own_record == expected.own_record) &&
           (!Has(c, Compared::Shown) || got.show == expected.show);
}

// Counts from 1, as the entry numbers in Mismatch do, so that its message can be looked up in
// these lists.
static std::string Numbered(const std::vector<Interaction> &entries)
{
    if (entries.empty())
        return "\n    (nothing)";
    std::string lines;
    for (size_t i = 0; i < entries.size(); ++i)
        lines += "\n    " + std::to_string(i + 1) + ". " + Describe(entries[i]);
    return lines;
}

// Returns an empty string when the log fits. One pass with no going back: an optional entry takes
// the log entry if it matches and is skipped otherwise. With A, optional B, C expected and A, C
// logged, C fails against B, B is skipped, and C then matches C.
std::string Mismatch(const std::vector<Interaction> &got, const Sequence &expected)
{
    size_t g = 0, e = 0;
    std::string first;
    while (first.empty() && (g < got.size() || e < expected.size())) {
        if (g < got.size() && e < expected.size() && Matches(got[g], expected[e])) {
            ++g, ++e;
        } else if (e < expected.size() && Has(expected[e].compared, Compared::Optional)) {
            ++e;
        } else if (e == expected.size()) {
            first = "entry " + std::to_string(g + 1) + " of the log is one more than expected: " +
                    Describe(got[g]);
        } else if (g == got.size()) {
            first = "the log ends at entry " + std::to_string(g + 1) + ", where it should have: " +
                    Describe(expected[e]);
        } else {
            first = "entry " + std::to_string(g + 1) + " of the log differs from entry " +
                    std::to_string(e + 1) + " of the table:\n    expected " +
                    Describe(expected[e]) + "\n    got      " + Describe(got[g]);
        }
    }
    // Still empty means that both sides were used up without a difference.
    if (first.empty())
        return "";
    return first + "\n  expected:" + Numbered(expected) + "\n  got:" + Numbered(got);
}

// Only the closed playback window and an unnamed window show their handle; the other roles are
// told by name alone.
static std::string WindowName(const Interaction &entry)
{
    if (!Has(entry.compared, Compared::Window))
        return "*";
    // Where the role names more than one window, the handle tells them apart, if compared.
    char handle[24] = "";
    if (Has(entry.compared, Compared::Handle) && entry.handle != nullptr)
        snprintf(handle, sizeof handle, " %p", static_cast<void *>(entry.handle));
    switch (entry.window) {
    case Role::None: return "なし";
    case Role::Filter: return "フィルタウィンドウ";
    case Role::Playback: return "再生ウィンドウ";
    case Role::Other: return "他のウィンドウ";
    case Role::Peer: return "別プロセスの再生ウィンドウ";
    case Role::Closed: return std::string("閉じた再生ウィンドウ") + handle;
    case Role::Unnamed: break;
    }
    return std::string("ウィンドウ") + handle;
}

// Keys other than Space appear by number: key 65 with Shift gives "Shift+VK 65".
static std::string KeyName(int key, int modifiers)
{
    std::string name = modifiers & editor::MODIFIER_SHIFT ? "Shift+" : "";
    if (key == VK_SPACE)
        return name + "Space";
    return name + "VK " + std::to_string(key);
}

static std::string MessageText(const Interaction &entry)
{
    std::string text;
    if (!Has(entry.compared, Compared::Message))
        text = "*";
    else if (entry.message == WM_COMMAND)
        text = "WM_COMMAND";
    else {
        char number[16];
        // Message 1134, for example, appears as 0x046e.
        snprintf(number, sizeof number, "0x%04x", entry.message);
        text = number;
    }
    const bool wparam = Has(entry.compared, Compared::Wparam);
    text += " wparam " + (wparam ? std::to_string(entry.wparam) : "*");
    text += " lparam " +
            (Has(entry.compared, Compared::Lparam) ? std::to_string(entry.lparam) : "*");
    // The numbers 105 and 101 mean play/pause and stop only as the wparam of a WM_COMMAND, so the
    // gloss needs both fields to be compared.
    if (Has(entry.compared, Compared::Message) && wparam && entry.message == WM_COMMAND) {
        if (entry.wparam == editor::PLAYBACK_PLAY_PAUSE)
            text += "（再生/一時停止）";
        else if (entry.wparam == editor::PLAYBACK_STOP)
            text += "（停止）";
    }
    return text;
}

// Menu texts, class and title are held in code page 932 and converted here, because the rest of
// the line is UTF-8. The fields that matter depend on `did`: `text` is also the name of an
// unexpected import, and `id` the slot of an unexpected host function.
std::string Describe(const Interaction &entry)
{
    const std::string window = WindowName(entry);
    std::string line;
    switch (entry.did) {
    case Did::Lookup:
        line = "再生ウィンドウを検索: クラス「" + Utf8FromCodePage932(entry.text) + "」タイトル「" +
               Utf8FromCodePage932(entry.title) + "」→ " + window;
        break;
    case Did::Register:
        line = "メニュー登録: 「" + Utf8FromCodePage932(entry.text) + "」 id " +
               std::to_string(entry.id) + " キー " + KeyName(entry.key, entry.modifiers) +
               " ウィンドウ " + window + (entry.own_record ? "" : "（渡したのと違うレコード）");
        break;
    case Did::Sent: {
        const char *how = "送信";
        if (Has(entry.compared, Compared::Received) && entry.received == Receipt::OtherThread)
            how = "送信、別スレッドから";
        else if (Has(entry.compared, Compared::Received) && entry.received == Receipt::NotSeen &&
                 entry.window == Role::Playback)
            how = "送信、未着";
        line = window + " ← " + MessageText(entry) + "（" + how + "）";
        break;
    }
    case Did::Posted:
        line = window + " ← " + MessageText(entry) + "（ポスト）";
        break;
    case Did::Arrived:
        line = window + " ← " + MessageText(entry) + "（SendMessageA 以外で到着）";
        break;
    case Did::Queued:
        line = window + " ← " + MessageText(entry) + "（キューに残った）";
        break;
    case Did::Show:
        line = window + " を" + (entry.show == SW_HIDE ? "非表示にしました" : "表示状態を変更しました");
        break;
    case Did::OtherImport:
        line = "想定外の呼び出し: " + entry.text;
        break;
    case Did::HostFunction:
        line = "想定外のホスト関数: スロット " + std::to_string(entry.id);
        break;
    }
    return Has(entry.compared, Compared::Optional) ? line + "（なくてもよい）" : line;
}

// Produces lines such as "sent 105 0 same-thread" and "posted 100 0". A posted message has no
// sender field, and ParseArrivals rejects one that does.
std::string ArrivalLine(Did did, WPARAM wparam, LPARAM lparam, Receipt received)
{
    std::string line = (did == Did::Sent ? "sent " : "posted ") + std::to_string(wparam) + " " +
                       std::to_string(lparam);
    if (did == Did::Sent)
        line += received == Receipt::SameThread ? " same-thread" : " other-thread";
    return line;
}

// Appends to `arrivals` without clearing it. At the first line that does not fit, `error` receives
// that line and the result is false; the entries read before it stay in the vector.
bool ParseArrivals(const std::string &lines, std::vector<Interaction> &arrivals,
                   std::string &error)
{
    for (const std::string &line : Lines(lines)) {
        if (line.empty())
            continue;

        unsigned long wparam = 0;
        long lparam = 0;
        char how[16] = "", sender[16] = "", rest[2] = "";
        // The widths keep each word within its buffer. `rest` exists to catch surplus text: a
        // fifth word raises the count to 5, which none of the branches below accepts. A complete
        // sent line gives 4 and a posted one 3.
        const int fields = sscanf(line.c_str(), "%15s %lu %ld %15s %1s", how, &wparam, &lparam,
                                  sender, rest);
        // Starts out as a posted entry. The sent branches overwrite `did` and `received`, while a
        // posted line keeps the struct's initial receipt.
        Interaction entry{Did::Posted,
                          Compared::Window | Compared::Message | Compared::Wparam |
                              Compared::Lparam | Compared::Received,
                          Role::Playback, WM_COMMAND, wparam, lparam};
        if (strcmp(how, "sent") == 0 && fields == 4 && strcmp(sender, "same-thread") == 0) {
            entry.did = Did::Sent;
            entry.received = Receipt::SameThread;
        } else if (strcmp(how, "sent") == 0 && fields == 4 && strcmp(sender, "other-thread") == 0) {
            entry.did = Did::Sent;
            entry.received = Receipt::OtherThread;
        } else if (strcmp(how, "posted") != 0 || fields != 3) {
            error = line;
            return false;
        }
        arrivals.push_back(entry);
    }
    return true;
}
