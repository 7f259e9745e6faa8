/*
 * Pins down how the exception family behaves when objects are built, copied and caught.
 * Constructing one writes its message to standard error, once or twice depending on the type, so
 * the tests capture that stream around each throw or construction. The handlers show which types
 * share a root and which stand apart, and static assertions fix the same relations at compile
 * time.
 */
#include "gcms/model/Exceptions.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>

namespace {

// The object lives in its own block, so anything written by its destructor would be captured too.
template <typename E>
std::string stderrOfConstruction(const char* message)
{
    testing::internal::CaptureStderr();
    { E e(message); (void)e; }
    return testing::internal::GetCapturedStderr();
}

TEST(Exceptions, ConstructorsWriteTheMessageOnceOrTwice)
{
    EXPECT_EQ(stderrOfConstruction<gcms::SpectrumException>("No such ion."), "No such ion.\nNo such ion.\n");
    EXPECT_EQ(stderrOfConstruction<gcms::IOException>("Error opening file."), "Error opening file.\n");
    EXPECT_EQ(stderrOfConstruction<gcms::ResultSeriesException>("r"), "r\nr\n");
    EXPECT_EQ(stderrOfConstruction<gcms::CompoundSeriesException>("c"), "c\nc\n");
    EXPECT_EQ(stderrOfConstruction<gcms::GCMSSettingsException>("s"), "s\ns\n");
    EXPECT_EQ(stderrOfConstruction<gcms::NoSuchIonException>("n"), "n\n");
    // An empty message still writes its line end, once or twice like other messages.
    EXPECT_EQ(stderrOfConstruction<gcms::PeakException>(""), "\n");
    EXPECT_EQ(stderrOfConstruction<gcms::SpectrumException>(""), "\n\n");
}

TEST(Exceptions, CopiesKeepTheMessageAndPrintNothing)
{
    testing::internal::CaptureStderr();
    gcms::SpectrumException original("ERROR: composed text");
    testing::internal::GetCapturedStderr();

    // Building the object named assigned prints its own message, so this output is dropped. The
    // fresh capture below covers the assignment alone.
    testing::internal::CaptureStderr();
    gcms::SpectrumException copy(original);
    gcms::SpectrumException assigned("x");
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    assigned = copy;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(copy.getMessage(), "ERROR: composed text");
    EXPECT_EQ(assigned.getMessage(), "ERROR: composed text");
}

TEST(Exceptions, HandlersCatchAlongTheHierarchy)
{
    testing::internal::CaptureStderr();
    bool caughtByRoot = false;
    // Catching by value slices the object down to the root type, so the message must be stored
    // there to survive.
    try { throw gcms::NoSuchIonException("ion"); }
    catch (gcms::GCMSScanException e) { caughtByRoot = e.getMessage() == "ion"; }
    EXPECT_TRUE(caughtByRoot);

    bool caughtByProvider = false;
    try { throw gcms::NoSuchIonException("ion"); }
    catch (gcms::DataProviderException) { caughtByProvider = true; }
    EXPECT_TRUE(caughtByProvider);

    // The settings exception slips past a handler of the root.
    bool caughtByOwnType = false;
    // The inner handler fails the test if it matches; otherwise the exception travels on to the
    // outer one.
    try {
        try { throw gcms::GCMSSettingsException("Invalid file"); }
        catch (gcms::GCMSScanException) { FAIL() << "root handler caught the settings exception"; }
    } catch (gcms::GCMSSettingsException e) {
        caughtByOwnType = e.getMessage() == "Invalid file";
    }
    EXPECT_TRUE(caughtByOwnType);

    // The outer handler swallows what the inner one lets pass, so the flag stays false without
    // ending the test.
    bool caughtByStd = false;
    try {
        try { throw gcms::SpectrumException("s"); }
        catch (const std::exception&) { caughtByStd = true; }
    } catch (...) {}
    EXPECT_FALSE(caughtByStd);
    testing::internal::GetCapturedStderr();

    // A derived pointer converts to its public base, so this fails to compile once the settings
    // exception joins the family.
    static_assert(!std::is_convertible<gcms::GCMSSettingsException*, gcms::GCMSScanException*>::value,
                  "settings exception must not convert to the root");
    static_assert(!std::is_polymorphic<gcms::GCMSScanException>::value, "family has no virtual functions");
}

} // namespace
