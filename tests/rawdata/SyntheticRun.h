#ifndef TESTS_RAWDATA_SYNTHETICRUN_H
#define TESTS_RAWDATA_SYNTHETICRUN_H

// A deterministic synthetic GC-MS run for the raw-data tests and benchmarks:
// every scan holds the same nominal masses; each point is a Poisson count of
// a constant baseline plus Gaussian elution profiles of a few compounds.
// Everything comes from the run's own seeded generator and its own sampling
// (xoshiro256**, Knuth's product method below a mean of 10, Hormann's
// transformed rejection above), never from the standard distributions, whose
// results differ between standard libraries. A seed gives the same run
// wherever the C library's exp, log and lgamma agree.
//
// Example: SyntheticRun run(RunParameters{}) is 3000 scans x 500 masses (m/z
// 50 .. 549), baseline 20, 20 compounds of 15-25 ions, base-ion apex 5000 to
// 50000 counts, other ions 3-100 % of it, sigma 2 scans, centres at least 30
// scans apart and 40 from either end.

#include "SyntheticRandom.h"

#include "gcms/rawdata/GCMSDiskScanWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace rawtest {

struct RunParameters {
    std::uint32_t scans = 3000;
    std::uint32_t masses = 500;
    float firstMass = 50.0f;          // masses firstMass, firstMass + 1, ...
    double baseline = 20.0;           // mean count of every point
    std::uint32_t compounds = 20;
    double minSpacing = 30.0;         // scans between compound centres
    double margin = 40.0;             // scans between a centre and either end
    std::uint32_t minIons = 15;
    std::uint32_t maxIons = 25;
    double minApex = 5000.0;          // apex counts of a compound's base ion
    double maxApex = 50000.0;
    double minShare = 0.03;           // other ions' apex share of the base ion's
    double sigma = 2.0;               // elution width, scans
    double firstTime = 240.0;         // retention time of scan 0, seconds
    double scanInterval = 0.25;       // seconds per scan
    bool noise = true;                // Poisson counts; false: expected counts rounded
    std::uint64_t seed = 1;
};

struct SyntheticCompound {
    double centre;                    // fractional scan of the apex
    double apex;                      // apex counts of the base ion
    float baseIon;
    std::vector<std::uint32_t> massIndices;   // ascending
    std::vector<float> ions;                  // the masses at those indices
    std::vector<double> heights;              // apex counts per ion

    // Expected counts above the baseline of ion i at a scan.
    double signal(std::size_t i, double scan, double sigma) const
    {
        const double z = (scan - centre) / sigma;
        return heights[i] * std::exp(-0.5 * z * z);
    }
};

class SyntheticRun {
public:
    explicit SyntheticRun(const RunParameters& parameters = RunParameters()) : p_(parameters)
    {
        if (p_.masses == 0 || p_.maxIons > p_.masses || p_.minIons > p_.maxIons || p_.minIons == 0)
            throw std::invalid_argument("ion counts do not fit the masses");
        Random random(p_.seed);
        for (std::uint32_t i = 0; i < p_.masses; ++i)
            masses_.push_back(p_.firstMass + static_cast<float>(i));
        placeCompounds(random);
        expected_.assign(std::size_t(p_.scans) * p_.masses, p_.baseline);
        for (const SyntheticCompound& c : compounds_) {
            for (std::uint32_t s = 0; s < p_.scans; ++s) {
                if (std::fabs(s - c.centre) > 12.0 * p_.sigma)
                    continue;
                for (std::size_t i = 0; i < c.ions.size(); ++i)
                    expected_[std::size_t(s) * p_.masses + c.massIndices[i]] += c.signal(i, s, p_.sigma);
            }
        }
        counts_.resize(expected_.size());
        for (std::size_t k = 0; k < expected_.size(); ++k) {
            const double count = p_.noise ? static_cast<double>(random.poisson(expected_[k]))
                                          : std::floor(expected_[k] + 0.5);
            counts_[k] = static_cast<int>(std::min(count, 2147483647.0));
        }
    }

    const RunParameters& parameters() const { return p_; }
    const std::vector<SyntheticCompound>& compounds() const { return compounds_; }
    const std::vector<float>& massAxis() const { return masses_; }
    double retentionTime(std::uint32_t scan) const { return p_.firstTime + p_.scanInterval * scan; }
    double expected(std::uint32_t scan, std::uint32_t massIndex) const
    {
        return expected_[std::size_t(scan) * p_.masses + massIndex];
    }
    int count(std::uint32_t scan, std::uint32_t massIndex) const
    {
        return counts_[std::size_t(scan) * p_.masses + massIndex];
    }
    // The counts of one scan, in mass order.
    std::vector<int> scanCounts(std::uint32_t scan) const
    {
        const auto first = counts_.begin() + static_cast<std::ptrdiff_t>(std::size_t(scan) * p_.masses);
        return std::vector<int>(first, first + p_.masses);
    }
    // One ion chromatogram: the counts of a mass in every scan.
    std::vector<int> ionCounts(std::uint32_t massIndex) const
    {
        std::vector<int> values(p_.scans);
        for (std::uint32_t s = 0; s < p_.scans; ++s)
            values[s] = count(s, massIndex);
        return values;
    }

    // A profile form of a scan: every mass as a Gaussian in m/z (sigma 0.1)
    // sampled at pointsPerMass points across its unit, the points' expected
    // values summing to the mass's count, plus a profile baseline; Poisson
    // counts from a generator of its own for this scan (so scans can be made
    // in any order).
    void profileScan(std::uint32_t scan, std::uint32_t pointsPerMass, std::vector<float>& mz,
                     std::vector<int>& values, double profileBaseline = 1.0) const
    {
        Random random(p_.seed * 0x100000001b3ull + scan + 1);
        std::vector<double> shape(pointsPerMass);
        double total = 0.0;
        for (std::uint32_t j = 0; j < pointsPerMass; ++j) {
            const double offset = (j + 0.5) / pointsPerMass - 0.5;
            shape[j] = std::exp(-0.5 * (offset / 0.1) * (offset / 0.1));
            total += shape[j];
        }
        mz.clear();
        values.clear();
        mz.reserve(std::size_t(p_.masses) * pointsPerMass);
        values.reserve(std::size_t(p_.masses) * pointsPerMass);
        for (std::uint32_t k = 0; k < p_.masses; ++k) {
            const double c = count(scan, k);
            for (std::uint32_t j = 0; j < pointsPerMass; ++j) {
                mz.push_back(static_cast<float>(masses_[k] + ((j + 0.5) / pointsPerMass - 0.5)));
                const double mean = profileBaseline + c * shape[j] / total;
                values.push_back(static_cast<int>(p_.noise ? random.poisson(mean) : std::floor(mean + 0.5)));
            }
        }
    }

    // Adds every scan, numbered from 0, with the run's retention times. With
    // shareMasses each scan after the first refers to scan 0's masses.
    void writeCentroided(gcms::GCMSDiskScanWriter& writer, bool shareMasses) const
    {
        std::streampos shared(0);
        for (std::uint32_t s = 0; s < p_.scans; ++s) {
            std::vector<float> masses(masses_);
            std::vector<int> values = scanCounts(s);
            const std::streampos position =
                writer.addScan(s, retentionTime(s), &masses, &values, shareMasses ? shared : std::streampos(0), -1.0);
            if (s == 0)
                shared = position;
        }
    }

    void writeProfile(gcms::GCMSDiskScanWriter& writer, std::uint32_t pointsPerMass) const
    {
        std::vector<float> mz;
        std::vector<int> values;
        for (std::uint32_t s = 0; s < p_.scans; ++s) {
            profileScan(s, pointsPerMass, mz, values);
            writer.addScan(s, retentionTime(s), &mz, &values);
        }
    }

private:
    void placeCompounds(Random& random)
    {
        const double low = p_.margin;
        const double high = static_cast<double>(p_.scans) - 1.0 - p_.margin;
        for (std::uint32_t c = 0; c < p_.compounds; ++c) {
            double centre = 0.0;
            bool placed = false;
            for (int attempt = 0; attempt < 100000 && !placed; ++attempt) {
                centre = random.uniform(low, high);
                placed = std::all_of(compounds_.begin(), compounds_.end(), [&](const SyntheticCompound& o) {
                    return std::fabs(o.centre - centre) >= p_.minSpacing;
                });
            }
            if (!placed || high < low)
                throw std::invalid_argument("compounds do not fit the run");
            SyntheticCompound compound;
            compound.centre = centre;
            compound.apex = random.uniform(p_.minApex, p_.maxApex);
            const std::uint32_t ionCount = p_.minIons + random.below(p_.maxIons - p_.minIons + 1);
            // A partial Fisher-Yates shuffle picks distinct masses.
            std::vector<std::uint32_t> pool(p_.masses);
            for (std::uint32_t i = 0; i < p_.masses; ++i)
                pool[i] = i;
            for (std::uint32_t i = 0; i < ionCount; ++i)
                std::swap(pool[i], pool[i + random.below(p_.masses - i)]);
            std::vector<std::uint32_t> chosen(pool.begin(), pool.begin() + ionCount);
            std::sort(chosen.begin(), chosen.end());
            const std::uint32_t base = random.below(ionCount);
            for (std::uint32_t i = 0; i < ionCount; ++i) {
                compound.massIndices.push_back(chosen[i]);
                compound.ions.push_back(masses_[chosen[i]]);
                compound.heights.push_back(i == base ? compound.apex
                                                     : compound.apex * random.uniform(p_.minShare, 1.0));
            }
            compound.baseIon = compound.ions[base];
            compounds_.push_back(compound);
        }
        std::sort(compounds_.begin(), compounds_.end(),
                  [](const SyntheticCompound& a, const SyntheticCompound& b) { return a.centre < b.centre; });
    }

    RunParameters p_;
    std::vector<float> masses_;
    std::vector<SyntheticCompound> compounds_;
    std::vector<double> expected_;
    std::vector<int> counts_;
};

} // namespace rawtest

#endif
