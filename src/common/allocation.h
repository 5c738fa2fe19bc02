#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Engine arrays are zero-filled blocks of the requested element count,
// aligned to a 64-byte cache line so that no vector load or store splits one
// wherever the heap puts the block. Each comes from one calloc (the one
// allocation seam), whose own address is kept just before the array; a
// failed allocation yields null and set-up gives up.
constexpr std::size_t kArrayAlignment = 64;

template <class T>
T* AllocArray(std::size_t count) {
    static_assert(alignof(T) <= kArrayAlignment, "element alignment");
    if (count > (SIZE_MAX - 2 * kArrayAlignment) / sizeof(T)) return nullptr;
    // calloc aligns to at least a pointer, so the aligned array starts at
    // least one pointer past the block's start.
    char* block = static_cast<char*>(std::calloc(count * sizeof(T) + kArrayAlignment, 1));
    if (block == nullptr) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + kArrayAlignment;
    const std::uintptr_t offset =
        (start & ~(kArrayAlignment - 1)) - reinterpret_cast<std::uintptr_t>(block);
    char* array = block + offset;
    reinterpret_cast<void**>(array)[-1] = block;
    return reinterpret_cast<T*>(array);
}

template <class T>
void FreeArray(T*& array) {
    if (array != nullptr) std::free(reinterpret_cast<void**>(array)[-1]);
    array = nullptr;
}
