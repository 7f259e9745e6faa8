#ifndef FRAGMENTS_LABELFITRESULT_H
#define FRAGMENTS_LABELFITRESULT_H

// A labelled isotope pattern described as a mixture of species carrying 0, 1,
// 2, ... label atoms: fitted fractions, the coefficient of determination and
// confidence half-widths. Complete once constructed; copied by value.
//
// Not computed (default, empty input, an unlabelled MID without M+0, a failed
// solve): value -1, values {-1}, ci {-1}. MIDs shorter (fits) or longer
// (replicate summary) than the first one throw std::out_of_range; the
// formula-based fit passes tools::MIDCalculatorException on.

#include "fragments/NaturalMIDCalculator.h"
#include "gcms/model/ReducedFragment.h"

#include <string>
#include <vector>

class labelFitResult {
public:
    typedef std::vector<double> MID;
    typedef std::vector<MID> MIDList;

    labelFitResult();
    // Mean and 95 % half-width per mass shift of replicate MIDs; value -1.
    explicit labelFitResult(const MIDList& replicates);
    // Labelled MIDs fitted by shifted unlabelled MIDs whose first two entries
    // are corrected by `correction` per label atom.
    labelFitResult(const MID& labelled, const MID& unlabelled, double correction);
    labelFitResult(const MIDList& labelled, const MIDList& unlabelled, double correction);
    // Labelled MIDs fitted by the natural MIDs of `formula` with 0, 1, 2, ...
    // of its `tracer` atoms taken out as label atoms.
    labelFitResult(const MID& labelled, const std::string& formula,
                   const tools::NaturalMIDCalculator& calculator, const std::string& tracer);
    labelFitResult(const MIDList& labelled, const std::string& formula,
                   const tools::NaturalMIDCalculator& calculator, const std::string& tracer);

    // 1 - chi^2 / TSS, or -1.
    double getValue() const { return value; }
    // Entry l for l label atoms (replicates: mean per mass shift).
    const std::vector<double>& getValues() const { return values; }
    // Half-width per value, -1 where there is none.
    const std::vector<double>& getCI() const { return ci; }

private:
    void fit(const MIDList& labelled, const MIDList& unlabelled, double correction);
    void fitByFormula(const MIDList& labelled, const std::string& formula,
                      const tools::NaturalMIDCalculator& calculator, const std::string& tracer);
    void summarizeReplicates(const MIDList& replicates);
    // Least squares y = X c for a row-major X of rows x n; fills all three fields.
    void solve(const std::vector<double>& X, const std::vector<double>& y, std::size_t rows,
               std::size_t n);
    void setNotComputed();

    double value;
    std::vector<double> values;
    std::vector<double> ci;
};

// Divides every entry by the sum of the entries, in place.
std::vector<double>& normalizeMID(std::vector<double>& mid);
// True when the first cluster's summed intensity is not below the second's.
bool compareIntensity(const reducedFragment& a, const reducedFragment& b);

#endif
