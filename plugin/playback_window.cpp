// The editor's playback window: found once, then kept.
#include "pokoran.h"

static const char PlaybackWindowClass[] = "AviUtl";
static const char PlaybackWindowTitle[] =
    "\x8d\xc4\x90\xb6\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45"; // 再生ウィンドウ

// Null at load. Once a handle is found it stays, unchecked, until the module is unloaded.
static HWND PlaybackWindow;

HWND FindPlaybackWindow(const FilterRecord *record)
{
    if (record->window != nullptr && PlaybackWindow == nullptr)
        PlaybackWindow = FindWindowA(PlaybackWindowClass, PlaybackWindowTitle);
    return PlaybackWindow;
}
