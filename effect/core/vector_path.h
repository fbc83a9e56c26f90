// Which instruction set DeltaModulator::process() works with. It is chosen
// when the module loads, from what the processor offers (AVX-512 only where
// it has been measured fast, see delta_modulator.cpp); every path gives the
// same output bits. Tests switch between them to check each one.
#pragma once

namespace vexobit {

enum class VectorPath { kBaseline, kAvx2, kAvx512 };

VectorPath vectorPath() noexcept;
// Returns false, changing nothing, if this build or processor lacks the path.
// Not for use while process() runs.
bool selectVectorPath(VectorPath path) noexcept;

// Whether products that may touch a subnormal number are worked out without
// subnormal arithmetic: on at load unless the processor is an AMD one, which
// takes no microcode assists for them; off, the input products are worked
// out in double, which spares even that processor the slower subnormal
// results. Either way the bits are the same; tests switch it to check both.
// Not for use while process() runs.
bool subnormalGuarded() noexcept;
void guardSubnormals(bool on) noexcept;

}  // namespace vexobit
