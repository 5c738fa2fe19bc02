#pragma once

#include <cstddef>
#include <cstdlib>

// Engine arrays are plain zero-filled blocks of exactly the requested element
// count; a failed allocation yields null and set-up gives up.
template <class T>
T* AllocArray(std::size_t count) {
    return static_cast<T*>(std::calloc(count, sizeof(T)));
}

template <class T>
void FreeArray(T*& array) {
    std::free(array);
    array = nullptr;
}
