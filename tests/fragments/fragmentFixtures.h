#ifndef TESTS_FRAGMENTS_FRAGMENTFIXTURES_H
#define TESTS_FRAGMENTS_FRAGMENTFIXTURES_H

// Spectra and molecules shared by the fragment tests and benchmarks. Free of
// test assertions, so the benchmarks can use them; the test-support headers
// add the checks.

#include "fragments/moleculeStructure.h"
#include "gcms/model/Spectrum.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

typedef gcms::Spectrum<int, float> MeasuredSpectrum;

inline boost::shared_ptr<MeasuredSpectrum> spectrumOf(const std::vector<std::pair<float, int> >& peaks)
{
    auto* ions = new std::vector<float>();
    auto* values = new std::vector<int>();
    ions->reserve(peaks.size());
    values->reserve(peaks.size());
    for (const auto& p : peaks) {
        ions->push_back(p.first);
        values->push_back(p.second);
    }
    return boost::make_shared<MeasuredSpectrum>(values, ions);
}

// The label code needs cluster neighbours exactly 1 apart, so its spectra
// take the records' centroid m/z (245.05, 246.05) rounded to nominal mass,
// as a nominal-mass spectrum file would give them.
enum class MassBankMz { Exact, Nominal };

// The PK$PEAK block of a MassBank record, "m/z intensity relative" per line,
// added to `peaks`. False when the file cannot be opened.
inline bool readMassbankPeaks(const std::string& path, MassBankMz mz, std::vector<std::pair<float, int> >& peaks)
{
    std::ifstream in(path);
    if (!in.is_open())
        return false;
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
        double intensity = 0;
        if (mz == MassBankMz::Nominal) {
            double value = 0;
            if (fields >> value >> intensity)
                peaks.emplace_back(static_cast<float>(std::lround(value)), static_cast<int>(intensity));
        } else {
            // Straight into float, as the spectrum holds it.
            float value = 0;
            if (fields >> value >> intensity)
                peaks.emplace_back(value, static_cast<int>(intensity));
        }
    }
    return true;
}

// Glucopyranose 5TMS built from lists: a ring form with more than 64 atoms,
// so the enumeration can use neither its ring-free shortcut nor one-word atom
// sets.
inline boost::shared_ptr<moleculeStructure> glucopyranose5Tms()
{
    moleculeStructure::AtomList atoms;
    moleculeStructure::BondList bonds;
    auto atom = [&](const char* symbol, double x, double y) {
        atoms.push_back({symbol, {x, y}});
        return static_cast<int>(atoms.size());
    };
    const int ring[6] = {atom("C", 0, 0), atom("C", 1, -0.5), atom("C", 2, 0),
                         atom("C", 2, 1), atom("C", 1, 1.5), atom("O", 0, 1)};
    for (int i = 0; i < 6; ++i)
        bonds.push_back({{ring[i], ring[(i + 1) % 6]}, 1});
    const int c6 = atom("C", 1, 2.5);
    bonds.push_back({{ring[4], c6}, 1});
    const int carriers[5] = {ring[0], ring[1], ring[2], ring[3], c6};
    for (int i = 0; i < 5; ++i) {
        const double x = 3.0 * i, y = -3.0;
        const int o = atom("O", x, y);
        const int si = atom("Si", x, y - 1);
        bonds.push_back({{carriers[i], o}, 1});
        bonds.push_back({{o, si}, 1});
        bonds.push_back({{si, atom("C", x - 1, y - 1)}, 1});
        bonds.push_back({{si, atom("C", x + 1, y - 1)}, 1});
        bonds.push_back({{si, atom("C", x, y - 2)}, 1});
    }
    return boost::make_shared<moleculeStructure>(atoms, bonds);
}

// The molecule rebuilt from atom and bond lists, with unbonded atoms of the
// given symbols appended after its own (stray atoms of a drawing, salts).
// Implicit hydrogens are added as usual, so lone C and Si atoms stay single
// atoms and a lone O becomes water; the molecule's own atoms and bonds keep
// their indices and order.
inline boost::shared_ptr<moleculeStructure> withStrayAtoms(const moleculeStructure& mol,
                                                           const std::vector<std::string>& strays)
{
    typedef moleculeStructure::Graph Graph;
    const Graph& g = *mol.getGraph();
    const auto& indices = *mol.getAtomIndices();
    moleculeStructure::AtomList atoms(static_cast<std::size_t>(mol.getAtomCount()));
    for (Graph::NodeIt n(g); n != lemon::INVALID; ++n) {
        const auto& p = (*mol.getAtomCoordinates())[n];
        atoms[static_cast<std::size_t>(indices[n])] = {(*mol.getAtomSymbols())[n], {p.x, p.y}};
    }
    moleculeStructure::BondList bonds;
    for (int id = 0; id <= g.maxEdgeId(); ++id) {
        const Graph::Edge e = g.edgeFromId(id);
        bonds.push_back({{indices[g.u(e)] + 1, indices[g.v(e)] + 1}, (*mol.getBondOrders())[e]});
    }
    for (std::size_t i = 0; i < strays.size(); ++i)
        atoms.push_back({strays[i], {20.0 + static_cast<double>(i % 20), 20.0 + static_cast<double>(i / 20)}});
    return boost::make_shared<moleculeStructure>(atoms, bonds);
}

} // namespace fixtures

#endif
