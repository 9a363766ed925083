// The two menu commands and their registration with the editor.
#include "../host/messages.h"
#include "pokoran.h"

const MenuCommand MenuCommands[2] = {
    {ID_PLAY_PAUSE, "\x8d\xc4\x90\xb6\x2f\x88\xea\x8e\x9e\x92\xe2\x8e\x7e", // 再生/一時停止
     VK_SPACE, 0, PLAYBACK_CMD_PLAY_PAUSE},
    {ID_STOP, "\x92\xe2\x8e\x7e", // 停止
     VK_SPACE, HOST_KEY_SHIFT, PLAYBACK_CMD_STOP},
};

extern "C" int __cdecl FilterInit(FilterRecord *record)
{
    FindPlaybackWindow(record); // a window not found yet is looked for again by the next command

    for (const MenuCommand &command : MenuCommands) {
        // Read afresh for each command: registering one may change the record.
        const HostFunctions *host = record->host_functions;
        if (host == nullptr || host->register_menu_item == nullptr)
            continue;
        host->register_menu_item(record, command.text, record->window, command.id, command.key,
                                 command.modifiers);
    }
    return 1;
}
