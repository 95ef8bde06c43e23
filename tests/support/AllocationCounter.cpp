// The test binary's global operator new and delete: plain malloc and free, plus a count
// (and the call stack of the first few) while AllocationCounter is counting.
#include "support/AllocationCounter.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace {

// Replaces the global allocation operators so that a test can count the heap allocations of one
// thread. Each form of new passes through Allocate or AllocateAligned, which call Note before
// taking memory; Note does the filtering, counts, and stores the stack of the first few. Start
// resets the count and names the thread, Stop ends counting, and Sites turns the stored stacks
// into text. Call Sites after Stop, since it builds strings and would otherwise count its own
// allocations; the stacks last until another count overwrites them.
constexpr int kDepth = 12;
constexpr int kKeptSites = 8;

// Fixed-size, so that recording a stack needs no heap memory from inside operator new.
struct Site {
    void* frames[kDepth];
    int depth = 0;
};

std::atomic<bool> counting{false};
std::thread::id countedThread;
size_t count = 0;
Site sites[kKeptSites];
thread_local bool inside = false;  // backtrace may allocate on first use
std::atomic<bool> ignoreDriver{false};

bool InDriverLibrary(const void* address) {
    Dl_info info;
    // An address that belongs to no known library counts as not the driver's.
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    const char* name = info.dli_fname;
    // Matched anywhere in the library's path. The dot in "libGL." makes it fit libGL.so but not
    // libGLX, which has its own entry.
    for (const char* lib : {"libLLVM", "libgallium", "_dri.so", "libEGL", "libGLX", "libGL.", "libglapi",
                            "libepoxy", "libgbm", "libdrm"})
        if (std::strstr(name, lib)) return true;
    return false;
}

bool FromGlDriver() {
    void* frames[48];
    const int depth = backtrace(frames, 48);
    // One driver frame anywhere in the stack is enough, so memory taken by a helper library on the
    // driver's behalf is left out too.
    for (int i = 0; i < depth; ++i)
        if (InDriverLibrary(frames[i])) return true;
    return false;
}

void Note() {
    // The cheap tests come first because this runs for every allocation in the binary, and walking
    // the stack is slow.
    if (!counting.load(std::memory_order_relaxed) || inside || std::this_thread::get_id() != countedThread)
        return;
    // Stops an allocation made by backtrace from entering here again and recursing.
    inside = true;
    if (ignoreDriver.load(std::memory_order_relaxed) && FromGlDriver()) {
        inside = false;
        return;
    }
    // Only the first 8 stacks are kept, while the count below goes on rising.
    if (count < kKeptSites) sites[count].depth = backtrace(sites[count].frames, kDepth);
    ++count;
    inside = false;
}

void* Allocate(std::size_t size) {
    Note();
    // malloc(0) may return null, which would look like a failure, so at least one byte is
    // requested.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    Note();
    const std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 give 35 / 16
    // * 16 = 32. Size 0 rounds to 0 and is replaced by one full alignment below.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
    throw std::bad_alloc();
}

// "binary(_ZN3Foo3BarEv+0x1c) [0x...]" with the function name demangled.
std::string Readable(const char* symbol) {
    std::string s = symbol;
    const size_t open = s.find('('), plus = s.find('+', open);
    // A frame without a function name, such as "binary(+0x1c)", has nothing to demangle and is
    // returned as it is.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
    const std::string mangled = s.substr(open + 1, plus - open - 1);
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status == 0 && name) s = name + std::string("  ") + s.substr(plus);
    // The demangler allocates its result with malloc, so free is the matching release; null is
    // fine here.
    std::free(name);
    return s;
}

}  // namespace

void AllocationCounter::Start() {
    countedThread = std::this_thread::get_id();
    count = 0;
    counting.store(true);
}

size_t AllocationCounter::Stop() {
    counting.store(false);
    return count;
}

void AllocationCounter::IgnoreGlDriver(bool on) {
    ignoreDriver.store(on);
}

std::string AllocationCounter::Sites() {
    std::string out;
    const size_t kept = count < kKeptSites ? count : kKeptSites;
    for (size_t i = 0; i < kept; ++i) {
        out += "allocation " + std::to_string(i + 1) + ":\n";
        char** symbols = backtrace_symbols(sites[i].frames, sites[i].depth);
        // Leave out the counter's own frames, up to operator new.
        int first = 0;
        // Runs to the end without stopping, so the last match decides. If no frame can be named,
        // first stays 0 and the whole stack is printed.
        for (int f = 0; symbols && f < sites[i].depth; ++f)
            if (Readable(symbols[f]).find("operator new") != std::string::npos) first = f + 1;
        for (int f = first; symbols && f < sites[i].depth; ++f) out += "    " + Readable(symbols[f]) + "\n";
        // The text array is one malloc block, so the strings in it are not freed separately.
        std::free(symbols);
    }
    return out;
}

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // This form must report failure as null; an exception leaving a noexcept function would end
    // the program.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return AllocateAligned(size, align);
}
// Memory from malloc and from aligned_alloc is both released by free, so all the delete forms
// share this body and ignore size and alignment. Releases do not lower the count.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
