#ifndef TESTS_FRAGMENTS_LABELTESTSUPPORT_H
#define TESTS_FRAGMENTS_LABELTESTSUPPORT_H

// Real labelled and unlabelled spectra for the label tests. The MassBank
// records list centroid m/z with two decimals (245.05, 246.05) from a
// unit-resolution instrument; ion clusters need neighbours exactly 1 apart,
// so the peaks are rounded to nominal m/z, as a nominal-mass spectrum file
// would give them.

#include "gcms/model/Spectrum.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace labeltest {

typedef gcms::Spectrum<int, float> MeasuredSpectrum;

// Unlabelled and uniformly 13C4-labelled fumarate 2TMS.
const char* const kFumarate = "MSBNK-MSSJ-MSJ00692.txt";
const char* const kFumarate13C4 = "MSBNK-MSSJ-MSJ00693.txt";
// Unlabelled and uniformly 13C4-labelled succinate 2TMS.
const char* const kSuccinate = "MSBNK-MSSJ-MSJ00690.txt";
const char* const kSuccinate13C4 = "MSBNK-MSSJ-MSJ00691.txt";

// The four carbons of the fumarate backbone in fumaric_acid_2TMS.mol
// (MOL atoms 1, 2, 3 and 10: the two CH and the two carboxyl carbons).
const std::vector<int> kFumarateBackboneCarbons{0, 1, 2, 9};

inline boost::shared_ptr<MeasuredSpectrum> spectrumOf(const std::vector<std::pair<float, int> >& peaks)
{
    auto* ions = new std::vector<float>();
    auto* values = new std::vector<int>();
    for (const auto& p : peaks) {
        ions->push_back(p.first);
        values->push_back(p.second);
    }
    return boost::make_shared<MeasuredSpectrum>(values, ions);
}

inline boost::shared_ptr<MeasuredSpectrum> nominalMassbankSpectrum(const std::string& file)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/massbank/" + file);
    EXPECT_TRUE(in.is_open()) << file;
    std::vector<std::pair<float, int> > peaks;
    std::string line;
    bool inPeaks = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("PK$PEAK:", 0) == 0) {
            inPeaks = true;
            continue;
        }
        if (!inPeaks)
            continue;
        if (line.empty() || line[0] != ' ')
            break;
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        double mz = 0;
        double intensity = 0;
        if (fields >> mz >> intensity)
            peaks.emplace_back(static_cast<float>(std::lround(mz)), static_cast<int>(intensity));
    }
    EXPECT_FALSE(peaks.empty()) << file;
    return spectrumOf(peaks);
}

} // namespace labeltest

#endif
