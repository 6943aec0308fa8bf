#include "reverse_array.hpp"

#include <utility>

namespace arrtools {
namespace detail {

void reverse_with(const Form& form, int* a, int n) noexcept {
    const int moved = form.exchange_ends(a, a + n);
    for (int front = moved, back = n - 1 - moved; front < back; ++front, --back) {
        std::swap(a[front], a[back]);
    }
}

}  // namespace detail

void reverseArray(int* a, int n) {
    detail::reverse_with(best_form(), a, n);
}

}  // namespace arrtools
