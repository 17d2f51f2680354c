# A shared library loaded when it is first called, not when the program starts: a program or library
# that names a library among its own loads it, with everything it links, and relocates and initialises
# them all before main, whether the run calls it or not.
#
# zv_lazy_library_stubs(<name> <output .cpp> <shared library> <owner>) writes one entry point for each
# function that the library exports, of the same name and hidden in the target that compiles the
# output: its first call loads the library (dlopen, global, as a linked library would be) and looks up
# all its functions, and every call then jumps to the library's own function, its arguments untouched.
# <name> keeps the symbols of two such libraries apart; <owner> names the part of the program in the
# message of a library that cannot be loaded or lacks a function (the process stops: a program built
# against it cannot go on without it). Only functions: a library whose users read its variables
# cannot be loaded this way. x86-64 only.
function(zv_lazy_library_stubs name output library owner)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    message(FATAL_ERROR "the entry points of ${library} loaded on first use are written for x86-64")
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

  set(prefix "zv_${name}_lazy")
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
                          "${function}:\n    jmp *${prefix}_slots+${index}*8(%rip)\n")
    string(APPEND lazy "${prefix}_entry_${index}:\n    movl $${index}, %r11d\n    jmp ${prefix}_common\n")
    string(APPEND slots "    .quad ${prefix}_entry_${index}\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(text "// Written by cmake/ZvLazyLibrary.cmake from ${library}: do not edit.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

extern \"C\" {
extern void* ${prefix}_slots[];
__attribute__((visibility(\"hidden\"))) void* ${prefix}_resolve(unsigned index);
}

namespace {

const char* const kLibrary = \"${soname}\";
const char* const kNames[] = {
${names}};
constexpr std::size_t kCount = ${index};
// Which functions the library had; filled once, before any slot points into it.
bool found[kCount];

[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, \"${owner}: %s %s: %s\\n\", what, kLibrary, detail ? detail : \"\");
    std::abort();
}

void load() {
    // Global, as a library the program named would be: modules that the library loads and that link
    // it themselves find this copy.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_GLOBAL);
    if (!library) fail(\"cannot load\", dlerror());
    for (std::size_t i = 0; i < kCount; ++i) {
        void* function = dlsym(library, kNames[i]);
        if (!function) continue;
        found[i] = true;
        // A plain aligned store: a thread that reads the old value takes the lazy path, which waits
        // below until the loading is done.
        __atomic_store_n(&${prefix}_slots[i], function, __ATOMIC_RELEASE);
    }
}

}  // namespace

extern \"C\" void* ${prefix}_resolve(unsigned index) {
    static std::once_flag loaded;
    std::call_once(loaded, load);
    if (index >= kCount) fail(\"no such entry in\", nullptr);
    // A library other than the one the program was built with may lack a function.
    if (!found[index]) fail(\"a function is missing from\", kNames[index]);
    return ${prefix}_slots[index];
}

// Each slot holds the address a call jumps to: first its lazy entry, then the library's function. The
// common loader keeps the argument registers (integer and vector, %al for variadic calls) while it
// asks ${prefix}_resolve() for the address, then jumps there as the caller's own call would have.
asm(R\"(
    .text
${entries}
${lazy}
    .p2align 4
    .type ${prefix}_common, @function
${prefix}_common:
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
    call ${prefix}_resolve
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
    .globl ${prefix}_slots
    .hidden ${prefix}_slots
${prefix}_slots:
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
