#pragma once

// The forms of the reader and the writer as the parameter of a test: every form of the table,
// each test named by its form ("Forms/avx2"), and skipped, with its reason, where this processor
// cannot run it.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "forms.hpp"

namespace arrtools {

inline std::vector<const Form*> every_form() {
    std::vector<const Form*> all;
    for (const Form& form : forms()) {
        all.push_back(&form);
    }
    return all;
}

// A test whose parameter is a form, or a tuple whose first member is one.
template <typename Param = const Form*>
class FormTest : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        if (!form().runs_here()) {
            GTEST_SKIP() << "this processor cannot run the " << form().name << " form";
        }
    }

    [[nodiscard]] const Form& form() const { return *form_of(this->GetParam()); }

    static const Form* form_of(const Param& param) {
        if constexpr (std::is_same_v<Param, const Form*>) {
            return param;
        } else {
            return std::get<0>(param);
        }
    }

  public:
    // The test's name: its form's.
    static std::string name_of(const ::testing::TestParamInfo<Param>& info) {
        return std::string(form_of(info.param)->name);
    }
};

}  // namespace arrtools
