#pragma once

// The instruction sets the reader and the writer have forms for, and the one place that decides
// which of them this processor runs.

#include <string_view>

#if defined(__x86_64__) && defined(__SSE2__) && !defined(ARRTOOLS_PORTABLE)
#define ARRTOOLS_HAVE_X86_FORMS 1
#endif
#if defined(__aarch64__) && !defined(__ARM_BIG_ENDIAN) && !defined(ARRTOOLS_PORTABLE)
#define ARRTOOLS_HAVE_NEON_FORMS 1
#endif

namespace arrtools {

// In order of preference: a later one, where the processor has it, is faster.
enum class InstructionSet {
    swar,    // 64-bit integer registers: any machine
    sse2,    // x86-64's baseline vectors
    avx2,    // 32-byte vectors, with BMI1 and BMI2
    avx512,  // 64-byte vectors with byte masks and permutes: AVX-512 F, BW, VL, VBMI, VBMI2
    neon,    // arm64's 16-byte vectors (Advanced SIMD): every little-endian arm64
};

// Whether this build has the form and this processor can run it.
[[nodiscard]] bool supports(InstructionSet set) noexcept;

// The last of the instruction sets that supports() accepts, decided once, at the first call.
[[nodiscard]] InstructionSet best_instruction_set() noexcept;

[[nodiscard]] std::string_view name(InstructionSet set) noexcept;

}  // namespace arrtools
