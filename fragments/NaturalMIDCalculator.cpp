#include "fragments/NaturalMIDCalculator.h"

#include "fragments/Resources.h"
#include "fragments/formulaTokens.h"
#include "fragments/tableFields.h"
#include "gcms/model/GslSupport.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

namespace tools {

namespace {

// Isotope masses are rounded to whole numbers held as 32-bit integers; a mass
// outside that range has no nominal shift.
bool nominalMass(double mass, std::int64_t& nominal)
{
    const double r = std::round(mass);
    if (!(r >= static_cast<double>(std::numeric_limits<std::int32_t>::min())
          && r <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return false;
    nominal = static_cast<std::int64_t>(r);
    return true;
}

// Name used in the "not read" note: ":/isotopes.csv" -> "isotopes".
std::string tableName(const std::string& path)
{
    std::string name = path;
    const std::string::size_type slash = name.find_last_of("/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    else if (!name.empty() && name[0] == ':')
        name.erase(0, 1);
    const std::string::size_type dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// to[0, len) += alpha * from[0, len)
void addScaled(double alpha, const double* from, double* to, std::size_t len)
{
    if (len == 0)
        return;
    gsl_vector_const_view x = gsl_vector_const_view_array(from, len);
    gsl_vector_view y = gsl_vector_view_array(to, len);
    if (gsl_blas_daxpy(alpha, &x.vector, &y.vector) != GSL_SUCCESS)
        throw MIDCalculatorException("Isotope distribution product failed!");
}

// out = (a * b) cut to n entries; returns the length written. `out` must not
// overlap a or b.
std::size_t convolve(const double* a, std::size_t la, const double* b, std::size_t lb, std::size_t n,
                     double* out)
{
    const std::size_t length = std::min(n, la + lb - 1);
    std::fill(out, out + length, 0.0);
    for (std::size_t j = 0; j < lb && j < n; ++j)
        if (b[j] != 0.0)
            addScaled(b[j], a, out + j, std::min(la, n - j));
    return length;
}

} // namespace

NaturalMIDCalculator::NaturalMIDCalculator(const std::string& tableText)
{
    std::istringstream in(tableText);
    readTable(in, true);
}

NaturalMIDCalculator::NaturalMIDCalculator(const char* fileName)
{
    load(fileName, true);
}

NaturalMIDCalculator::~NaturalMIDCalculator() = default;

NaturalMIDCalculator NaturalMIDCalculator::fromEmbeddedTable(const char* path)
{
    const std::string where = path ? path : "";
    return NaturalMIDCalculator(embeddedTableText(where.c_str(), "File " + tableName(where) + " not read"));
}

void NaturalMIDCalculator::load(const char* fileName, bool percent)
{
    table_.clear();
    patterns_.clear();
    const std::string name = fileName ? fileName : "";
    std::ifstream in;
    if (!name.empty())
        in.open(name.c_str(), std::ios::in);
    if (!in.is_open())
        throw MIDCalculatorException("No such file: " + name);
    readTable(in, percent);
}

void NaturalMIDCalculator::readTable(std::istream& in, bool percent)
{
    // Fields are whole tokens, so a malformed value ends the table instead of
    // being read in part and shifting every later field.
    std::string fields[4];
    for (;;) {
        int read = 0;
        while (read < 4 && in >> fields[read])
            ++read;
        unsigned long massNumber = 0;
        double mass = 0.0;
        double abundance = 0.0;
        if (read < 4 || !wholeNumberField(fields[1], massNumber) || !realNumberField(fields[2], mass)
            || !realNumberField(fields[3], abundance))
            break;
        table_[fields[0]].push_back(std::make_pair(mass, percent ? abundance / 100.0 : abundance));
    }
    for (auto& element : table_)
        element.second.sort();
    rebuildPatterns();
}

void NaturalMIDCalculator::rebuildPatterns()
{
    patterns_.clear();
    for (const auto& element : table_) {
        ShiftPattern& pattern = patterns_[element.first];
        const IsotopeList& isotopes = element.second;
        if (isotopes.empty())
            continue;
        std::int64_t base = 0;
        if (!nominalMass(isotopes.front().first, base)) {
            pattern.validMasses = false;
            continue;
        }
        for (const auto& isotope : isotopes) {
            std::int64_t nominal = 0;
            if (!nominalMass(isotope.first, nominal) || nominal < base) {
                pattern.validMasses = false;
                break;
            }
            const std::size_t shift = static_cast<std::size_t>(nominal - base);
            // Rows of one nominal mass are one isotope written twice (the
            // list is sorted, so the heavier or more abundant row wins);
            // adding them would count that isotope twice.
            if (!pattern.shifts.empty() && pattern.shifts.back().first == shift)
                pattern.shifts.back().second = isotope.second;
            else
                pattern.shifts.push_back(std::make_pair(shift, isotope.second));
        }
    }
}

std::list<std::string> NaturalMIDCalculator::getElements() const
{
    std::list<std::string> elements;
    for (const auto& element : table_)
        elements.push_back(element.first);
    return elements;
}

NaturalMIDCalculator::ElementCounts NaturalMIDCalculator::parseFormula(const std::string& formula)
{
    ElementCounts counts;
    if (!scanFormulaTokens(formula, counts))
        throw MIDCalculatorException("Invalid formula string: " + formula);
    return counts;
}

void NaturalMIDCalculator::requireTable() const
{
    // Without a table every mass would be undefined; refuse rather than
    // hand out a distribution of nothing.
    if (table_.empty())
        throw MIDCalculatorException("Isotope table is empty!");
}

const NaturalMIDCalculator::IsotopeList& NaturalMIDCalculator::isotopesOf(const std::string& symbol) const
{
    const IsotopeTable::const_iterator it = table_.find(symbol);
    if (it == table_.end())
        throw MIDCalculatorException("No such symbol: " + symbol);
    if (it->second.empty())
        throw MIDCalculatorException("No isotopes for element!");
    return it->second;
}

double NaturalMIDCalculator::heaviestMass(const ElementCounts& counts) const
{
    requireTable();
    double mass = 0.0;
    for (const auto& element : counts) {
        if (element.second == 0)
            continue;
        mass += static_cast<double>(element.second) * isotopesOf(element.first).back().first;
    }
    return mass;
}

double NaturalMIDCalculator::heaviestMass(const std::string& formula) const
{
    return heaviestMass(parseFormula(formula));
}

double NaturalMIDCalculator::lightestMass(const ElementCounts& counts) const
{
    requireTable();
    double mass = 0.0;
    for (const auto& element : counts) {
        if (element.second == 0)
            continue;
        mass += static_cast<double>(element.second) * isotopesOf(element.first).front().first;
    }
    return mass;
}

double NaturalMIDCalculator::lightestMass(const std::string& formula) const
{
    return lightestMass(parseFormula(formula));
}

std::vector<double> NaturalMIDCalculator::calculateMID(const std::string& formula, std::size_t length) const
{
    std::vector<double> mid;
    calculateMID(parseFormula(formula), length, mid);
    return mid;
}

std::vector<double> NaturalMIDCalculator::calculateMID(const ElementCounts& counts, std::size_t length) const
{
    std::vector<double> mid;
    calculateMID(counts, length, mid);
    return mid;
}

void NaturalMIDCalculator::calculateMID(const ElementCounts& counts, std::size_t length,
                                        std::vector<double>& mid) const
{
    requireTable();
    // Check every element before any work, so a failure leaves `mid` alone.
    for (const auto& element : counts) {
        if (element.second == 0)
            continue;
        isotopesOf(element.first);
        if (!patterns_.at(element.first).validMasses)
            throw MIDCalculatorException("Invalid isotope mass!");
    }

    // One entry per mass unit: a few bytes of formula ("Yb963296") could
    // otherwise ask for gigabytes and minutes of work, so heavy formulas and
    // long lengths are refused before anything is allocated.
    std::size_t n = length;
    if (n == 0) {
        const double heaviest = heaviestMass(counts);
        if (!(heaviest >= 0.0))
            throw MIDCalculatorException("Invalid isotope mass!");
        if (heaviest >= static_cast<double>(maxMIDMass + 1))
            throw MIDCalculatorException("Heaviest mass above 100000!");
        n = static_cast<std::size_t>(heaviest) + 1;
    } else if (n > maxMIDMass) {
        throw MIDCalculatorException("MID length above 100000!");
    }

    disableGslAbort();
    // Applying an element's transition matrix T to the distribution is a
    // truncated convolution: each isotope adds its abundance times the
    // distribution shifted by its nominal shift. Doing that c times equals
    // T^c v without forming any N x N matrix. Large counts raise the
    // element's pattern to the power c by squaring instead, so the cost grows
    // with log c rather than c.
    thread_local std::vector<double> scratch;
    if (scratch.size() < n)
        scratch.resize(n);
    mid.assign(n, 0.0);
    mid[0] = 1.0;
    double* current = mid.data();
    double* next = scratch.data();
    std::size_t support = 1; // entries at or beyond this index are zero

    for (const auto& element : counts) {
        if (element.second == 0)
            continue;
        const ShiftPattern& pattern = patterns_.find(element.first)->second;
        if (element.second > kStepwiseCountLimit) {
            std::size_t powerLength = 0;
            const double* power = patternPower(pattern, element.second, n, powerLength);
            support = convolve(current, support, power, powerLength, n, next);
            std::swap(current, next);
            continue;
        }
        const std::size_t widest = pattern.shifts.back().first;
        for (std::size_t step = 0; step < element.second; ++step) {
            const std::size_t nextSupport = widest >= n - support ? n : support + widest;
            std::fill(next, next + nextSupport, 0.0);
            for (const auto& shift : pattern.shifts) {
                if (shift.first >= n)
                    break;
                addScaled(shift.second, current, next + shift.first, std::min(support, n - shift.first));
            }
            std::swap(current, next);
            support = nextSupport;
        }
    }

    if (current != mid.data())
        std::copy(current, current + support, mid.data());
    std::fill(mid.begin() + static_cast<std::ptrdiff_t>(support), mid.end(), 0.0);
}

const double* NaturalMIDCalculator::patternPower(const ShiftPattern& pattern, std::size_t count, std::size_t n,
                                                 std::size_t& length)
{
    thread_local std::vector<double> base, result, spare;
    if (base.size() < n) {
        base.resize(n);
        result.resize(n);
        spare.resize(n);
    }
    std::size_t baseLength = 1;
    std::fill(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
    for (const auto& shift : pattern.shifts) {
        if (shift.first >= n)
            break;
        base[shift.first] = shift.second;
        baseLength = shift.first + 1;
    }
    result[0] = 1.0;
    std::size_t resultLength = 1;
    for (;;) {
        if (count & 1u) {
            resultLength = convolve(result.data(), resultLength, base.data(), baseLength, n, spare.data());
            result.swap(spare);
        }
        count >>= 1;
        if (count == 0)
            break;
        baseLength = convolve(base.data(), baseLength, base.data(), baseLength, n, spare.data());
        base.swap(spare);
    }
    length = resultLength;
    return result.data();
}

} // namespace tools
