// A test that skips itself leaves its name and its reason in the folder that the environment
// variable ARRTOOLS_SKIP_REPORTS names, where the listing at the end of a CTest run finds them:
// CTest names a skipped test, but not why it was skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace arrtools::testing {
namespace {

class SkipReport : public ::testing::EmptyTestEventListener {
  public:
    explicit SkipReport(std::string folder) : folder_(std::move(folder)) {}

    void OnTestEnd(const ::testing::TestInfo& info) override {
        const ::testing::TestResult& result = *info.result();
        if (!result.Skipped()) {
            return;
        }
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped()) {
                reason += part.message();
            }
        }
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        const std::string name = std::string(info.test_suite_name()) + "." + info.name();
        // One file for each test, named after it: CTest runs each test in a process of its own,
        // several at a time.
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '_');
        std::ofstream(folder_ + "/" + file + ".txt")
            << name << ": " << (reason.empty() ? "no reason given" : reason) << '\n';
    }

  private:
    std::string folder_;
};

// Registered before gtest_main runs the tests; GoogleTest owns the listeners it is given.
const bool registered = [] {
    const char* const folder = std::getenv("ARRTOOLS_SKIP_REPORTS");
    if (folder != nullptr) {
        ::testing::UnitTest::GetInstance()->listeners().Append(
            std::make_unique<SkipReport>(folder).release());
    }
    return true;
}();

}  // namespace
}  // namespace arrtools::testing
