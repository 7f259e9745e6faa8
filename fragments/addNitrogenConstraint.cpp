#include "fragments/addNitrogenConstraint.h"

#include "fragments/Resources.h"

#include <boost/regex.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

addNitrogenConstraint::addNitrogenConstraint() = default;

addNitrogenConstraint::addNitrogenConstraint(
    const boost::shared_ptr<std::vector<resultFragment> >& candidates,
    const boost::shared_ptr<moleculeStructure>& molecule)
{
    std::string text;
    if (!readEmbeddedTable(":/isotopes_mirel.csv", text)) {
        std::cout << "File isotopes not read" << std::endl;
        text.clear();
    }
    std::istringstream in(text);
    readElementTable(in);

    // The values feed no decision yet; they are worked out so that a rule
    // added here sees them computed the same way.
    if (molecule)
        (void)molecule->countNitrogens();
    if (candidates)
        for (const resultFragment& candidate : *candidates)
            if (candidate.formula)
                (void)ringsPlusDoubleBonds(parseFormula(*candidate.formula));
}

addNitrogenConstraint::~addNitrogenConstraint() = default;

namespace {

// Whole fields only: a value read in part would shift the rest of the row
// into the wrong columns.
bool wholeNumber(const std::string& token, unsigned int& value)
{
    const char* end = token.data() + token.size();
    const auto res = std::from_chars(token.data(), end, value);
    return res.ec == std::errc() && res.ptr == end;
}

bool wholeReal(const std::string& token, double& value)
{
    const char* end = token.data() + token.size();
    const auto res = std::from_chars(token.data(), end, value, std::chars_format::general);
    return res.ec == std::errc() && res.ptr == end && std::isfinite(value);
}

} // namespace

void addNitrogenConstraint::readElementTable(std::istream& in)
{
    if (!in)
        return;
    std::string symbol, fields[5];
    unsigned int massNumber = 0;
    unsigned int valence = 0;
    double exactMass = 0.0;
    double abundance = 0.0;
    double electronegativity = 0.0;
    while (in >> symbol >> fields[0] >> fields[1] >> fields[2] >> fields[3] >> fields[4]) {
        if (!wholeNumber(fields[0], massNumber) || !wholeReal(fields[1], exactMass)
            || !wholeReal(fields[2], abundance) || !wholeNumber(fields[3], valence)
            || !wholeReal(fields[4], electronegativity))
            break;
        elementProperties[symbol] = std::make_pair(valence, electronegativity);
    }
}

addNitrogenConstraint::ElementCounts addNitrogenConstraint::parseFormula(const std::string& formula)
{
    static const boost::regex whole("^([A-Z][a-z]?\\d*)+$");
    static const boost::regex token("([A-Z][a-z]?)(\\d*)");
    ElementCounts counts;
    if (!boost::regex_match(formula, whole))
        return counts;
    for (boost::sregex_iterator it(formula.begin(), formula.end(), token), end; it != end; ++it) {
        const std::string digits = (*it)[2].str();
        std::size_t n = 1;
        if (!digits.empty()) {
            const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
                return ElementCounts();
        }
        std::size_t& entry = counts[(*it)[1].str()];
        if (n > std::numeric_limits<std::size_t>::max() - entry)
            return ElementCounts();
        entry += n;
    }
    return counts;
}

unsigned int addNitrogenConstraint::countAtomsWithValence(const ElementCounts& counts, int valence) const
{
    std::size_t n = 0;
    for (const auto& element : elementProperties) {
        if (static_cast<int>(element.second.first) != valence)
            continue;
        const auto it = counts.find(element.first);
        if (it != counts.end())
            n += it->second;
    }
    return static_cast<unsigned int>(n);
}

float addNitrogenConstraint::ringsPlusDoubleBonds(const ElementCounts& counts) const
{
    // Every element by its valence, phosphorus included.
    double twiceExcess = 0.0;
    for (const auto& element : counts) {
        const auto it = elementProperties.find(element.first);
        if (it == elementProperties.end())
            continue;
        twiceExcess += static_cast<double>(element.second)
                       * (static_cast<double>(it->second.first) - 2.0);
    }
    return static_cast<float>((twiceExcess + 2.0) * 0.5);
}
