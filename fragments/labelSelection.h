#ifndef FRAGMENTS_LABELSELECTION_H
#define FRAGMENTS_LABELSELECTION_H

#include <vector>

// Label data of one labelled spectrum as the shell keeps it: plain value
// record, copies are deep.
struct labelSelection {
    // One label MID per ion cluster of the measured spectrum, in cluster
    // order; a MID whose first value is -1 carries no label information.
    std::vector<std::vector<double> > mids;
    // Selected tracer atoms as 0-based atom indices of the molecule.
    std::vector<int> atoms;
    // The mode the MIDs were made with: tracer atoms of the molecule itself
    // (fit), or a tracer from elsewhere (mass shift).
    bool tracerMatchesMolecule = true;
};

#endif
