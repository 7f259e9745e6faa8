#ifndef TESTS_SUPPORT_CAPTUREDOUTPUT_H
#define TESTS_SUPPORT_CAPTUREDOUTPUT_H

// What code under test writes to the console, captured. A capture ends also
// when the code throws, so that a failing case cannot leave it running for
// the next one (a second capture would abort the test program).

#include <gtest/gtest.h>

#include <string>

namespace captured {

// Runs f with standard output captured and returns what it wrote.
template <typename F>
std::string stdoutOf(F f)
{
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// The same for standard error.
template <typename F>
std::string stderrOf(F f)
{
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (...) {
        testing::internal::GetCapturedStderr();
        throw;
    }
    return testing::internal::GetCapturedStderr();
}

} // namespace captured

#endif
