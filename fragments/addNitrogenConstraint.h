#ifndef FRAGMENTS_ADDNITROGENCONSTRAINT_H
#define FRAGMENTS_ADDNITROGENCONSTRAINT_H

#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Nitrogen-rule helpers over a candidate list. Construction works out the
// nitrogen count and every candidate's ring-plus-double-bond value but
// removes no candidate: which ones the rule should drop is not settled, so
// the list stays exactly as it was.
class addNitrogenConstraint {
public:
    typedef std::map<std::string, std::size_t> ElementCounts;
    typedef std::map<std::string, std::pair<unsigned int, double> > ElementTable;

    addNitrogenConstraint();
    addNitrogenConstraint(const boost::shared_ptr<std::vector<resultFragment> >& candidates,
                          const boost::shared_ptr<moleculeStructure>& molecule);
    virtual ~addNitrogenConstraint();

    // Rows: symbol, mass number, exact mass, abundance, valence,
    // electronegativity; stops at the first incomplete row.
    void readElementTable(std::istream& in);
    // Like the isotope calculator's parser, but a formula that does not
    // parse gives empty counts instead of an exception.
    static ElementCounts parseFormula(const std::string& formula);
    unsigned int countAtomsWithValence(const ElementCounts& counts, int valence) const;
    // 1 + sum over atoms of (valence - 2) / 2, with the table's valences.
    float ringsPlusDoubleBonds(const ElementCounts& counts) const;

    const ElementTable& getElementProperties() const { return elementProperties; }

private:
    ElementTable elementProperties;
};

#endif
