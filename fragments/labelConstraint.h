#ifndef FRAGMENTS_LABELCONSTRAINT_H
#define FRAGMENTS_LABELCONSTRAINT_H

// Narrows candidate fragments by the label information of labelled spectra:
// one pass per labelled spectrum, chained, so a candidate must satisfy all.
// The caller's list is never modified; each pass builds a new list of copies
// of the kept candidates in their order.
//
// A pass whose tracer atoms lie outside the molecule, or whose candidates'
// atom sets do not have one bit per atom of the molecule (a selection made for
// another molecule), is skipped with a "WARNING: " line and leaves the list as
// it is.

#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"

#include <boost/dynamic_bitset.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

class addLabelConstraint {
public:
    typedef std::vector<resultFragment> ResultList;

    addLabelConstraint();
    // Entry i of `mids`, `atoms` and `tracerMatchesMolecule` belongs to one
    // labelled spectrum; the passes run here, in index order. With no entries
    // the result is the caller's list itself.
    addLabelConstraint(const boost::shared_ptr<moleculeStructure>& molecule,
                       const boost::shared_ptr<ResultList>& results,
                       const std::vector<std::vector<double> >& mids,
                       const std::vector<std::vector<int> >& atoms,
                       const std::vector<bool>& tracerMatchesMolecule);
    virtual ~addLabelConstraint();

    boost::shared_ptr<ResultList> getResults() const { return results; }

private:
    // Keeps candidates whose tracer count is a position of `mid` holding at
    // least 0.1; a MID of {-1} keeps none.
    void filterByLabelCount(const std::vector<double>& mid, const std::vector<int>& atoms);
    // Keeps candidates whose tracer count equals the shift (the MID's
    // length); a MID without a shift ({-1}, or empty) keeps all.
    void filterByShift(const std::vector<double>& mid, const std::vector<int>& atoms);
    // False, with a warning, when the pass cannot run safely.
    bool buildTracerSet(const std::vector<int>& atoms);
    // Moves every candidate accepted by `keep` (tracer count -> bool) into a
    // new current list.
    template <typename Keep>
    void keepByTracerCount(Keep keep);

    boost::shared_ptr<moleculeStructure> molecule;
    boost::shared_ptr<ResultList> results;
    boost::shared_ptr<ResultList> filtered;
    boost::dynamic_bitset<> tracers;
    boost::dynamic_bitset<> scratch;
    std::vector<char> kept;
};

#endif
