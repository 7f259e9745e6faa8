/*
 * Filters candidate fragments by how many selected tracer atoms each contains. The constructor
 * runs the passes one after another; each turns its atom indices into the bitset tracers,
 * intersects it with every candidate's atomSet and keeps those whose count the pass accepts.
 * buildTracerSet must succeed before keepByTracerCount runs, as it fills tracers and establishes
 * that results exists and that the bitset sizes agree. What one pass leaves in results is the
 * input of the next.
 */
#include "fragments/labelConstraint.h"

#include <algorithm>
#include <iostream>

addLabelConstraint::addLabelConstraint() = default;

addLabelConstraint::addLabelConstraint(const boost::shared_ptr<moleculeStructure>& molecule_,
                                       const boost::shared_ptr<ResultList>& results_,
                                       const std::vector<std::vector<double> >& mids,
                                       const std::vector<std::vector<int> >& atoms,
                                       const std::vector<bool>& tracerMatchesMolecule)
    : molecule(molecule_), results(results_)
{
    // Only indices present in all three lists can be used; lengths 3, 2 and 3 give two passes.
    const std::size_t passes = std::min(mids.size(), std::min(atoms.size(), tracerMatchesMolecule.size()));
    if (passes != mids.size() || passes != atoms.size() || passes != tracerMatchesMolecule.size())
        std::cout << "WARNING: Label selections of different lengths (" << mids.size() << " MIDs, "
                  << atoms.size() << " atom lists, " << tracerMatchesMolecule.size()
                  << " flags); only the first " << passes << " are applied." << std::endl;
    for (std::size_t i = 0; i < passes; ++i) {
        if (tracerMatchesMolecule[i])
            filterByLabelCount(mids[i], atoms[i]);
        else
            filterByShift(mids[i], atoms[i]);
    }
}

addLabelConstraint::~addLabelConstraint() = default;

bool addLabelConstraint::buildTracerSet(const std::vector<int>& atoms)
{
    if (!results)
        return false;
    if (!molecule) {
        std::cout << "WARNING: Label constraint without a molecule; selection skipped." << std::endl;
        return false;
    }
    const int atomCount = molecule->getAtomCount();
    for (int index : atoms) {
        if (index < 0 || index >= atomCount) {
            std::cout << "WARNING: Tracer atom " << index << " is not an atom of the molecule ("
                      << atomCount << " atoms); label selection skipped." << std::endl;
            return false;
        }
    }
    const std::size_t bits = static_cast<std::size_t>(atomCount);
    for (const resultFragment& candidate : *results) {
        // boost::dynamic_bitset needs operands of equal size for &=, which keepByTracerCount
        // applies to every candidate.
        if (candidate.atomSet.size() != bits) {
            std::cout << "WARNING: Fragment atom set of " << candidate.atomSet.size()
                      << " atoms does not match the molecule's " << atomCount
                      << " atoms; label selection skipped." << std::endl;
            return false;
        }
    }
    tracers.resize(bits);
    // resize keeps the bits of an earlier pass, so they are cleared before this pass's atoms are
    // flipped in.
    tracers.reset();
    // Flipped, not set: an index listed twice cancels out.
    for (int index : atoms)
        tracers.flip(static_cast<std::size_t>(index));
    scratch.resize(bits);
    return true;
}

template <typename Keep>
void addLabelConstraint::keepByTracerCount(Keep keep)
{
    // Decide first, then copy into a list of the exact size: candidates are
    // costly to copy, so no copies from reallocation.
    kept.assign(results->size(), 0);
    std::size_t count = 0;
    for (std::size_t i = 0; i < results->size(); ++i) {
        scratch = (*results)[i].atomSet;
        scratch &= tracers;
        if (keep(scratch.count())) {
            kept[i] = 1;
            ++count;
        }
    }
    // A fresh list rather than the old one cleared: after an earlier pass filtered and results
    // point to the same list, which is still being read here.
    filtered.reset(new ResultList());
    filtered->reserve(count);
    for (std::size_t i = 0; i < results->size(); ++i)
        if (kept[i])
            filtered->push_back((*results)[i]);
    results = filtered;
}

void addLabelConstraint::filterByLabelCount(const std::vector<double>& mid, const std::vector<int>& atoms)
{
    if (!buildTracerSet(atoms))
        return;
    std::vector<bool> allowed(mid.size());
    // A MID of {0.6, 0.05, 0.35} allows tracer counts 0 and 2 but not 1.
    for (std::size_t k = 0; k < mid.size(); ++k)
        allowed[k] = mid[k] >= 0.1; // false for NaN and for the -1 of "no information"
    // The size test comes first, as a candidate may hold more tracer atoms than the MID has
    // positions; such a candidate is dropped.
    keepByTracerCount([&allowed](std::size_t count) { return count < allowed.size() && allowed[count]; });
}

void addLabelConstraint::filterByShift(const std::vector<double>& mid, const std::vector<int>& atoms)
{
    // No shift found: nothing to filter by. An empty MID counts the same.
    if (mid.empty() || mid[0] == -1.0)
        return;
    if (!buildTracerSet(atoms))
        return;
    // The length alone carries the shift: {0, 0, 1} keeps candidates with exactly three tracer
    // atoms.
    const std::size_t shift = mid.size();
    keepByTracerCount([shift](std::size_t count) { return count == shift; });
}
