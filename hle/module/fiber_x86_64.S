// Context switch of the game fiber (System V x86-64). Layout of a context: see fiber.h.
#if defined(__x86_64__)
        .text

// void qr_fiber_switch(FiberContext* save /* rdi */, const FiberContext* resume /* rsi */)
        .globl  qr_fiber_switch
        .type   qr_fiber_switch, @function
        .p2align 4
qr_fiber_switch:
        .cfi_startproc
        movq    (%rsp), %rax            // resume address of the caller
        leaq    8(%rsp), %rcx           // its stack pointer once returned
        movq    %rcx, 0(%rdi)
        movq    %rbx, 8(%rdi)
        movq    %r12, 16(%rdi)
        movq    %r13, 24(%rdi)
        movq    %r14, 32(%rdi)
        movq    %r15, 40(%rdi)
        movq    %rbp, 48(%rdi)
        movq    %rax, 56(%rdi)
        stmxcsr 64(%rdi)
        fnstcw  68(%rdi)
        movw    $0x8000, 70(%rdi)       // valid bit (bit 63 of word 8)

        movq    64(%rsi), %rax
        btq     $63, %rax
        jnc     1f
        ldmxcsr 64(%rsi)
        fldcw   68(%rsi)
1:
        movq    8(%rsi), %rbx
        movq    16(%rsi), %r12
        movq    24(%rsi), %r13
        movq    32(%rsi), %r14
        movq    40(%rsi), %r15
        movq    48(%rsi), %rbp
        movq    0(%rsi), %rsp
        jmpq    *56(%rsi)
        .cfi_endproc
        .size   qr_fiber_switch, .-qr_fiber_switch

// First code of a prepared context: rbx holds the function, r12 its argument; the stack pointer is
// a multiple of 16. The function never returns; if it does, stop here.
        .globl  qr_fiber_trampoline
        .type   qr_fiber_trampoline, @function
        .p2align 4
qr_fiber_trampoline:
        .cfi_startproc
        .cfi_undefined rip
        movq    %r12, %rdi
        callq   *%rbx
        ud2
        .cfi_endproc
        .size   qr_fiber_trampoline, .-qr_fiber_trampoline
#endif
        .section .note.GNU-stack,"",@progbits
