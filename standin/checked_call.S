# uint32_t __cdecl CheckedCall(const void *function, const uint32_t *arguments, uint32_t count,
#                              CallCheck *check)
#
# Pushes `count` arguments, calls `function`, and records in `check` how many bytes the callee
# removed itself and which of EBX, ESI and EDI it failed to restore. The stack is put back from
# this frame whatever the callee did to it, so a callee that pops its own arguments is reported
# rather than fatal. EBP is relied on to come back intact: without it no frame can be found.

        .text
        .globl  _CheckedCall
_CheckedCall:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $4, %esp
        movl    %esp, (%esp)            # -16(%ebp): the stack pointer before the arguments

        movl    12(%ebp), %esi          # arguments, pushed last to first
        movl    16(%ebp), %ecx          # count
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:
        movl    $0x0B0B0B0B, %ebx       # markers the callee must hand back
        movl    $0x5E5E5E5E, %esi
        movl    $0xD1D1D1D1, %edi
        call    *8(%ebp)

        xorl    %edx, %edx              # EDX: registers the callee did not restore
        cmpl    $0x0B0B0B0B, %ebx
        je      3f
        orl     $1, %edx
3:      cmpl    $0x5E5E5E5E, %esi
        je      4f
        orl     $2, %edx
4:      cmpl    $0xD1D1D1D1, %edi
        je      5f
        orl     $4, %edx
5:
        movl    16(%ebp), %ecx          # ECX: bytes popped by the callee =
        shll    $2, %ecx                #   stack pointer now + the caller's share - before
        addl    %esp, %ecx
        subl    -16(%ebp), %ecx
        movl    20(%ebp), %ebx
        movl    %ecx, (%ebx)
        movl    %edx, 4(%ebx)

        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
