#include "fragments/addNitrogenConstraint.h"

#include "fragments/Resources.h"
#include "fragments/elementTable.h"
#include "fragments/tableFields.h"

#include <boost/regex.hpp>

#include <limits>
#include <sstream>

addNitrogenConstraint::addNitrogenConstraint() = default;

addNitrogenConstraint::addNitrogenConstraint(
    const boost::shared_ptr<std::vector<resultFragment> >& candidates,
    const boost::shared_ptr<moleculeStructure>& molecule)
{
    std::istringstream in(embeddedTableText(":/isotopes_mirel.csv", "File isotopes not read"));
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
    readElementProperties(in, elementProperties);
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
        if (!digits.empty() && !wholeNumberField(digits, n))
            return ElementCounts();
        std::size_t& entry = counts[(*it)[1].str()];
        if (n > std::numeric_limits<std::size_t>::max() - entry)
            return ElementCounts();
        entry += n;
    }
    return counts;
}

unsigned int addNitrogenConstraint::countAtomsWithValence(const ElementCounts& counts, int valence) const
{
    return static_cast<unsigned int>(::countAtomsWithValence(elementProperties, counts, valence));
}

float addNitrogenConstraint::ringsPlusDoubleBonds(const ElementCounts& counts) const
{
    // Every element by its valence, phosphorus included.
    return ::ringsPlusDoubleBonds(elementProperties, counts);
}
