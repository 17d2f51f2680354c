# libobs loaded when the engine is first called, not when the program starts: libobs links about 75
# libraries of its own (FFmpeg with its codecs, x264/x265, SRT, librsvg, pango, ...), and a program that
# names it among its libraries loads and relocates them all, and runs their initialisers, before main.
#
# zv_obs_lazy_stubs(<output .cpp> <libobs shared library>) writes one entry point for each function that
# libobs exports, of the same name, hidden in the program: its first call loads libobs (obslazy.cpp) and
# every call then jumps to libobs's own function, its arguments untouched. x86-64 only.
function(zv_obs_lazy_stubs output library)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    message(FATAL_ERROR "the capture layer's libobs entry points are written for x86-64")
  endif()
  find_program(ZV_OBJDUMP NAMES objdump llvm-objdump REQUIRED)
  execute_process(COMMAND "${ZV_OBJDUMP}" -p "${library}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^ \n]+)" soname "${headers}")
  set(soname "${CMAKE_MATCH_1}")
  execute_process(COMMAND "${CMAKE_NM}" -D --defined-only "${library}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed2)
  if(failed OR failed2 OR NOT soname)
    message(FATAL_ERROR "could not read the exported functions of ${library}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [TW] [A-Za-z_][A-Za-z0-9_]*" functions "${symbols}")
  list(TRANSFORM functions REPLACE "^[0-9a-f]+ [TW] " "")
  list(REMOVE_DUPLICATES functions)
  list(SORT functions)

  set(names "")
  set(entries "")
  set(lazy "")
  set(slots "")
  set(index 0)
  foreach(function IN LISTS functions)
    string(APPEND names "    \"${function}\",\n")
    # The entry point jumps through its slot; the slot first holds its lazy entry, which passes the
    # function's index to the common loader.
    string(APPEND entries "    .globl ${function}\n    .hidden ${function}\n    .type ${function}, @function\n"
                          "${function}:\n    jmp *zv_obs_lazy_slots+${index}*8(%rip)\n")
    string(APPEND lazy "zv_obs_lazy_entry_${index}:\n    movl $${index}, %r11d\n    jmp zv_obs_lazy_common\n")
    string(APPEND slots "    .quad zv_obs_lazy_entry_${index}\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(text "// Written by platform/capture/obslazy.cmake from ${library}: do not edit.
#include <cstddef>

extern \"C\" {
extern const char* const zv_obs_lazy_library = \"${soname}\";
extern const char* const zv_obs_lazy_names[] = {
${names}};
extern const std::size_t zv_obs_lazy_count = ${index};
}

// Each slot holds the address a call jumps to: first its lazy entry, then libobs's function. The
// common loader keeps the argument registers (integer and vector, %al for variadic calls) while it
// asks zv_obs_lazy_resolve() for the address, then jumps there as the caller's own call would have.
asm(R\"(
    .text
${entries}
${lazy}
    .p2align 4
    .type zv_obs_lazy_common, @function
zv_obs_lazy_common:
    pushq %rbp
    movq %rsp, %rbp
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    pushq %r11
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movl %r11d, %edi
    call zv_obs_lazy_resolve
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %r10
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    popq %rbp
    jmp *%r11

    .data
    .p2align 3
    .globl zv_obs_lazy_slots
    .hidden zv_obs_lazy_slots
zv_obs_lazy_slots:
${slots}
    .text
)\");
")
  # Written only when it changed, so a new configuration rebuilds nothing.
  set(old "")
  if(EXISTS "${output}")
    file(READ "${output}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${output}" "${text}")
  endif()
endfunction()
