// The reader's block loop in each form, side by side: each instantiation compiled for its own
// instruction set, and the choice among them.
#include "int_reader.hpp"

namespace arrtools {

IntReader::ReadValues IntReader::read_values_for(InstructionSet set) noexcept {
    switch (set) {
#if defined(ARRTOOLS_HAVE_X86_FORMS)
        case InstructionSet::sse2:
            return &IntReader::read_values_sse2;
        case InstructionSet::avx2:
            return &IntReader::read_values_avx2;
        case InstructionSet::avx512:
            return &IntReader::read_values_avx512;
#endif
#if defined(ARRTOOLS_HAVE_NEON_FORMS)
        case InstructionSet::neon:
            return &IntReader::read_values_neon;
#endif
        default:
            return &IntReader::read_values_swar;
    }
}

ReadStatus IntReader::read_values_swar(std::int32_t* values, std::size_t count,
                                       std::size_t& stored) noexcept {
    return read_values_in<detail::SwarForm>(values, count, stored);
}

#if defined(ARRTOOLS_HAVE_X86_FORMS)
ReadStatus IntReader::read_values_sse2(std::int32_t* values, std::size_t count,
                                       std::size_t& stored) noexcept {
    return read_values_in<detail::Sse2Form>(values, count, stored);
}

[[gnu::target("avx2,bmi,bmi2")]] ReadStatus IntReader::read_values_avx2(
    std::int32_t* values, std::size_t count, std::size_t& stored) noexcept {
    return read_values_in<detail::Avx2Form>(values, count, stored);
}

[[gnu::target("avx2,bmi,bmi2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt")]] ReadStatus
IntReader::read_values_avx512(std::int32_t* values, std::size_t count,
                              std::size_t& stored) noexcept {
    return read_values_in<detail::Avx512Form>(values, count, stored);
}
#endif

#if defined(ARRTOOLS_HAVE_NEON_FORMS)
ReadStatus IntReader::read_values_neon(std::int32_t* values, std::size_t count,
                                       std::size_t& stored) noexcept {
    return read_values_in<detail::NeonForm>(values, count, stored);
}
#endif

}  // namespace arrtools
