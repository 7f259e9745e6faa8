#ifndef TESTS_RAWDATA_SYNTHETICRANDOM_H
#define TESTS_RAWDATA_SYNTHETICRANDOM_H

// The seeded generator and sampling of the synthetic runs: xoshiro256**,
// uniform doubles of 53 bits, and Poisson counts by Knuth's product method
// below a mean of 10 and Hormann's transformed rejection (PTRS) above. Used
// instead of the standard distributions, whose results differ between
// standard libraries.

#include <cmath>
#include <cstdint>

namespace rawtest {

// xoshiro256** seeded through SplitMix64.
class Random {
public:
    explicit Random(std::uint64_t seed)
    {
        for (std::uint64_t& s : state_) {
            seed += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            s = z ^ (z >> 31);
        }
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    // [0, 1) in steps of 2^-53.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // An integer in [0, n), n >= 1.
    std::uint32_t below(std::uint32_t n)
    {
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }

    std::int64_t poisson(double mean)
    {
        if (!(mean > 0.0))
            return 0;
        if (mean < 10.0) {
            const double limit = std::exp(-mean);
            std::int64_t k = 0;
            double product = uniform();
            while (product > limit) {
                ++k;
                product *= uniform();
            }
            return k;
        }
        // Transformed rejection with squeeze (Hormann 1993, "PTRS").
        const double slam = std::sqrt(mean);
        const double logMean = std::log(mean);
        const double b = 0.931 + 2.53 * slam;
        const double a = -0.059 + 0.02483 * b;
        const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
        const double vr = 0.9277 - 3.6224 / (b - 2.0);
        for (;;) {
            const double u = uniform() - 0.5;
            const double v = uniform();
            const double us = 0.5 - std::fabs(u);
            const double k = std::floor((2.0 * a / us + b) * u + mean + 0.43);
            if (us >= 0.07 && v <= vr)
                return static_cast<std::int64_t>(k);
            if (k < 0.0 || (us < 0.013 && v > us))
                continue;
            if (std::log(v) + std::log(invAlpha) - std::log(a / (us * us) + b)
                <= -mean + k * logMean - std::lgamma(k + 1.0))
                return static_cast<std::int64_t>(k);
        }
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t state_[4];
};

} // namespace rawtest

#endif
