# SPDX-License-Identifier: MIT
# Start-up of a .COM program: DOS loads it at 100h with CS = DS = ES = SS and SP near the
# top of the segment. This checks for a 386 and an x87, clears .bss, makes Ctrl-C and
# Ctrl-Break give back text mode, and calls the program's entry.
    .code16
    .section .start, "ax"
    .globl _start
_start:
    # An 8086 keeps FLAGS bits 12-15 set, a 286 in real mode keeps them clear.
    pushf
    popw %ax
    andw $0x0fff, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xf000, %ax
    cmpw $0xf000, %ax
    je no386
    orw $0xf000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    testw $0xf000, %ax
    jz no386

    # An x87 answers FNSTSW with a zero status word after FNINIT.
    fninit
    movw $0x5a5a, probe
    fnstsw probe
    cmpw $0, probe
    jne no387

    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    movw $0x2523, %ax
    movw $on_break, %dx
    int $0x21

    movzwl %sp, %esp
    andl $-4, %esp
    calll _ZN6quoren4mainEv
    movw $0x4c00, %ax
    int $0x21

no386:
no387:
    movb $0x09, %ah
    movw $needs, %dx
    int $0x21
    movw $0x4c01, %ax
    int $0x21

# DOS calls this on Ctrl-C or Ctrl-Break at a key call: text mode back, then end.
# DOS puts back its own handler when the program ends.
on_break:
    movw $0x0003, %ax
    int $0x10
    movw $0x4c01, %ax
    int $0x21

needs:
    .ascii "QUOREN needs a 386 with a 387\r\n$"
probe:
    .word 0
