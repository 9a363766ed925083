// The stand-in host as a console program: loads a filter module, sets it up as the editor does,
// plays a short session of key presses and notifications, and prints what the module did.
//
//   standin-host MODULE [STEP...]
//   STEP: space | shift+space | window-state   (default: all three, in that order)
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "standin_host.h"
#include "text.h"

using namespace editor;

// Writes by length and not as a format string, so a percent sign in a path or a module's name
// comes out as it is.
static void Print(const std::string &line)
{
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
}

// TakeLog empties the host's log, so each call prints only what has happened since the one before,
// under the heading printed last.
static void PrintEvents(StandinHost &host)
{
    for (const Interaction &entry : host.TakeLog())
        Print("  " + Describe(entry));
}

// False only for a step it doesn't know. A key that no command is registered for is reported but
// still counts as a step played.
static bool RunStep(StandinHost &host, const char *step)
{
    if (strcmp(step, "space") == 0 || strcmp(step, "shift+space") == 0) {
        const int modifiers = strcmp(step, "shift+space") == 0 ? MODIFIER_SHIFT : 0;
        const std::string key = modifiers ? "キー Shift+Space" : "キー Space";
        // The module's handler has already run when PressKey returns. What it did waits in the log
        // until PrintEvents, so the heading comes out first.
        if (const MenuItem *command = host.PressKey(VK_SPACE, modifiers))
            Print(key + " → HOST_MSG_MENU_COMMAND id " + std::to_string(command->id));
        else
            Print(key + "\n  このキーに登録されたコマンドはありません");
    } else if (strcmp(step, "window-state") == 0) {
        Print("通知 HOST_MSG_WINDOW_STATE");
        host.Message(host.FilterWindow(), MSG_WINDOW_STATE, 0, 0);
    } else {
        Print(std::string("不明な手順: ") + step);
        return false;
    }
    PrintEvents(host);
    return true;
}

// Exit code 2 means no module was named, 1 that something failed, 0 that everything went well.
int main(int argc, char **argv)
{
    _setmode(_fileno(stdout), _O_BINARY); // UTF-8 bytes, as they are
    if (argc < 2) {
        Print("使い方: standin-host MODULE [space|shift+space|window-state ...]");
        return 2;
    }

    StandinHost host;
    // Made before the module is loaded, so that a lookup during GetFilterTable or FilterInit can
    // already find it.
    host.CreatePlaybackWindow();
    const std::wstring path = WindowsPath(argv[1]);
    if (!host.Load(path)) {
        Print("読み込めません: " + Utf8FromWide(path));
        for (const std::string &failure : host.Failures())
            Print("  " + failure);
        return 1;
    }
    Print("読み込み: " + Utf8FromWide(path));
    // Returning is enough here, since the host's destructor unloads the module.
    if (host.table == nullptr) {
        Print("GetFilterTable がフィルタテーブルを返しませんでした");
        return 1;
    }
    Print("フィルタ名: " + Utf8FromCodePage932(host.TableText(TABLE_NAME)));
    Print("情報: " + Utf8FromCodePage932(host.TableText(TABLE_INFO_TEXT)));

    const int initialised = host.Init();
    Print("FilterInit → " + std::to_string(initialised));
    PrintEvents(host);

    // Only 1 counts as success; 0 also comes back when the table has no init function. The steps
    // are played either way.
    bool ok = initialised == 1;
    static const char *const default_steps[] = {"space", "shift+space", "window-state"};
    if (argc > 2) {
        // RunStep stands left of the && so that it runs even after a failure: with "bogus space"
        // the space key is still pressed, and the exit code is 1.
        for (int i = 2; i < argc; ++i)
            ok = RunStep(host, argv[i]) && ok;
    } else {
        for (const char *step : default_steps)
            ok = RunStep(host, step) && ok;
    }
    Print(std::string("フィルタウィンドウ: ") +
          (IsWindowVisible(host.FilterWindow()) ? "表示" : "非表示"));

    if (!host.Balanced()) {
        Print("モジュールの呼び出しでスタックかレジスタが保たれませんでした (cdecl 違反)");
        ok = false;
    }
    // Unloaded here to report the result. After a success the destructor's own Unload finds no
    // module and does nothing.
    if (!host.Unload()) {
        Print("モジュールを解放できませんでした");
        ok = false;
    } else {
        Print("解放しました");
    }
    // Read last, so that failures during Unload are among them.
    for (const std::string &failure : host.Failures()) {
        Print("ホストの Windows 呼び出しが失敗しました: " + failure);
        ok = false;
    }
    return ok ? 0 : 1;
}
