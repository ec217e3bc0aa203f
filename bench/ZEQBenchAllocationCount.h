#pragma once

// Counts the heap allocations of a whole process (every thread, C and C++, the libraries' own
// included) while counting is on. The program that includes this header replaces malloc and its
// relatives with ones that count and then hand over to the C library's own allocator, so the
// allocator and its settings stay those of the game. Include it in one source of a program only.
//
// A count is a number no machine changes, unlike a time; it is taken in a run of its own, as the
// counting costs a little on every allocation.

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace ZEQBench {

namespace AllocationCountDetail {
inline std::atomic<bool> counting{false};
inline std::atomic<std::uint64_t> count{0};
// A thread that looks on (the bench's own polling) sets this so that its allocations stay out.
inline thread_local bool threadLooksOn = false;

inline void note()
{
    if (counting.load(std::memory_order_relaxed) && !threadLooksOn)
        count.fetch_add(1, std::memory_order_relaxed);
}
} // namespace AllocationCountDetail

// Counts the allocations made from construction to allocations(), on every thread.
class AllocationCount {
public:
    AllocationCount()
    {
        AllocationCountDetail::count.store(0);
        AllocationCountDetail::counting.store(true);
    }
    ~AllocationCount() { AllocationCountDetail::counting.store(false); }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::uint64_t allocations() const { return AllocationCountDetail::count.load(); }
};

// Keeps the allocations of the calling thread out of the count while it lives.
class NotCounted {
public:
    NotCounted() { AllocationCountDetail::threadLooksOn = true; }
    ~NotCounted() { AllocationCountDetail::threadLooksOn = false; }
    NotCounted(const NotCounted&) = delete;
    NotCounted& operator=(const NotCounted&) = delete;
};

} // namespace ZEQBench

extern "C" {

void* malloc(std::size_t size) noexcept
{
    ZEQBench::AllocationCountDetail::note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    ZEQBench::AllocationCountDetail::note();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept
{
    ZEQBench::AllocationCountDetail::note();
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    ZEQBench::AllocationCountDetail::note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    ZEQBench::AllocationCountDetail::note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    ZEQBench::AllocationCountDetail::note();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}

void free(void* pointer) noexcept
{
    __libc_free(pointer);
}
}
