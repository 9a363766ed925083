// Calling into the module the way the editor does, and checking that it kept the cdecl contract:
// arguments are removed by the caller, and EBX, ESI and EDI come back as they went in.
#pragma once

#include <stdint.h>

struct CallCheck {
    int32_t bytes_popped;     // stack bytes the callee removed itself; 0 under cdecl
    uint32_t registers_lost;  // bit 0 EBX, bit 1 ESI, bit 2 EDI: not restored by the callee
};

extern "C" uint32_t __cdecl CheckedCall(const void *function, const uint32_t *arguments,
                                        uint32_t count, CallCheck *check);
