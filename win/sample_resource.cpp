/*
 * Finds the sample photograph among the program file's raw-data resources and returns its bytes in
 * place, or an empty span when it is missing or cannot be locked.
 */
#include "win/sample_resource.h"

#include <windows.h>

#include "win/resource_ids.h"

namespace recolor::win {

std::span<const std::uint8_t> samplePhotographFile() {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(RECOLOR_SAMPLE_PHOTOGRAPH), RT_RCDATA);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const DWORD size = SizeofResource(nullptr, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return {};
    return {static_cast<const std::uint8_t*>(bytes), size};
}

}  // namespace recolor::win
