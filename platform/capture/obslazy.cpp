// The loader behind the libobs entry points that obslazy.cmake writes: the first call of any of them
// loads libobs and looks up all its functions, so the engine's libraries are loaded when capture is
// first used, not when the program starts.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

extern "C" {
extern const char* const zv_obs_lazy_library;
extern const char* const zv_obs_lazy_names[];
extern const std::size_t zv_obs_lazy_count;
extern void* zv_obs_lazy_slots[];
void* zv_obs_lazy_resolve(unsigned index);
}

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "capture engine: %s: %s\n", what, detail ? detail : "");
    std::abort();
}

// Which functions libobs had; filled once, before any slot points into libobs.
std::vector<bool>& found() {
    static std::vector<bool> functions;
    return functions;
}

void loadLibobs() {
    // Global, as a library the program named would be: the engine's modules, which libobs loads,
    // link libobs themselves and find this copy.
    void* library = dlopen(zv_obs_lazy_library, RTLD_NOW | RTLD_GLOBAL);
    if (!library) fail("cannot load libobs", dlerror());
    found().assign(zv_obs_lazy_count, false);
    for (std::size_t i = 0; i < zv_obs_lazy_count; ++i) {
        void* function = dlsym(library, zv_obs_lazy_names[i]);
        if (!function) continue;
        found()[i] = true;
        // A plain aligned store: a thread that reads the old value takes the lazy path, which waits
        // below until the loading is done.
        __atomic_store_n(&zv_obs_lazy_slots[i], function, __ATOMIC_RELEASE);
    }
}

}  // namespace

extern "C" void* zv_obs_lazy_resolve(unsigned index) {
    static std::once_flag loaded;
    std::call_once(loaded, loadLibobs);
    if (index >= zv_obs_lazy_count) fail("no such libobs entry", nullptr);
    // A libobs other than the one the program was built with may lack a function.
    if (!found()[index]) fail("this libobs lacks a function", zv_obs_lazy_names[index]);
    return zv_obs_lazy_slots[index];
}
