// wasm32-wasi's C++ runtime has no exceptions: what libc++ itself would throw
// (std::bad_alloc from operator new) already ends the module. These give the
// throws compiled into our own code and the inline parts of libc++ the same
// end, so that no throw is ever silently lost. The library catches nothing
// else, and the page starts a fresh module after a trap.
#include <cstddef>
#include <cstdlib>

extern "C" {

void* __cxa_allocate_exception(std::size_t) { std::abort(); }

[[noreturn]] void __cxa_throw(void*, void*, void (*)(void*)) { std::abort(); }

}
