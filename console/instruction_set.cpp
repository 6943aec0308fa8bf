#include "instruction_set.hpp"

namespace arrtools {

bool supports(InstructionSet set) noexcept {
#if defined(ARRTOOLS_HAVE_X86_FORMS)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2");
    switch (set) {
        case InstructionSet::avx2:
            return avx2;
        case InstructionSet::avx512:
            return avx2 && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
        case InstructionSet::neon:
            return false;
        default:
            return true;  // SWAR, and SSE2: part of every x86-64
    }
#elif defined(ARRTOOLS_HAVE_NEON_FORMS)
    return set == InstructionSet::swar || set == InstructionSet::neon;  // no arm64 lacks NEON
#else
    return set == InstructionSet::swar;
#endif
}

InstructionSet best_instruction_set() noexcept {
    static const InstructionSet best = [] {
        auto set = InstructionSet::swar;
        for (const InstructionSet later : {InstructionSet::sse2, InstructionSet::avx2,
                                           InstructionSet::avx512, InstructionSet::neon}) {
            if (supports(later)) {
                set = later;
            }
        }
        return set;
    }();
    return best;
}

std::string_view name(InstructionSet set) noexcept {
    switch (set) {
        case InstructionSet::swar:
            return "swar";
        case InstructionSet::sse2:
            return "sse2";
        case InstructionSet::avx2:
            return "avx2";
        case InstructionSet::avx512:
            return "avx512";
        case InstructionSet::neon:
            return "neon";
    }
    return "unknown";
}

}  // namespace arrtools
