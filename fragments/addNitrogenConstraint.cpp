#include "fragments/addNitrogenConstraint.h"

#include "fragments/Resources.h"

#include <boost/regex.hpp>

#include <charconv>
#include <iostream>
#include <locale>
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

void addNitrogenConstraint::readElementTable(std::istream& in)
{
    if (!in)
        return;
    in.imbue(std::locale::classic());
    std::string symbol;
    unsigned int massNumber = 0;
    double exactMass = 0.0;
    double abundance = 0.0;
    unsigned int valence = 0;
    double electronegativity = 0.0;
    while (in >> symbol >> massNumber >> exactMass >> abundance >> valence >> electronegativity)
        elementProperties[symbol] = std::make_pair(valence, electronegativity);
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
        counts[(*it)[1].str()] += n;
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
