#ifndef FRAGMENTS_MOLECULESTRUCTURE_H
#define FRAGMENTS_MOLECULESTRUCTURE_H

// One molecule as an undirected LEMON graph: atoms are nodes, bonds are edges,
// every property lives in a graph map beside it.
//
// Orders every caller relies on (ListGraph gives them as long as nothing is
// erased, and nothing ever is):
// - atoms (NodeIt): descending atom index, the most recently created first;
//   node id == atom index;
// - bonds (EdgeIt): grouped by first atom (u), groups in atom order, within a
//   group the most recently created bond first; edge id == creation order
//   (input bonds in input order, then the hydrogen bonds);
// - incident bonds of an atom (IncEdgeIt / OutArcIt): most recent first.
//
// Errors: malformed MOL input, bond atom numbers outside the atom list, bond
// types other than 1, 2, 3, element symbols the element table lacks and an
// empty element table throw gcms::ParserException (a member of the
// gcms::GCMSScanException family) naming the cause; no half-built molecule
// results. A MOL file that cannot be opened gives a molecule without atoms.
//
// Every map handed out keeps the graph alive, so a holder of a map alone may
// outlive the molecule safely.

#include <boost/dynamic_bitset.hpp>
#include <boost/shared_ptr.hpp>
#include <lemon/dim2.h>
#include <lemon/list_graph.h>

#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class moleculeStructure {
public:
    typedef lemon::ListGraph Graph;
    typedef lemon::ListGraph::NodeMap<bool> BoolNodeMap;
    typedef lemon::ListGraph::NodeMap<std::string> StringNodeMap;
    typedef lemon::ListGraph::NodeMap<int> IntNodeMap;
    typedef lemon::ListGraph::NodeMap<lemon::dim2::Point<double> > PointNodeMap;
    typedef lemon::ListGraph::EdgeMap<int> IntEdgeMap;
    typedef lemon::ListGraph::EdgeMap<bool> BoolEdgeMap;
    typedef lemon::ListGraph::EdgeMap<std::string> StringEdgeMap;
    typedef lemon::ListGraph::EdgeMap<boost::dynamic_bitset<> > BitsetEdgeMap;

    // (symbol, (x, y)) per atom in input order.
    typedef std::vector<std::pair<std::string, std::pair<double, double> > > AtomList;
    // ((first atom, second atom), order) per bond, atom numbers 1-based.
    typedef std::vector<std::pair<std::pair<int, int>, int> > BondList;

    typedef std::map<std::string, std::list<std::pair<double, double> > > IsotopeTable;
    typedef std::map<std::string, std::pair<unsigned int, double> > ElementProperties;

    // Empty shell without a graph; every operation on it is a no-op.
    moleculeStructure();
    // Reads the element table from `elementTable` (text of ":/isotopes_mirel.csv"),
    // the prime and bond-energy resources, then the MOL file.
    moleculeStructure(const char* molFile, const std::string& elementTable);
    // Loads ":/isotopes_mirel.csv" itself; atom numbers in `bonds` are 1-based.
    moleculeStructure(const AtomList& atoms, const BondList& bonds);
    virtual ~moleculeStructure();

    const boost::shared_ptr<Graph>& getGraph() const { return graph; }
    const boost::shared_ptr<BoolNodeMap>& getBackboneFlags() const { return isBackbone; }
    const boost::shared_ptr<StringNodeMap>& getAtomLabels() const { return atomLabels; }
    const boost::shared_ptr<StringNodeMap>& getAtomSymbols() const { return atomSymbols; }
    const boost::shared_ptr<IntNodeMap>& getAtomNominalMasses() const { return atomNominalMasses; }
    const boost::shared_ptr<IntNodeMap>& getAtomIndices() const { return atomIndices; }
    const boost::shared_ptr<PointNodeMap>& getAtomCoordinates() const { return atomCoordinates; }
    const boost::shared_ptr<IntEdgeMap>& getBondOrders() const { return bondOrders; }
    const boost::shared_ptr<BoolEdgeMap>& getBackboneBonds() const { return backboneBonds; }
    const boost::shared_ptr<StringEdgeMap>& getLeavingGroupFormulas() const { return leavingGroupFormulas; }
    const boost::shared_ptr<BitsetEdgeMap>& getLeavingGroupAtoms() const { return leavingGroupAtoms; }
    const boost::shared_ptr<boost::dynamic_bitset<> >& getBackboneAtoms() const { return backboneAtoms; }
    int getAtomCount() const { return atomCount; }

    // Counts of the MOL counts line; 0 when built from lists.
    int getMolAtomCount() const { return molAtomCount; }
    int getMolBondCount() const { return molBondCount; }
    const std::vector<int>& getPrimes() const { return primes; }
    const std::map<std::string, int>& getBondEnergies() const { return bondEnergies; }
    const IsotopeTable& getIsotopes() const { return isotopes; }
    const ElementProperties& getElementProperties() const { return elementProperties; }

    int countNitrogens() const;
    // Sum of all nominal masses, hydrogens included.
    int getNominalMass() const;
    // Indices of non-backbone hydrogens, in atom order.
    std::vector<int> getNonBackboneHydrogens() const;
    int countAtomsWithValence(int valence) const;

    // Element lookups. A symbol the table lacks writes "No such symbol: "
    // and gives -1.
    int elementNominalMass(const std::string& symbol) const;
    int elementValence(const std::string& symbol) const;
    // Truncated toward zero (2.5 gives 2).
    int elementElectronegativity(const std::string& symbol) const;

    // Every atom becomes a labelled backbone atom; backboneAtoms is replaced
    // by a new set. Backbone bonds and leaving groups are left as they are.
    void initAtomLabels();
    // The listed atoms become the backbone (in place), labels are renumbered,
    // backbone bonds and leaving groups recomputed.
    void setBackbone(const std::vector<int>& atomIndices);
    void markBackboneBonds();
    void computeLeavingGroups();
    void mergeLeavingGroups();
    // Hydrogens on carbons bonded to silicon: carbons in atom order, each
    // carbon's hydrogens in incident-bond order.
    std::vector<int> silylMethylHydrogens() const;
    // Carbons and nitrogens outside silyl and oxime groups become the
    // labelled backbone; backbone bonds and leaving groups are left alone.
    void detectBackbone();

    // Element table rows: symbol, mass number, exact mass, abundance %,
    // valence, electronegativity. Reading stops at the first incomplete row.
    void readIsotopeTable(std::istream& in);
    void readIsotopeTableFile(const char* path);
    void readPrimeNumbers(const std::string& text);
    void readBondEnergies(const std::string& text);
    // Key: first symbol, second symbol, order digit ("SiO1"). A missing key
    // writes "No such symbol: " and gives -1.
    int bondEnergy(const std::string& key) const;

private:
    moleculeStructure(const moleculeStructure&) = delete;
    moleculeStructure& operator=(const moleculeStructure&) = delete;

    void loadAuxiliaryTables();
    void readMolFile(const char* path);
    void buildGraph(const AtomList& atoms, const BondList& bonds);
    void addImplicitHydrogens(IntNodeMap& valence, IntNodeMap& bondOrderSum);
    Graph::Node addHydrogen(Graph::Node atom, const lemon::dim2::Point<double>& position,
                            IntNodeMap& valence, IntNodeMap& bondOrderSum);

    boost::shared_ptr<BoolNodeMap> isBackbone;
    boost::shared_ptr<StringNodeMap> atomLabels;
    boost::shared_ptr<StringNodeMap> atomSymbols;
    boost::shared_ptr<IntNodeMap> atomNominalMasses;
    boost::shared_ptr<IntNodeMap> atomIndices;
    boost::shared_ptr<PointNodeMap> atomCoordinates;
    boost::shared_ptr<IntEdgeMap> bondOrders;
    boost::shared_ptr<BoolEdgeMap> backboneBonds;
    boost::shared_ptr<StringEdgeMap> leavingGroupFormulas;
    boost::shared_ptr<BitsetEdgeMap> leavingGroupAtoms;
    boost::shared_ptr<boost::dynamic_bitset<> > backboneAtoms;
    std::vector<int> primes;
    boost::shared_ptr<Graph> graph;
    IsotopeTable isotopes;
    ElementProperties elementProperties;
    std::map<std::string, int> bondEnergies;
    int molAtomCount;
    int molBondCount;
    int atomCount;
};

#endif
