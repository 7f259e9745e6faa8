#ifndef TESTS_FRAGMENTS_LABELTESTSUPPORT_H
#define TESTS_FRAGMENTS_LABELTESTSUPPORT_H

// Real labelled and unlabelled spectra for the label tests. The MassBank
// records list centroid m/z with two decimals (245.05, 246.05) from a
// unit-resolution instrument; ion clusters need neighbours exactly 1 apart,
// so the peaks are rounded to nominal m/z, as a nominal-mass spectrum file
// would give them.

#include "calculatorTestSupport.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace labeltest {

using fixtures::MeasuredSpectrum;

// Unlabelled and uniformly 13C4-labelled fumarate 2TMS.
const char* const kFumarate = "MSBNK-MSSJ-MSJ00692.txt";
const char* const kFumarate13C4 = "MSBNK-MSSJ-MSJ00693.txt";
// Unlabelled and uniformly 13C4-labelled succinate 2TMS.
const char* const kSuccinate = "MSBNK-MSSJ-MSJ00690.txt";
const char* const kSuccinate13C4 = "MSBNK-MSSJ-MSJ00691.txt";

// The four carbons of the fumarate backbone in fumaric_acid_2TMS.mol
// (MOL atoms 1, 2, 3 and 10: the two CH and the two carboxyl carbons).
const std::vector<int> kFumarateBackboneCarbons{0, 1, 2, 9};

using fixtures::spectrumOf;

inline boost::shared_ptr<MeasuredSpectrum> nominalMassbankSpectrum(const std::string& file)
{
    return calctest::massbankSpectrum(file, fixtures::MassBankMz::Nominal);
}

} // namespace labeltest

#endif
