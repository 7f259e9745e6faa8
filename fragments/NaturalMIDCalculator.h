#ifndef FRAGMENTS_NATURALMIDCALCULATOR_H
#define FRAGMENTS_NATURALMIDCALCULATOR_H

#include "fragments/MIDCalculatorException.h"

#include <cstddef>
#include <istream>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// Natural mass isotopomer distributions (MIDs) of sum formulas. Entry k of a
// MID is the probability of the shift M+k in whole mass units from the
// lightest isotopic form; values are neither normalised nor rounded.
//
// Read-only after construction or load(), so one instance may serve several
// threads at once. Every failure throws MIDCalculatorException.
class NaturalMIDCalculator {
public:
    // (exact mass, abundance as a fraction), ascending mass, equal masses by
    // ascending abundance: front() is the lightest isotope, back() the heaviest.
    typedef std::list<std::pair<double, double> > IsotopeList;
    typedef std::map<std::string, IsotopeList> IsotopeTable;
    // Element symbol -> count, in byte order of the symbols.
    typedef std::map<std::string, std::size_t> ElementCounts;

    // Text of a four-column isotope table (symbol, mass number, exact mass,
    // abundance in percent), e.g. the whole of ":/isotopes.csv".
    explicit NaturalMIDCalculator(const std::string& tableText);
    // Loads a table file with abundances in percent. A string literal picks
    // this form; pass table text as a std::string.
    explicit NaturalMIDCalculator(const char* fileName);
    ~NaturalMIDCalculator();

    // Calculator on the embedded table at `path`. A table that cannot be
    // opened is reported with "File <name> not read" on standard output and
    // leaves the calculator empty (computations then refuse).
    static NaturalMIDCalculator fromEmbeddedTable(const char* path = ":/isotopes.csv");

    // Replaces the table by the file's rows; `percent` says the abundances
    // are in percent rather than fractions. Throws "No such file: <name>"
    // (table left empty).
    void load(const char* fileName, bool percent);
    // Adds the stream's rows to the table and sorts the isotope lists.
    void readTable(std::istream& in, bool percent);

    std::list<std::string> getElements() const;
    const IsotopeTable& getTable() const { return table_; }
    bool isEmpty() const { return table_.empty(); }

    // "^([A-Z][a-z]?\d*)+$"; repeated symbols are summed, a missing count
    // is 1, a count of 0 keeps an entry that later computations skip.
    // Throws "Invalid formula string: <formula>". Does not use the table.
    static ElementCounts parseFormula(const std::string& formula);

    // Largest heaviest nominal mass of a default-length MID, and largest
    // requested length.
    static constexpr std::size_t maxMIDMass = 100000;

    // MID of `length` entries; length 0 means floor(heaviestMass) + 1.
    // Throws "Heaviest mass above 100000!" when that whole part exceeds
    // maxMIDMass and "MID length above 100000!" for a longer `length`.
    std::vector<double> calculateMID(const std::string& formula, std::size_t length = 0) const;
    std::vector<double> calculateMID(const ElementCounts& counts, std::size_t length = 0) const;
    // Same into `mid` (resized), reusing its storage: the form for inner loops.
    void calculateMID(const ElementCounts& counts, std::size_t length, std::vector<double>& mid) const;

    double heaviestMass(const ElementCounts& counts) const;
    double heaviestMass(const std::string& formula) const;
    double lightestMass(const ElementCounts& counts) const;
    double lightestMass(const std::string& formula) const;

private:
    // Per element, the isotope list reduced to (nominal shift, abundance),
    // built once per table so MIDs need no rounding or lookups per call.
    struct ShiftPattern {
        bool validMasses = true;
        std::vector<std::pair<std::size_t, double> > shifts;
    };

    // Counts above this use repeated squaring of the element's pattern.
    static constexpr std::size_t kStepwiseCountLimit = 64;
    // pattern^count cut to n entries, in thread-local storage.
    static const double* patternPower(const ShiftPattern& pattern, std::size_t count, std::size_t n,
                                      std::size_t& length);

    void rebuildPatterns();
    const IsotopeList& isotopesOf(const std::string& symbol) const;
    void requireTable() const;

    IsotopeTable table_;
    std::map<std::string, ShiftPattern> patterns_;
};

} // namespace tools

#endif
