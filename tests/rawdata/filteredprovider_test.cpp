// The mass-corrected provider: masses out through the polynomial, masses in
// back to the stored ones, lookup failures, new coefficients, and a cache
// without coefficients.

#include "gcms/rawdata/FilteredDataProvider.h"

#include "RawDataTestSupport.h"

#include "gcms/model/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using gcms::DataProviderException;
using Filtered = gcms::FilteredDataProvider<int, float>;
using rawtest::messageOf;
using rawtest::TestCache;

typedef rawtest::CacheFiles Cache;

// All four values are exact in binary, so a difference in a comparison comes from the correction
// and not from the literals.
const std::vector<float> kMasses = {99.0f, 100.0f, 101.5f, 250.25f};

TestCache twoScans()
{
    TestCache c;
    // The value returned for scan 0 is handed to scan 1, which has the same masses. Scan 1's
    // signals are ten times those of scan 0, so a signal tells which scan it came from.
    const std::uint64_t shared = c.addScan(0, 1.0, 10.0, {5, 6, 7, 8}, kMasses);
    c.addScan(1, 2.0, 20.0, {50, 60, 70, 80}, kMasses, shared);
    return c;
}

std::vector<float> masses(gcms::DataProvider<int, float>& p)
{
    // The last position is inclusive, hence the - 1, and the scan must have at least one point.
    // The provider's current scan is the one read.
    const std::unique_ptr<float[]> m = p.getMasses(0, p.getNumberOfValues() - 1);
    return std::vector<float>(m.get(), m.get() + p.getNumberOfValues());
}

// Each mass through the polynomial in double, narrowed to float.
std::vector<float> corrected(const std::vector<double>& c)
{
    std::vector<float> out;
    for (float m : kMasses) {
        double sum = 0;
        double power = 1;
        for (double ci : c) {
            sum += ci * power;
            power *= m;
        }
        out.push_back(static_cast<float>(sum));
    }
    return out;
}

TEST(FilteredDataProvider, MassesLeaveCorrectedAndAreAskedForCorrected)
{
    Cache cache("shift");
    twoScans().write(cache.base);
    Filtered p(cache.base.c_str(), {0.1, 1.0});
    const std::vector<float> shifted = corrected({0.1, 1.0});
    EXPECT_EQ(shifted[1], 100.1f);
    EXPECT_EQ(masses(p), shifted);
    EXPECT_EQ(*p.getIons(), shifted);
    // The asked mass is first taken back to the stored 100, whose signal in scan 0 is 6.
    EXPECT_EQ(p.getSignal(100.1f), 6);
    p.moveToScan(1);
    EXPECT_EQ(masses(p), shifted);
    EXPECT_EQ(p.getSignal(shifted[3]), 80);
    // A stored mass is not a corrected one; neither is anything between.
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.getSignal(100.0f); }), "No mapping ion found.");
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.getSignal(100.05f); }), "No mapping ion found.");
    float ion = 101.6f;
    p.unmapIon(ion);
    EXPECT_EQ(ion, 101.5f);
    // Array forms: the elements before a failing one are already mapped.
    float some[] = {99.0f, 7.0f, 100.0f};
    // 7 is not a listed ion and stops the loop. The elements from there on keep their values, so
    // after a failure the array holds corrected and stored masses side by side.
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.mapIons(some, 3); }), "No mapping ion found.");
    EXPECT_EQ(some[0], shifted[0]);
    EXPECT_EQ(some[1], 7.0f);
    // A count of 0 touches nothing, not even an element that could not be mapped.
    p.mapIons(some, 0);
    EXPECT_EQ(some[1], 7.0f);
    float back[] = {shifted[3], 7.0f, shifted[2]};
    EXPECT_EQ(messageOf<DataProviderException>([&] { p.unmapIons(back, 3); }), "No mapping ion found.");
    EXPECT_EQ(back[0], 250.25f);
    // This element could have been mapped back but comes after the failing one, so it is still
    // corrected.
    EXPECT_EQ(back[2], shifted[2]);
}

TEST(FilteredDataProvider, IdentityConstantAndNoCoefficients)
{
    Cache cache("identity");
    twoScans().write(cache.base);
    {
        Filtered p(cache.base.c_str(), {0.0, 1.0});
        EXPECT_EQ(masses(p), kMasses);
        EXPECT_EQ(p.getSignal(101.5f), 7);
    }
    {
        // No coefficients is no correction.
        Filtered p(cache.base.c_str(), {});
        EXPECT_EQ(masses(p), kMasses);
        EXPECT_EQ(p.getSignal(250.25f), 8);
    }
    {
        Filtered p(cache.base.c_str(), {5.0});
        EXPECT_EQ(masses(p), std::vector<float>(4, 5.0f));
        // A constant polynomial sends all four masses to 5, so the way back has a single entry and
        // can lead to only one of them.
        EXPECT_EQ(p.getBackwardTable().size(), 1u);
        float ion = 5.0f;
        p.unmapIon(ion);
        EXPECT_EQ(ion, 99.0f);   // the first listed ion
        // The 5 is the signal of mass 99 in scan 0; that it equals the mass asked for is a
        // coincidence.
        EXPECT_EQ(p.getSignal(5.0f), 5);
    }
}

TEST(FilteredDataProvider, NewCoefficientsAndAMassTheIndexDoesNotList)
{
    Cache cache("recoefficient");
    TestCache t = twoScans();
    t.coefficients = {0.1, 1.0};
    t.write(cache.base);
    const std::vector<double> newCoefficients = {-0.5, 1.0, 0.001};
    {
        gcms::DataProvider<int, float> plain(cache.base.c_str());
        // The plain provider only hands over the stored coefficients and does not apply them; the
        // filtered one corrects by what its constructor is given.
        Filtered p(cache.base.c_str(), plain.getCoefficients());
        EXPECT_EQ(masses(p), corrected({0.1, 1.0}));
        p.setCoefficients(newCoefficients);
        EXPECT_EQ(masses(p), corrected(newCoefficients));
        // New coefficients must renew both directions. 101.5 now leaves as -0.5 + 101.5 +
        // 10.30225, about 111.302, and asking for that value has to lead back to signal 7.
        EXPECT_EQ(p.getSignal(corrected(newCoefficients)[2]), 7);
        p.writeIndex();
    }
    gcms::DataProvider<int, float> reopened(cache.base.c_str());
    EXPECT_EQ(reopened.getCoefficients(), newCoefficients);
    // Only the coefficients in the index have changed. The stored masses stay uncorrected, so
    // reopening does not apply a correction twice.
    EXPECT_EQ(masses(reopened), kMasses);

    // A stored mass that the index's ion list lacks cannot be mapped.
    TestCache missing = twoScans();
    // The ion is taken from the index's list only; the scans still contain 101.5.
    missing.ions.erase(101.5f);
    missing.write(cache.base);
    Filtered q(cache.base.c_str(), {0.1, 1.0});
    EXPECT_EQ(messageOf<DataProviderException>([&] { q.getMasses(0, 3); }), "No mapping ion found.");
    // The gap affects only requests that touch the missing ion: reading positions 0 to 3 fails at
    // the third, while the signal of 100 can still be looked up.
    EXPECT_EQ(q.getSignal(100.1f), 6);
}

} // namespace
