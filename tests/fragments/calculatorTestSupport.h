#ifndef TESTS_FRAGMENTS_CALCULATORTESTSUPPORT_H
#define TESTS_FRAGMENTS_CALCULATORTESTSUPPORT_H

// Fixtures shared by the calculator tests: molecules from the MOL test data
// or from atom and bond lists, spectra from MassBank peak lists or from
// explicit ions, and a field-by-field comparison of result lists.

#include "fragmentFixtures.h"

#include "fragments/Resources.h"
#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"
#include "gcms/model/Spectrum.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace calctest {

using fixtures::MeasuredSpectrum;

inline std::string elementTableText()
{
    std::string text;
    EXPECT_TRUE(readEmbeddedTable(":/isotopes_mirel.csv", text));
    return text;
}

inline boost::shared_ptr<moleculeStructure> molFromData(const std::string& name)
{
    const std::string path = std::string(TEST_DATA_DIR) + "/mol/" + name;
    auto mol = boost::make_shared<moleculeStructure>(path.c_str(), elementTableText());
    EXPECT_GT(mol->getAtomCount(), 0) << path;
    return mol;
}

// Cyclopropanol with the ring carbon listed last and bonded first: its two
// hydrogen bonds lead the bond order and its ring bond to the other CH2
// follows. With only the oxygen as backbone the first three-bond set pairs
// two hydrogens whose leaving groups are new with a ring bond whose leaving
// group is empty, and must be evaluated for the sake of the hydrogens.
inline boost::shared_ptr<moleculeStructure> cyclopropanol()
{
    moleculeStructure::AtomList atoms = {{"O", {0, 0}}, {"C", {1, 0}}, {"C", {2, 0.5}}, {"C", {2, -0.5}}};
    moleculeStructure::BondList bonds = {{{1, 2}, 1}, {{2, 3}, 1}, {{4, 2}, 1}, {{4, 3}, 1}};
    return boost::make_shared<moleculeStructure>(atoms, bonds);
}

// Trimethylsilanol with the silicon listed last, bonded first to one
// methyl, then the oxygen, then a second methyl (the third methyl names
// itself first). Bond order: Si-C(second), Si-O, Si-C(first), the methyl
// C-H bonds, C(third)-Si, O-H.
inline boost::shared_ptr<moleculeStructure> trimethylsilanol()
{
    moleculeStructure::AtomList atoms = {
        {"O", {0, 0}}, {"C", {2, 1}}, {"C", {2, -1}}, {"C", {3, 0}}, {"Si", {1.5, 0}}};
    moleculeStructure::BondList bonds = {{{2, 5}, 1}, {{5, 3}, 1}, {{5, 1}, 1}, {{5, 4}, 1}};
    return boost::make_shared<moleculeStructure>(atoms, bonds);
}

using fixtures::spectrumOf;

// The PK$PEAK block of a MassBank record in tests/data/massbank.
inline boost::shared_ptr<MeasuredSpectrum> massbankSpectrum(const std::string& file,
                                                            fixtures::MassBankMz mz = fixtures::MassBankMz::Exact)
{
    std::vector<std::pair<float, int> > peaks;
    EXPECT_TRUE(fixtures::readMassbankPeaks(std::string(TEST_DATA_DIR) + "/massbank/" + file, mz, peaks))
        << file;
    EXPECT_FALSE(peaks.empty()) << file;
    return spectrumOf(peaks);
}

inline bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Every field that reaches a user or a later filter, the component data
// included; the two lists must agree row for row.
inline void expectSameResults(const std::vector<resultFragment>& expected,
                              const std::vector<resultFragment>& actual, const lemon::ListGraph& graph,
                              const std::string& context)
{
    ASSERT_EQ(expected.size(), actual.size()) << context;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const resultFragment& e = expected[i];
        const resultFragment& a = actual[i];
        const std::string where = context + " row " + std::to_string(i) + " " + *e.formula;
        ASSERT_EQ(*e.formula, *a.formula) << where;
        EXPECT_TRUE(sameDouble(e.score, a.score)) << where << " " << e.score << " " << a.score;
        EXPECT_EQ(e.backboneAtoms, a.backboneAtoms) << where;
        EXPECT_TRUE(sameDouble(e.averageError, a.averageError)) << where;
        EXPECT_TRUE(sameDouble(e.maxError, a.maxError)) << where;
        ASSERT_TRUE(e.errors && a.errors) << where;
        ASSERT_EQ(e.errors->size(), a.errors->size()) << where;
        for (std::size_t j = 0; j < e.errors->size(); ++j)
            EXPECT_TRUE(sameDouble((*e.errors)[j], (*a.errors)[j])) << where;
        EXPECT_EQ(e.cutSize, a.cutSize) << where;
        EXPECT_EQ(e.atomSet, a.atomSet) << where;
        EXPECT_EQ(*e.componentIds, *a.componentIds) << where;
        EXPECT_EQ(e.evenElectron, a.evenElectron) << where;
        ASSERT_TRUE(e.componentMap && a.componentMap) << where;
        for (lemon::ListGraph::NodeIt n(graph); n != lemon::INVALID; ++n)
            ASSERT_EQ((*e.componentMap)[n], (*a.componentMap)[n]) << where << " atom " << graph.id(n);
    }
}

} // namespace calctest

#endif
