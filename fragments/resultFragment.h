#ifndef FRAGMENTS_RESULTFRAGMENT_H
#define FRAGMENTS_RESULTFRAGMENT_H

#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/shared_ptr.hpp>
#include <lemon/list_graph.h>

// One candidate fragment of a bond-cut calculation. Copies share the
// component map, component ids, formula and error vector: result lists are
// copied freely by the views and the label filters, and the component map of
// one cut set is shared by every candidate that cut set produced.
class resultFragment {
public:
    typedef lemon::ListGraph::NodeMap<int> ComponentMap;

    // Empty record with valid (empty) shared members, so that containers and
    // models can hold default-built values safely.
    resultFragment()
        : componentIds(new std::vector<int>()),
          formula(new std::string()),
          score(0.0),
          averageError(0.0),
          maxError(0.0),
          errors(new std::vector<double>())
    {
    }

    // Shares the component map and the errors with the caller; the component
    // ids and the formula get objects of their own.
    resultFragment(const boost::shared_ptr<ComponentMap>& componentMap_,
                   const std::vector<int>& componentIds_,
                   const std::string& formula_,
                   double score_,
                   const std::string& backboneAtoms_,
                   double averageError_,
                   double maxError_,
                   const boost::shared_ptr<std::vector<double> >& errors_,
                   const std::string& cutSize_,
                   const boost::dynamic_bitset<>& atomSet_,
                   const std::string& evenElectron_)
        : componentMap(componentMap_),
          componentIds(new std::vector<int>(componentIds_)),
          formula(new std::string(formula_)),
          score(score_),
          backboneAtoms(backboneAtoms_),
          averageError(averageError_),
          maxError(maxError_),
          errors(errors_),
          cutSize(cutSize_),
          atomSet(atomSet_),
          evenElectron(evenElectron_)
    {
    }

    // Component number of every atom for the cut set that produced this
    // candidate.
    boost::shared_ptr<ComponentMap> componentMap;
    // Components forming the fragment, ascending: one, or two or three for
    // unions.
    boost::shared_ptr<std::vector<int> > componentIds;
    boost::shared_ptr<std::string> formula;
    // Cosine similarity of natural and measured isotope pattern; not a number
    // when no measured cluster holds the target.
    double score;
    // Labels of the fragment's backbone atoms run together (C1C2N1).
    std::string backboneAtoms;
    double averageError;
    double maxError;
    // 100 first, then one error per compared peak.
    boost::shared_ptr<std::vector<double> > errors;
    // Bonds of the first cut set that found the fragment, "1" to "4".
    std::string cutSize;
    // Every atom of the fragment by atom index, hydrogens included.
    boost::dynamic_bitset<> atomSet;
    // "Yes" or "No".
    std::string evenElectron;
};

#endif
