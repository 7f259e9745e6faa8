/*
 * Loads the element table, then evaluates the nitrogen count and each candidate's
 * ring-plus-double-bond value and discards the results. The table has to be read before the
 * valence-based helpers are called, since they look valences up in elementProperties; the default
 * constructor leaves that table empty.
 */
#include "fragments/addNitrogenConstraint.h"

#include "fragments/Resources.h"
#include "fragments/elementTable.h"
#include "fragments/formulaTokens.h"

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
    ElementCounts counts;
    // On failure the scan may already have filled some entries, e.g. C and H of "CH3?", so a fresh
    // empty map is returned instead.
    if (!scanFormulaTokens(formula, counts))
        return ElementCounts();
    return counts;
}

unsigned int addNitrogenConstraint::countAtomsWithValence(const ElementCounts& counts, int valence) const
{
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function.
    return static_cast<unsigned int>(::countAtomsWithValence(elementProperties, counts, valence));
}

float addNitrogenConstraint::ringsPlusDoubleBonds(const ElementCounts& counts) const
{
    // Every element by its valence, phosphorus included.
    return ::ringsPlusDoubleBonds(elementProperties, counts);
}
