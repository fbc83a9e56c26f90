/*
 * Counts heap calls made by one thread between arm() and disarm(): every allocation and release is
 * routed through note(), which adds one to a shared counter only while the probe is armed and only
 * when the caller is the thread that armed it. The routing is chosen at build time. Under a
 * sanitizer, hooks are installed into its runtime. On Windows, the given module's import slots for
 * heap functions are rewritten to counting wrappers that call the saved originals. With glibc, the
 * program defines the malloc family and operator new and delete itself and forwards to glibc's
 * internal entry points. On any other platform install() fails. The count accumulates over
 * successive armed spans until reset().
 */
#include "tests/support/heap_probe.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vexobit::test::heap {

namespace {
// Plain globals, no thread_local: on some platforms thread-local storage is
// itself allocated on first use. Only the thread that armed the probe is
// watched; other threads (a starting thread's runtime set-up, say) may use
// the heap meanwhile.
std::atomic<bool> armed{false};
// Holds the arming thread's id as a plain integer, so an allocator hook can compare it without
// locking or allocating.
std::atomic<std::uintptr_t> armedThread{0};
// Neither arm() nor disarm() clears this, so count() after several armed spans gives their sum.
std::atomic<long> calls{0};

// Defined per platform further down; note() needs it before any platform header is included.
std::uintptr_t currentThread();

// Runs inside allocator replacements, so it must not allocate itself: it touches only atomics and
// currentThread(). Relaxed loads suffice for the armed thread, which always sees its own stores
// from arm().
inline void note() {
    if (armed.load(std::memory_order_relaxed) && armedThread.load(std::memory_order_relaxed) == currentThread()) {
        calls.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

// The thread is stored before the flag, so on the arming thread no call is matched against an
// older thread id.
void arm() {
    armedThread.store(currentThread());
    armed.store(true);
}
// The count is kept, so it can still be read after a Watch scope ends.
void disarm() { armed.store(false); }
long count() { return calls.load(); }
void reset() { calls.store(0); }

}  // namespace vexobit::test::heap

#if defined(_WIN32)
#include <windows.h>
namespace vexobit::test::heap {
namespace {
// GetCurrentThreadId gives a DWORD, widened here only so it can be compared with the value stored
// by arm().
std::uintptr_t currentThread() { return GetCurrentThreadId(); }
}  // namespace
}  // namespace vexobit::test::heap
#else
#include <pthread.h>
namespace vexobit::test::heap {
namespace {
// The value serves only for an equality test against the id stored by arm().
std::uintptr_t currentThread() { return static_cast<std::uintptr_t>(pthread_self()); }
}  // namespace
}  // namespace vexobit::test::heap
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, std::size_t),
                                                         void (*onRelease)(const volatile void*));

namespace vexobit::test::heap {
namespace {
// Releases count as well as allocations, so one new and delete pair adds 2.
void onAllocate(const volatile void* /*block*/, std::size_t /*size*/) { note(); }
void onRelease(const volatile void* /*block*/) { note(); }
}  // namespace

// The module is not needed: the sanitizer's hooks see every allocation in the process. The runtime
// answers 0 when it will not take the hooks.
bool install(void* /*module*/, const char** why) {
    if (__sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease) == 0) {
        *why = "the sanitizer refused the allocator hooks";
        return false;
    }
    return true;
}

const char* mechanism() { return "sanitizer allocator hooks"; }
}  // namespace vexobit::test::heap

#elif defined(_WIN32)

#include <windows.h>

#include <cstring>

namespace vexobit::test::heap {
namespace {

using MallocFn = void*(__cdecl*)(std::size_t);
using CallocFn = void*(__cdecl*)(std::size_t, std::size_t);
using ReallocFn = void*(__cdecl*)(void*, std::size_t);
using FreeFn = void(__cdecl*)(void*);
using AlignedMallocFn = void*(__cdecl*)(std::size_t, std::size_t);
using AlignedReallocFn = void*(__cdecl*)(void*, std::size_t, std::size_t);
using HeapAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
using HeapFreeFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);
using VirtualAllocFn = LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD);
using LocalAllocFn = HLOCAL(WINAPI*)(UINT, SIZE_T);

// The originals, taken from the module's import table before redirecting it.
MallocFn realMalloc;
// Each starts null and is filled once by keep() while install() walks the import table.
CallocFn realCalloc;
ReallocFn realRealloc;
FreeFn realFree;
AlignedMallocFn realAlignedMalloc;
AlignedReallocFn realAlignedRealloc;
FreeFn realAlignedFree;
HeapAllocFn realHeapAlloc;
HeapReAllocFn realHeapReAlloc;
HeapFreeFn realHeapFree;
VirtualAllocFn realVirtualAlloc;
LocalAllocFn realLocalAlloc;
LocalAllocFn realGlobalAlloc;

// Each wrapper records the call and forwards to the original address taken from the import slot,
// so apart from the count the module's heap behaves as before.
void* __cdecl countedMalloc(std::size_t size) { note(); return realMalloc(size); }
void* __cdecl countedCalloc(std::size_t count, std::size_t size) { note(); return realCalloc(count, size); }
void* __cdecl countedRealloc(void* block, std::size_t size) { note(); return realRealloc(block, size); }
void __cdecl countedFree(void* block) { note(); realFree(block); }
void* __cdecl countedAlignedMalloc(std::size_t size, std::size_t alignment) {
    note();
    return realAlignedMalloc(size, alignment);
}
void* __cdecl countedAlignedRealloc(void* block, std::size_t size, std::size_t alignment) {
    note();
    return realAlignedRealloc(block, size, alignment);
}
void __cdecl countedAlignedFree(void* block) { note(); realAlignedFree(block); }
// System heap calls made directly by the module are counted as well as the C runtime's.
LPVOID WINAPI countedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    note();
    return realHeapAlloc(heap, flags, size);
}
LPVOID WINAPI countedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
    note();
    return realHeapReAlloc(heap, flags, block, size);
}
BOOL WINAPI countedHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    note();
    return realHeapFree(heap, flags, block);
}
LPVOID WINAPI countedVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    note();
    return realVirtualAlloc(address, size, type, protect);
}
HLOCAL WINAPI countedLocalAlloc(UINT flags, SIZE_T size) { note(); return realLocalAlloc(flags, size); }
HLOCAL WINAPI countedGlobalAlloc(UINT flags, SIZE_T size) { note(); return realGlobalAlloc(flags, size); }

// An import slot holds a code address; these move it in and out of the
// typed function pointers.
template <typename Fn>
std::uintptr_t addressOf(Fn function) {
    // Function-to-integer casts of this kind are accepted on Windows compilers, where a code
    // address fits in uintptr_t.
    return reinterpret_cast<std::uintptr_t>(function);
}
template <typename Fn>
void keep(Fn& original, std::uintptr_t address) {
    // Only the first address seen is kept. A second install(), or the same name imported from a
    // second library, finds the slot already holding the wrapper; keeping that would make the
    // wrapper call itself.
    if (!original) original = reinterpret_cast<Fn>(address);
}

// Pairs an imported function's name with the address written into its slot, and with a function
// that saves the slot's old value into the matching typed original.
struct Redirect {
    const char* name;
    std::uintptr_t replacement;
    void (*keepOriginal)(std::uintptr_t);
};

// The lambdas capture nothing and so convert to plain function pointers for keepOriginal.
const Redirect redirects[] = {
    {"malloc", addressOf(countedMalloc), [](std::uintptr_t a) { keep(realMalloc, a); }},
    {"calloc", addressOf(countedCalloc), [](std::uintptr_t a) { keep(realCalloc, a); }},
    {"realloc", addressOf(countedRealloc), [](std::uintptr_t a) { keep(realRealloc, a); }},
    {"free", addressOf(countedFree), [](std::uintptr_t a) { keep(realFree, a); }},
    {"_aligned_malloc", addressOf(countedAlignedMalloc), [](std::uintptr_t a) { keep(realAlignedMalloc, a); }},
    {"_aligned_realloc", addressOf(countedAlignedRealloc), [](std::uintptr_t a) { keep(realAlignedRealloc, a); }},
    {"_aligned_free", addressOf(countedAlignedFree), [](std::uintptr_t a) { keep(realAlignedFree, a); }},
    {"HeapAlloc", addressOf(countedHeapAlloc), [](std::uintptr_t a) { keep(realHeapAlloc, a); }},
    {"HeapReAlloc", addressOf(countedHeapReAlloc), [](std::uintptr_t a) { keep(realHeapReAlloc, a); }},
    {"HeapFree", addressOf(countedHeapFree), [](std::uintptr_t a) { keep(realHeapFree, a); }},
    {"VirtualAlloc", addressOf(countedVirtualAlloc), [](std::uintptr_t a) { keep(realVirtualAlloc, a); }},
    {"LocalAlloc", addressOf(countedLocalAlloc), [](std::uintptr_t a) { keep(realLocalAlloc, a); }},
    {"GlobalAlloc", addressOf(countedGlobalAlloc), [](std::uintptr_t a) { keep(realGlobalAlloc, a); }},
};

// Import address tables are usually read-only once loaded, so the slot is opened for writing and
// then set back to its previous protection.
template <typename Slot>
bool writeSlot(Slot* slot, std::uintptr_t value) {
    DWORD previous = 0;
    // Only the bytes of this one slot are opened, not the whole table.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) return false;
    *slot = static_cast<Slot>(value);
    VirtualProtect(slot, sizeof *slot, previous, &previous);
    return true;
}

}  // namespace

// The module handle is the image's load address, so every relative address in its headers is added
// to base.
bool install(void* module, const char** why) {
    if (!module) {
        *why = "no module to watch: only its heap imports are redirected";
        return false;
    }
    auto* base = static_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A zero address means the image has no import directory at all.
    if (imports.VirtualAddress == 0) {
        *why = "the module has no import table";
        return false;
    }
    // Counts slots rewritten across all libraries; zero ends in failure, as there would be nothing
    // to watch.
    int redirected = 0;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (library->OriginalFirstThunk == 0) continue;  // no names to match against
        // The name table and the address table run in parallel: name entry i describes slot i.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Imports by ordinal carry no name, so they are never redirected even when they are
            // heap functions.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* imported = reinterpret_cast<const char*>(byName->Name);
            // Matching is by name alone, whatever library the import comes from, so every matching
            // slot is redirected.
            for (const Redirect& redirect : redirects) {
                if (std::strcmp(imported, redirect.name) != 0) continue;
                // The original is saved before the slot is overwritten, so the wrapper always has
                // a target.
                redirect.keepOriginal(slots->u1.Function);
                if (!writeSlot(&slots->u1.Function, redirect.replacement)) {
                    *why = "VirtualProtect refused to open the import table";
                    // Slots rewritten before this one stay redirected.
                    return false;
                }
                ++redirected;
            }
        }
    }
    if (redirected == 0) {
        *why = "the module imports none of the heap functions";
        return false;
    }
    return true;
}

const char* mechanism() { return "redirected heap imports of the module"; }
}  // namespace vexobit::test::heap

#elif defined(__GLIBC__)

#include <algorithm>
#include <cerrno>
#include <new>

// glibc's allocator under its internal names.
extern "C" {
// glibc exports its allocator under these names as well, so forwarding to them cannot land back in
// the definitions below.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

// Defined in the program, these take precedence over glibc's for every
// shared object in the process.
extern "C" {
// The dynamic linker binds the process's malloc calls to the first definition it finds, and the
// program's own comes before libc's.
void* malloc(std::size_t size) {
    vexobit::test::heap::note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    vexobit::test::heap::note();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    vexobit::test::heap::note();
    return __libc_realloc(block, size);
}
void free(void* block) {
    vexobit::test::heap::note();
    __libc_free(block);
}
void* memalign(std::size_t alignment, std::size_t size) {
    vexobit::test::heap::note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    vexobit::test::heap::note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    vexobit::test::heap::note();
    // The alignment must be a power of two and at least a pointer's size: with 8-byte pointers, 4
    // gives EINVAL and 16 passes.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* allocated = __libc_memalign(alignment, size);
    // A null result for size 0 counts as success, and null is stored.
    if (!allocated && size != 0) return ENOMEM;
    *block = allocated;
    return 0;
}
}

// operator new and delete too: a memory checker such as valgrind replaces
// libstdc++'s own, which would then never reach malloc above.
namespace {
// A zero size is raised to 1, so new always answers a distinct non-null block.
void* allocateOrThrow(std::size_t size) {
    // Calls the malloc defined above, so each new is counted exactly once.
    if (void* block = malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    void* block = nullptr;
    // The alignment is raised to at least a pointer's size so posix_memalign accepts it:
    // std::align_val_t(4) becomes 8 with 8-byte pointers.
    if (posix_memalign(&block, std::max(sizeof(void*), static_cast<std::size_t>(alignment)), size == 0 ? 1 : size) == 0)
        return block;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
// The nothrow forms answer null instead of throwing when malloc fails.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
// Every delete form goes through free and is counted once; size and alignment arguments are
// ignored, as glibc's free also takes memalign blocks.
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, std::size_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete(void* block, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { free(block); }

namespace vexobit::test::heap {
// Nothing to set up: the definitions above are in effect from program start, so `module` is
// ignored and `why` is left untouched.
bool install(void* /*module*/, const char** /*why*/) { return true; }
const char* mechanism() { return "interposed malloc family and operator new"; }
}  // namespace vexobit::test::heap

#else

namespace vexobit::test::heap {
// With no mechanism, count() stays at 0 whatever runs.
bool install(void* /*module*/, const char** why) {
    *why = "no way to watch the heap on this platform";
    return false;
}
const char* mechanism() { return "none"; }
}  // namespace vexobit::test::heap

#endif
