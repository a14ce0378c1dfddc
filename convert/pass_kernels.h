#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "convert/byte_forms.h"

namespace recolor {

// The instruction sets the byte kernels are built for. Portable code runs everywhere; the
// others only where the processor offers them, chosen when a pass starts.
enum class InstructionSet { Portable, Avx2, Avx512 };

bool processorOffers(InstructionSet set);

// The set passes use: the widest the processor offers, unless one has been forced.
InstructionSet passInstructionSet();

// Makes later passes use `set`, so that tests and benchmarks can hold every path to the same
// tables; nullopt goes back to the processor's choice. Refuses (false) a set the processor
// lacks.
bool forcePassInstructionSet(std::optional<InstructionSet> set);

// The rows of a plain 24- or 32-bit picture. Source and target may be the same memory.
struct PlainRows {
    const std::uint8_t* source = nullptr;
    std::uint8_t* target = nullptr;
    std::size_t rowBytes = 0;
    std::size_t rows = 0;
    std::size_t pixelBytes = 0;  // the bytes of a row that hold pixels
    int bytesPerPixel = 3;       // 3 or 4; a fourth byte is kept as it is
};

// Writes every pixel byte of the rows converted by the forms; padding is not touched.
void convertPlainRows(const PlainRows& rows, const ByteForms& forms, InstructionSet set);

}  // namespace recolor
