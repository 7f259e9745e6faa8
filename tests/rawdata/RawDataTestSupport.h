#ifndef TESTS_RAWDATA_RAWDATATESTSUPPORT_H
#define TESTS_RAWDATA_RAWDATATESTSUPPORT_H

// Helpers the raw-data tests share: exception messages, console capture,
// caches that remove themselves, and an encoder of scan caches of the tests'
// own, so that layouts are checked against bytes built independently of the
// writer and the reader.

#include "model/ModelTestSupport.h"
#include "support/CapturedOutput.h"

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rawtest {

using modeltest::Bytes;
using modeltest::fileExists;
using modeltest::readFile;
using modeltest::writeFile;

// The message of the exception of type E that f throws, or "no exception".
template <typename E, typename F>
std::string messageOf(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e.getMessage();
    }
    return "no exception";
}

using captured::stderrOf;
using captured::stdoutOf;

// A base name for a cache in the test's temporary folder.
inline std::string cachePath(const std::string& name)
{
    return modeltest::tempPath("rawdata", name);
}

// Removes a cache's files and the writers' temporary files.
inline void removeCache(const std::string& base)
{
    for (const char* suffix : {".bin", ".idx", ".bin.tmp", ".idx.tmp"})
        std::remove((base + suffix).c_str());
}

// A cache base name in the temporary folder; its files go at both ends.
struct CacheFiles {
    explicit CacheFiles(const std::string& name) : base(cachePath(name)) { removeCache(base); }
    ~CacheFiles() { removeCache(base); }
    CacheFiles(const CacheFiles&) = delete;
    CacheFiles& operator=(const CacheFiles&) = delete;
    const char* c_str() const { return base.c_str(); }
    std::string bin() const { return base + ".bin"; }
    std::string idx() const { return base + ".idx"; }
    std::string base;
};

inline Bytes& putStatistics(Bytes& b, const gcms::BaselineStatistics& s)
{
    return b.put<double>(s.mean).put<double>(s.sd).put<double>(s.msd).put<double>(s.nf).put<std::int64_t>(
        s.numberOfPoints);
}

// Builds the two files of a scan cache field by field.
struct TestCache {
    struct Entry {
        std::uint32_t scan;
        std::uint64_t recordPosition;
        std::uint64_t massesPosition;
        double tic;
        double rt;
        std::uint32_t count;
        gcms::BaselineStatistics statistics;
    };

    Bytes scans;
    std::vector<Entry> entries;
    std::set<float> ions;
    std::uint64_t magic = 0x4B494104u;
    std::uint32_t sizes[6] = {4, 8, 8, 0, 4, 4};   // the fourth is the number of entries
    std::map<std::string, std::string> features;
    std::vector<double> coefficients;
    gcms::BaselineStatistics run;
    std::map<double, double> calibration;
    std::string calibrationSource = "not calibrated";
    std::uint32_t mode = 0;

    // Appends a scan record and its index entry; with sharedMasses != 0 the
    // record carries no masses. Returns the masses position.
    std::uint64_t addScan(std::uint32_t scan, double rt, double tic, const std::vector<int>& values,
                          const std::vector<float>& masses, std::uint64_t sharedMasses = 0,
                          const gcms::BaselineStatistics& statistics = gcms::BaselineStatistics())
    {
        const std::uint64_t position = scans.data.size();
        const std::uint64_t n = values.size();
        const std::uint64_t masses_at = sharedMasses ? sharedMasses : position + 36 + 4 * n;
        scans.put<std::uint32_t>(static_cast<std::uint32_t>(36 + (sharedMasses ? 4 : 8) * n));
        scans.put<std::uint64_t>(masses_at).put<double>(tic).put<std::uint32_t>(scan).put<double>(rt);
        scans.put<std::uint32_t>(static_cast<std::uint32_t>(n));
        for (int v : values)
            scans.put<std::int32_t>(v);
        if (!sharedMasses) {
            for (float m : masses)
                scans.put<float>(m);
        }
        ions.insert(masses.begin(), masses.end());
        entries.push_back({scan, position, masses_at, tic, rt, static_cast<std::uint32_t>(n), statistics});
        return masses_at;
    }

    std::string index() const
    {
        Bytes b;
        b.put<std::uint64_t>(magic);
        for (int i = 0; i < 6; ++i)
            b.put<std::uint32_t>(i == 3 && sizes[3] == 0 ? static_cast<std::uint32_t>(entries.size()) : sizes[i]);
        b.put<std::uint32_t>(static_cast<std::uint32_t>(features.size()));
        for (const auto& f : features)
            b.text(f.first).text(f.second);
        b.put<std::uint32_t>(static_cast<std::uint32_t>(coefficients.size()));
        for (double c : coefficients)
            b.put<double>(c);
        putStatistics(b, run);
        b.put<std::uint32_t>(static_cast<std::uint32_t>(calibration.size()));
        for (const auto& point : calibration)
            b.put<double>(point.first).put<double>(point.second);
        b.put<double>(0.0).text(calibrationSource);
        b.put<std::uint32_t>(static_cast<std::uint32_t>(ions.size()));
        for (float m : ions)
            b.put<float>(m);
        for (const Entry& e : entries) {
            b.put<std::uint32_t>(e.scan).put<std::uint64_t>(e.recordPosition).put<std::uint64_t>(e.massesPosition);
            b.put<double>(e.tic).put<double>(e.rt).put<std::uint32_t>(e.count).put<std::uint32_t>(mode);
            putStatistics(b, e.statistics);
        }
        return b.data;
    }

    void write(const std::string& base) const
    {
        writeFile(base + ".bin", scans.data);
        writeFile(base + ".idx", index());
    }
};

} // namespace rawtest

#endif
