// Molecule graph built from atom and bond lists: fixed atom and bond orders,
// implicit hydrogens, labels, backbone, leaving groups and the small tables.
// Expected values are worked out by hand from the construction rules.

#include "fragments/moleculeStructure.h"
#include "gcms/model/Exceptions.h"

#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef lemon::ListGraph Graph;
typedef boost::shared_ptr<moleculeStructure> MoleculePtr;

MoleculePtr build(const moleculeStructure::AtomList& atoms, const moleculeStructure::BondList& bonds)
{
    return MoleculePtr(new moleculeStructure(atoms, bonds));
}

// Puts atom i at (i, 0). Tests that depend on geometry list their own coordinates instead.
moleculeStructure::AtomList atomsAt(const std::vector<std::string>& symbols)
{
    moleculeStructure::AtomList atoms;
    for (std::size_t i = 0; i < symbols.size(); ++i)
        atoms.push_back({symbols[i], {static_cast<double>(i), 0.0}});
    return atoms;
}

// Counts the nodes of the finished graph, so added hydrogens are included. Elements come in
// alphabetical order and a count of 1 is written out: methanol is C1H4O1.
std::string sumFormula(const moleculeStructure& m)
{
    std::map<std::string, int> counts;
    const auto& symbols = *m.getAtomSymbols();
    for (Graph::NodeIt n(*m.getGraph()); n != lemon::INVALID; ++n)
        ++counts[symbols[n]];
    std::string formula;
    for (const auto& c : counts)
        formula += c.first + std::to_string(c.second);
    return formula;
}

// Relies on node id and atom index being the same number, and checks that on each call, so a
// change in creation order shows up here first.
Graph::Node atom(const moleculeStructure& m, int index)
{
    Graph::Node n = Graph::nodeFromId(index);
    EXPECT_EQ((*m.getAtomIndices())[n], index);
    return n;
}

std::string label(const moleculeStructure& m, int index)
{
    return (*m.getAtomLabels())[atom(m, index)];
}

// Returns bond ids in the order the graph iterates them, which differs from creation order; the
// tests pin this order down.
std::vector<int> edgeOrder(const moleculeStructure& m)
{
    std::vector<int> ids;
    for (Graph::EdgeIt e(*m.getGraph()); e != lemon::INVALID; ++e)
        ids.push_back(m.getGraph()->id(e));
    return ids;
}

// Ascending positions of the set bits, so expected lists must be sorted as well.
std::vector<int> bitsOf(const boost::dynamic_bitset<>& set)
{
    std::vector<int> bits;
    for (std::size_t i = set.find_first(); i != boost::dynamic_bitset<>::npos; i = set.find_next(i))
        bits.push_back(static_cast<int>(i));
    return bits;
}

// C, C, O with bonds (1,2,1), (2,3,1): ethanol.
MoleculePtr ethanol()
{
    // Bond entries count atoms from 1, while indices in the graph start at 0. The added hydrogens
    // are 3 on the oxygen, 4-5 on the middle carbon and 6-8 on the first carbon.
    return build(atomsAt({"C", "C", "O"}), {{{1, 2}, 1}, {{2, 3}, 1}});
}

} // namespace

TEST(MoleculeGraph, EthanolAtomsBondsAndOrders)
{
    // Construction prints the number of backbone bonds, so the capture has to start before the
    // molecule is built.
    testing::internal::CaptureStdout();
    MoleculePtr m = ethanol();
    const std::string out = testing::internal::GetCapturedStdout();
    // A new molecule is all backbone, so each of its 8 bonds counts.
    EXPECT_NE(out.find("NUmber of backbone edges: 8\n"), std::string::npos) << out;

    // Three listed atoms and six added hydrogens. This is an ASSERT because the checks below
    // address atoms by index up to 8.
    ASSERT_EQ(m->getAtomCount(), 9);
    EXPECT_EQ(m->getMolAtomCount(), 0);
    EXPECT_EQ(m->getMolBondCount(), 0);
    // 2 * 12 + 6 * 1 + 16 = 46, with the added hydrogens included.
    EXPECT_EQ(m->getNominalMass(), 46);

    const Graph& g = *m->getGraph();
    const auto& indices = *m->getAtomIndices();
    // Node order: descending index, node id == index.
    std::vector<int> nodeOrder;
    for (Graph::NodeIt n(g); n != lemon::INVALID; ++n) {
        EXPECT_EQ(g.id(n), indices[n]);
        nodeOrder.push_back(indices[n]);
    }
    EXPECT_EQ(nodeOrder, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));

    // Bond id -> (first atom, second atom): input bonds, then hydrogens of
    // the O, the middle C and the first C.
    const std::vector<std::pair<int, int>> ends = {
        {0, 1}, {1, 2}, {2, 3}, {1, 4}, {1, 5}, {0, 6}, {0, 7}, {0, 8}};
    ASSERT_EQ(edgeOrder(*m).size(), ends.size());
    for (std::size_t id = 0; id < ends.size(); ++id) {
        Graph::Edge e = Graph::edgeFromId(static_cast<int>(id));
        // The first atom of an entry becomes u and the second v. For an added hydrogen the heavy
        // atom is u.
        EXPECT_EQ(indices[g.u(e)], ends[id].first) << "bond " << id;
        EXPECT_EQ(indices[g.v(e)], ends[id].second) << "bond " << id;
        EXPECT_EQ((*m->getBondOrders())[e], 1);
        EXPECT_TRUE((*m->getBackboneBonds())[e]);
    }
    // Bonds are grouped by their first atom, highest atom first, and run newest to oldest within a
    // group: bond 2 for atom 2, then 4, 3, 1 for atom 1, then 7, 6, 5, 0 for atom 0.
    EXPECT_EQ(edgeOrder(*m), (std::vector<int>{2, 4, 3, 1, 7, 6, 5, 0}));

    // Incident bonds of the middle carbon: most recent first.
    std::vector<int> incident;
    for (Graph::IncEdgeIt e(g, atom(*m, 1)); e != lemon::INVALID; ++e)
        incident.push_back(g.id(Graph::Edge(e)));
    EXPECT_EQ(incident, (std::vector<int>{4, 3, 1, 0}));

    // Numbers run per element from the highest index down: hydrogen 8 is H1 and hydrogen 3 is H6,
    // while carbon 1 is C1 and carbon 0 is C2.
    const std::vector<std::string> labels = {"C2", "C1", "O1", "H6", "H5", "H4", "H3", "H2", "H1"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(label(*m, i), labels[i]) << "atom " << i;
        EXPECT_TRUE((*m->getBackboneFlags())[atom(*m, i)]);
    }
    EXPECT_EQ(m->getBackboneAtoms()->count(), 9u);
    EXPECT_EQ(m->countNitrogens(), 0);
    // Counts go by the element's valence: two carbons with 4, six hydrogens with 1 and one oxygen
    // with 2.
    EXPECT_EQ(m->countAtomsWithValence(4), 2);
    EXPECT_EQ(m->countAtomsWithValence(1), 6);
    EXPECT_EQ(m->countAtomsWithValence(2), 1);
    EXPECT_EQ(m->countAtomsWithValence(3), 0);
}

TEST(MoleculeGraph, ReversedInputBondJoinsTheGroupOfItsFirstAtom)
{
    // Ethane: hydrogens 2-4 (bonds 1-3) on atom 1, 5-7 (bonds 4-6) on atom 0.
    struct Case {
        std::pair<int, int> bond;
        std::vector<int> order;
        int firstAtom;
    };
    // Bond 0 comes last in the group of the atom named first, because it is the oldest bond there.
    // Swapping the two numbers moves it from the end of atom 0's group to the end of atom 1's.
    const std::vector<Case> cases = {
        {{1, 2}, {3, 2, 1, 6, 5, 4, 0}, 0},
        {{2, 1}, {3, 2, 1, 0, 6, 5, 4}, 1},
    };
    for (const Case& c : cases) {
        MoleculePtr m = build(atomsAt({"C", "C"}), {{c.bond, 1}});
        EXPECT_EQ(edgeOrder(*m), c.order);
        EXPECT_EQ((*m->getAtomIndices())[m->getGraph()->u(Graph::edgeFromId(0))], c.firstAtom);
    }
}

TEST(MoleculeGraph, EmptyListsGiveAnEmptyMolecule)
{
    testing::internal::CaptureStdout();
    MoleculePtr m = build({}, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NUmber of backbone edges: 0\n"), std::string::npos) << out;
    EXPECT_EQ(m->getAtomCount(), 0);
    // An empty molecule still has a backbone set, of size 0, so callers get a set and not a null
    // pointer.
    ASSERT_TRUE(m->getBackboneAtoms());
    EXPECT_EQ(m->getBackboneAtoms()->size(), 0u);
    EXPECT_EQ(m->getNominalMass(), 0);
}

TEST(MoleculeGraph, RefusesInputItCannotBuildSoundly)
{
    struct Case {
        const char* name;
        moleculeStructure::AtomList atoms;
        moleculeStructure::BondList bonds;
        const char* message;
    };
    // Each message fragment identifies the rule that must refuse the input, so a case cannot pass
    // because some other check happened to throw. The range 1..2 in the text is the number of
    // atoms given.
    const std::vector<Case> cases = {
        {"unknown element", atomsAt({"C", "Xx"}), {{{1, 2}, 1}}, "'Xx'"},
        {"lower-case symbol", atomsAt({"c"}), {}, "'c'"},
        {"atom number 0", atomsAt({"C", "C"}), {{{0, 1}, 1}}, "outside 1..2"},
        {"atom number past the end", atomsAt({"C", "C"}), {{{1, 3}, 1}}, "outside 1..2"},
        {"aromatic bond", atomsAt({"C", "C"}), {{{1, 2}, 4}}, "not supported"},
        {"bond type 0", atomsAt({"C", "C"}), {{{1, 2}, 0}}, "not supported"},
        {"bond to itself", atomsAt({"C"}), {{{1, 1}, 1}}, "itself"},
    };
    for (const Case& c : cases) {
        try {
            build(c.atoms, c.bonds);
            // Reached only when build returns. ADD_FAILURE records the failure without throwing,
            // so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const gcms::ParserException& e) {
            EXPECT_NE(e.getMessage().find(c.message), std::string::npos)
                << c.name << ": " << e.getMessage();
        }
    }
}

TEST(MoleculeGraph, EmptyElementTableRefusesConstruction)
{
    // The MOL constructor takes the table text from its caller; an empty one
    // would leave every mass and valence undefined.
    const std::string path =
        testing::TempDir() + "molecule_test_empty_table_" + std::to_string(::getpid()) + ".mol";
    {
        // The inner block closes the stream, which flushes the text to disk before the constructor
        // opens the same path.
        std::ofstream out(path);
        // A minimal MOL text: three header lines, a counts line with one atom and no bonds, the
        // atom line and the end mark.
        out << "x\n\n\n  1  0\n    0.0 0.0 0.0 C\nM  END\n";
    }
    try {
        moleculeStructure m(path.c_str(), std::string());
        ADD_FAILURE() << "built on an empty table";
    } catch (const gcms::ParserException& e) {
        EXPECT_NE(e.getMessage().find("element table is empty"), std::string::npos) << e.getMessage();
    }
    // Text without a usable row must be refused just like an empty table.
    EXPECT_THROW(moleculeStructure(path.c_str(), std::string("garbage without numbers")),
                 gcms::ParserException);
}

TEST(MoleculeGraph, ImplicitHydrogenCounts)
{
    struct Case {
        std::vector<std::string> symbols;
        moleculeStructure::BondList bonds;
        std::string formula;
    };
    // An atom gets its valence minus the sum of its bond orders in hydrogens. HCN: carbon 4 - 3 =
    // 1, nitrogen 3 - 3 = 0. For P=O, phosphorus gets 5 - 2 = 3. A carbon with five single bonds
    // comes out at -1 and gets none, and a free valence of 4 is left unfilled too.
    const std::vector<Case> cases = {
        {{"C"}, {}, "C1"},                               // free valence 4: none
        {{"O"}, {}, "H2O1"},
        {{"Si"}, {}, "Si1"},
        {{"C", "N"}, {{{1, 2}, 3}}, "C1H1N1"},           // HCN
        {{"O", "C", "O"}, {{{1, 2}, 2}, {{2, 3}, 2}}, "C1O2"},
        {{"C", "C"}, {{{1, 2}, 2}}, "C2H4"},
        {{"C", "C"}, {{{1, 2}, 3}}, "C2H2"},
        {{"C", "N"}, {{{1, 2}, 1}}, "C1H5N1"},
        {{"C", "Cl", "Cl", "Cl", "Cl", "Cl"},           // over-full carbon
         {{{1, 2}, 1}, {{1, 3}, 1}, {{1, 4}, 1}, {{1, 5}, 1}, {{1, 6}, 1}}, "C1Cl5"},
        {{"C", "C"}, {{{1, 2}, 1}, {{1, 2}, 1}}, "C2H4"}, // a repeated pair counts twice
        {{"P", "O"}, {{{1, 2}, 2}}, "H3O1P1"},
        {{"S", "C"}, {{{1, 2}, 1}}, "C1H4S1"},
    };
    for (const Case& c : cases) {
        MoleculePtr m = build(atomsAt(c.symbols), c.bonds);
        EXPECT_EQ(sumFormula(*m), c.formula);
        // The reported atom count covers added hydrogens as well as listed atoms.
        EXPECT_EQ(m->getAtomCount(), lemon::countNodes(*m->getGraph()));
    }
}

TEST(MoleculeGraph, ExplicitHydrogensGetNoFurtherHydrogens)
{
    // Methanol written out in full.
    MoleculePtr m = build(atomsAt({"C", "O", "H", "H", "H", "H"}),
                          {{{1, 2}, 1}, {{1, 3}, 1}, {{1, 4}, 1}, {{1, 5}, 1}, {{2, 6}, 1}});
    // The bonds given already use up each valence, so the count stays at the six listed atoms.
    EXPECT_EQ(m->getAtomCount(), 6);
    EXPECT_EQ(sumFormula(*m), "C1H4O1");
}

TEST(MoleculeGraph, HydrogenPlacement)
{
    // Heavy atom 0 at the origin; its neighbours are chlorines (no hydrogens
    // of their own) or, in the first case, a carbon. Neighbour order is most
    // recent bond first, so the bond to the first neighbour is listed last.
    struct Case {
        const char* name;
        moleculeStructure::AtomList atoms;
        moleculeStructure::BondList bonds;
        std::vector<std::pair<double, double>> hydrogens; // of atom 0, by index
    };
    // Plain cases put a hydrogen at minus half the reference vector: neighbour (-1, 2) gives (0.5,
    // -1), and the midpoint (0, 1.5) of two neighbours gives (0, -0.75). Where neighbours share y,
    // the first one, (1, 1), is turned by 1.57 and halved, giving (-0.4996, 0.5004). In the first
    // case x is 0.35 * cos(1.57) = 0.000279; an exact quarter turn would give 0 and miss the
    // tolerance.
    const std::vector<Case> cases = {
        {"three, turned by 1.57 (not pi/2)",
         {{"C", {0, 0}}, {"C", {1, 0}}}, {{{1, 2}, 1}},
         {{0.000279, 0.35}, {-0.35, 0.0000009}, {0.0000000069, -0.35}}},
        {"two, each opposite its neighbour",
         {{"C", {0, 0}}, {"Cl", {-1, 2}}, {"Cl", {1, 1}}}, {{{1, 2}, 1}, {{1, 3}, 1}},
         {{-0.5, -0.5}, {0.5, -1.0}}},
        {"two, neighbours share x",
         {{"C", {0, 0}}, {"Cl", {1, 1}}, {"Cl", {1, 0}}}, {{{1, 2}, 1}, {{1, 3}, 1}},
         {{0.0004, 0.5}, {0.5, -0.5}}},
        {"one, opposite the midpoint",
         {{"N", {0, 0}}, {"Cl", {-1, 2}}, {"Cl", {1, 1}}}, {{{1, 2}, 1}, {{1, 3}, 1}},
         {{0.0, -0.75}}},
        {"one, neighbours share y",
         {{"N", {0, 0}}, {"Cl", {-1, 1}}, {"Cl", {1, 1}}}, {{{1, 2}, 1}, {{1, 3}, 1}},
         {{-0.4996, 0.5004}}},
        {"one, three neighbours: opposite the one facing the longest side",
         // first (0, 2) and second (0, -2) lie farthest apart, so the last
         // neighbour (1, 0) is the reference and the hydrogen lands at (-0.5, 0).
         {{"C", {0, 0}}, {"Cl", {1, 0}}, {"Cl", {0, -2}}, {"Cl", {0, 2}}},
         {{{1, 2}, 1}, {{1, 3}, 1}, {{1, 4}, 1}},
         {{-0.5, 0.0000013}}},
    };
    for (const Case& c : cases) {
        MoleculePtr m = build(c.atoms, c.bonds);
        const Graph& g = *m->getGraph();
        // Keyed by atom index, so the hydrogens come out in creation order although the graph
        // lists the newest bond first.
        std::map<int, lemon::dim2::Point<double>> found;
        for (Graph::IncEdgeIt e(g, atom(*m, 0)); e != lemon::INVALID; ++e) {
            Graph::Node other = g.oppositeNode(atom(*m, 0), e);
            if ((*m->getAtomSymbols())[other] == "H")
                found[(*m->getAtomIndices())[other]] = (*m->getAtomCoordinates())[other];
        }
        // Must hold before the loop, which indexes the expected positions with k.
        ASSERT_EQ(found.size(), c.hydrogens.size()) << c.name;
        // Consecutive indices, created in the listed order.
        std::size_t k = 0;
        // -1 marks that no hydrogen has been seen yet, so the first one skips the check for
        // consecutive indices.
        int previous = -1;
        for (const auto& h : found) {
            if (previous >= 0) {
                EXPECT_EQ(h.first, previous + 1) << c.name;
            }
            previous = h.first;
            EXPECT_NEAR(h.second.x, c.hydrogens[k].first, 5e-5) << c.name << " H" << k;
            EXPECT_NEAR(h.second.y, c.hydrogens[k].second, 5e-5) << c.name << " H" << k;
            ++k;
        }
    }
}

TEST(MoleculeGraph, HighestHeavyAtomGetsTheLowestHydrogenIndices)
{
    MoleculePtr m = build(atomsAt({"O", "C"}), {{{1, 2}, 1}}); // methanol
    const Graph& g = *m->getGraph();
    // Hydrogens are handed out starting from the heavy atom with the highest index: 2-4 go to
    // carbon 1 and 5 to oxygen 0.
    for (int h = 2; h <= 5; ++h) {
        // A hydrogen has a single bond, so the first incident one leads to its heavy atom.
        Graph::IncEdgeIt e(g, atom(*m, h));
        const int heavy = (*m->getAtomIndices())[g.oppositeNode(atom(*m, h), e)];
        EXPECT_EQ(heavy, h <= 4 ? 1 : 0) << "hydrogen " << h;
    }
}

TEST(MoleculeBackbone, SetBackboneOnEthanol)
{
    MoleculePtr m = ethanol();
    // Held from before the change, to tell an update in place from a replaced set further down.
    const boost::shared_ptr<boost::dynamic_bitset<>> heldSet = m->getBackboneAtoms();

    testing::internal::CaptureStdout();
    m->setBackbone({0, 1, 1, 42, -3}); // repeats and indices naming no atom are ignored
    const std::string out = testing::internal::GetCapturedStdout();
    // Seven bonds have at least one end in {0, 1}: C-C, C-O and the five C-H bonds. Only O-H has
    // none.
    EXPECT_NE(out.find("NUmber of backbone edges: 7\n"), std::string::npos) << out;

    // Numbering restarts among the backbone atoms, again from the highest index, and all other
    // labels are cleared.
    EXPECT_EQ(label(*m, 1), "C1");
    EXPECT_EQ(label(*m, 0), "C2");
    for (int i = 2; i < 9; ++i)
        EXPECT_EQ(label(*m, i), "") << "atom " << i;
    // Changed in place: an earlier holder sees the new backbone.
    EXPECT_EQ(heldSet.get(), m->getBackboneAtoms().get());
    EXPECT_EQ(bitsOf(*heldSet), (std::vector<int>{0, 1}));
    // These include hydrogens bonded to backbone carbons: what counts is whether the hydrogen
    // itself is in the set. The list follows node order, highest index first.
    EXPECT_EQ(m->getNonBackboneHydrogens(), (std::vector<int>{8, 7, 6, 5, 4, 3}));

    // Bond 2 joins oxygen 2 and hydrogen 3.
    const Graph::Edge oh = Graph::edgeFromId(2);
    for (Graph::EdgeIt e(*m->getGraph()); e != lemon::INVALID; ++e) {
        const bool isOH = Graph::Edge(e) == oh;
        EXPECT_EQ((*m->getBackboneBonds())[e], !isOH);
        if (!isOH) {
            EXPECT_EQ((*m->getLeavingGroupFormulas())[e], "");
            EXPECT_TRUE((*m->getLeavingGroupAtoms())[e].none());
        }
    }
    // Cutting this bond leaves one atom on one side and eight on the other; the smaller side is
    // the leaving group.
    EXPECT_EQ((*m->getLeavingGroupFormulas())[oh], "H1");
    EXPECT_EQ(bitsOf((*m->getLeavingGroupAtoms())[oh]), (std::vector<int>{3}));

    // Relabelling everything keeps the leaving groups of that backbone and
    // hands out a fresh backbone set.
    m->initAtomLabels();
    EXPECT_EQ(label(*m, 0), "C2");
    EXPECT_EQ(label(*m, 3), "H6");
    EXPECT_EQ(m->getBackboneAtoms()->count(), 9u);
    // The set held earlier is no longer the molecule's own, so it keeps the old backbone.
    EXPECT_EQ(bitsOf(*heldSet), (std::vector<int>{0, 1}));
    EXPECT_FALSE((*m->getBackboneBonds())[oh]);
    EXPECT_EQ((*m->getLeavingGroupFormulas())[oh], "H1");
}

TEST(MoleculeBackbone, EmptyBackboneMakesEveryBondALeavingGroupBond)
{
    MoleculePtr m = ethanol();
    testing::internal::CaptureStdout();
    m->setBackbone({});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NUmber of backbone edges: 0\n"), std::string::npos) << out;
    EXPECT_TRUE(m->getBackboneAtoms()->none());

    const auto& formulas = *m->getLeavingGroupFormulas();
    const auto& sets = *m->getLeavingGroupAtoms();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(label(*m, i), "");
    // Every C-H and O-H bond: H1, merged to all six hydrogens.
    for (int id = 2; id <= 7; ++id) {
        // Bonds whose leaving groups have the same formula share the union of their atom sets. A
        // set can therefore hold atoms that are not next to its bond: here each X-H bond lists
        // hydrogens from all three heavy atoms.
        EXPECT_EQ(formulas[Graph::edgeFromId(id)], "H1") << id;
        EXPECT_EQ(bitsOf(sets[Graph::edgeFromId(id)]), (std::vector<int>{3, 4, 5, 6, 7, 8})) << id;
    }
    // C-C: the methyl side (4 atoms) against 5; C-O: the hydroxyl (2 atoms).
    EXPECT_EQ(formulas[Graph::edgeFromId(0)], "C1H3");
    // No other bond gives C1H3, so nothing is merged in and the set is just carbon 0 with its own
    // hydrogens.
    EXPECT_EQ(bitsOf(sets[Graph::edgeFromId(0)]), (std::vector<int>{0, 6, 7, 8}));
    EXPECT_EQ(formulas[Graph::edgeFromId(1)], "H1O1");
    EXPECT_EQ(bitsOf(sets[Graph::edgeFromId(1)]), (std::vector<int>{2, 3}));
}

TEST(MoleculeBackbone, EvenSplitTakesTheSideWithTheHighestIndex)
{
    // Ethane: C0 carries hydrogens 5-7, so atom 7 is on C0's side.
    MoleculePtr m = build(atomsAt({"C", "C"}), {{{1, 2}, 1}});
    // Both halves of ethane have four atoms, so size cannot decide; the half holding atom 7 is
    // taken, not {1, 2, 3, 4}.
    m->setBackbone({});
    const Graph::Edge cc = Graph::edgeFromId(0);
    EXPECT_EQ((*m->getLeavingGroupFormulas())[cc], "C1H3");
    EXPECT_EQ(bitsOf((*m->getLeavingGroupAtoms())[cc]), (std::vector<int>{0, 5, 6, 7}));
}

TEST(MoleculeBackbone, RingBondHasNoLeavingGroup)
{
    // Cutting one bond of a three-membered ring leaves the rest connected through the other two,
    // so there is no separate side to report. The formula stays empty and no bit is set.
    MoleculePtr m = build(atomsAt({"C", "C", "C"}), {{{1, 2}, 1}, {{2, 3}, 1}, {{3, 1}, 1}});
    m->setBackbone({});
    for (int id = 0; id < 3; ++id) {
        const Graph::Edge e = Graph::edgeFromId(id);
        EXPECT_EQ((*m->getLeavingGroupFormulas())[e], "") << id;
        EXPECT_TRUE((*m->getLeavingGroupAtoms())[e].none()) << id;
    }
}

namespace {

// Trimethylsilyl butyl ether: 0 Si, 1-3 methyl C, 4 O, 5-8 butyl C.
// Hydrogens: 9-11 on C8, 12-13 on C7, 14-15 on C6, 16-17 on C5,
// 18-20 on C3, 21-23 on C2, 24-26 on C1.
MoleculePtr tmsButylEther()
{
    // Bond ids follow this list: 0-2 are Si-C, 3 is Si-O, 4 is O-C5 and 5-7 are the butyl chain.
    // The bonds to added hydrogens come after them.
    return build(atomsAt({"Si", "C", "C", "C", "O", "C", "C", "C", "C"}),
                 {{{1, 2}, 1}, {{1, 3}, 1}, {{1, 4}, 1}, {{1, 5}, 1},
                  {{5, 6}, 1}, {{6, 7}, 1}, {{7, 8}, 1}, {{8, 9}, 1}});
}

} // namespace

TEST(MoleculeBackbone, TrimethylsilylGroupOutsideTheBackbone)
{
    MoleculePtr m = tmsButylEther();
    // Nine listed atoms and 18 hydrogens: three methyls on silicon with 9, three CH2 groups with 6
    // and the end CH3 with 3.
    ASSERT_EQ(m->getAtomCount(), 27);
    m->setBackbone({5, 6, 7, 8});
    EXPECT_EQ(label(*m, 8), "C1");
    EXPECT_EQ(label(*m, 5), "C4");

    const auto& formulas = *m->getLeavingGroupFormulas();
    const auto& sets = *m->getLeavingGroupAtoms();
    // The three Si-C bonds share the formula C1H3, so each one carries the atoms of all three
    // methyl groups, not only its own four.
    const std::vector<int> methyls = {1, 2, 3, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    for (int id = 0; id < 3; ++id) { // Si-C
        EXPECT_EQ(formulas[Graph::edgeFromId(id)], "C1H3") << id;
        EXPECT_EQ(bitsOf(sets[Graph::edgeFromId(id)]), methyls) << id;
    }
    // Si-O: the silyl side has 13 atoms, the butoxy side 14.
    const Graph::Edge siO = Graph::edgeFromId(3);
    // Neither silicon nor oxygen is in the backbone, so this bond gets a leaving group.
    EXPECT_FALSE((*m->getBackboneBonds())[siO]);
    EXPECT_EQ(formulas[siO], "C3H9Si1");
    std::vector<int> silyl = {0};
    // Index 0 goes in front of the sorted methyl atoms to match the ascending order of bitsOf.
    silyl.insert(silyl.end(), methyls.begin(), methyls.end());
    EXPECT_EQ(bitsOf(sets[siO]), silyl);
    // O-C5 touches the backbone.
    EXPECT_TRUE((*m->getBackboneBonds())[Graph::edgeFromId(4)]);
}

// What matters is a direct bond to silicon, not a full CH3 group. In ethylsilane the two CH2
// hydrogens are returned, while those on the outer CH3 and on silicon itself are not.
TEST(MoleculeBackbone, SilylMethylHydrogens)
{
    // Carbons in atom order, each carbon's hydrogens most recent bond first.
    EXPECT_EQ(tmsButylEther()->silylMethylHydrogens(),
              (std::vector<int>{20, 19, 18, 23, 22, 21, 26, 25, 24}));
    // Ethylsilane: 0 Si, 1 CH2 (H 6-7), 2 CH3 (H 3-5); Si hydrogens 8-10.
    EXPECT_EQ(build(atomsAt({"Si", "C", "C"}), {{{1, 2}, 1}, {{2, 3}, 1}})->silylMethylHydrogens(),
              (std::vector<int>{7, 6}));
    EXPECT_TRUE(ethanol()->silylMethylHydrogens().empty());
}

TEST(MoleculeBackbone, DetectBackboneKeepsTheMetaboliteCarbons)
{
    // Pyruvate methoxime TMS ester with one TMS methyl swapped for an ethyl:
    // 0 C(methoxy) 1 O 2 N 3 C(oxime) 4 C(methyl) 5 C(carboxyl) 6 O 7 O
    // 8 Si 9 C 10 C 11 C(H2) 12 C(H3, on 11).
    MoleculePtr m = build(atomsAt({"C", "O", "N", "C", "C", "C", "O", "O", "Si", "C", "C", "C", "C"}),
                          {{{1, 2}, 1}, {{2, 3}, 1}, {{3, 4}, 2}, {{4, 5}, 1}, {{4, 6}, 1},
                           {{6, 7}, 2}, {{6, 8}, 1}, {{8, 9}, 1}, {{9, 10}, 1}, {{9, 11}, 1},
                           {{9, 12}, 1}, {{12, 13}, 1}});
    // Confirms the drawn structure before the indices named above are relied on: a wrong bond
    // order would change the hydrogen count of 17.
    ASSERT_EQ(sumFormula(*m), "C8H17N1O3Si1");
    // Keeps the first set, which holds all atoms, to show that detectBackbone installs a new set
    // where setBackbone changes the existing one.
    const auto before = m->getBackboneAtoms();
    m->detectBackbone();

    // The methoxy carbon (O bonded to N), the oxime N (double bond), the
    // silyl carbons and the ethyl CH3 next to a silyl carbon drop out.
    EXPECT_EQ(bitsOf(*m->getBackboneAtoms()), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(before->count(), static_cast<std::size_t>(m->getAtomCount())); // a new set
    // Labels follow the detected backbone at once: the three kept carbons are numbered from the
    // highest index, 5, down to 3.
    EXPECT_EQ(label(*m, 5), "C1");
    EXPECT_EQ(label(*m, 4), "C2");
    EXPECT_EQ(label(*m, 3), "C3");
    for (int i : {0, 1, 2, 6, 7, 8, 9, 10, 11, 12}) {
        EXPECT_EQ(label(*m, i), "") << i;
        EXPECT_FALSE((*m->getBackboneFlags())[atom(*m, i)]) << i;
    }
}

TEST(MoleculeTables, ElementLookups)
{
    MoleculePtr m = ethanol();
    struct Row {
        const char* symbol;
        int mass, valence, electronegativity;
    };
    // The lookup gives electronegativity as a whole number, 2 for carbon, although the stored
    // property can hold a fraction such as 2.5.
    const std::vector<Row> rows = {{"H", 1, 1, 2},  {"C", 12, 4, 2}, {"N", 14, 3, 3},
                                   {"O", 16, 2, 3}, {"Si", 28, 4, 1}, {"Cl", 35, 1, 3},
                                   {"S", 32, 2, 2}, {"P", 31, 5, 2}};
    for (const Row& r : rows) {
        EXPECT_EQ(m->elementNominalMass(r.symbol), r.mass) << r.symbol;
        EXPECT_EQ(m->elementValence(r.symbol), r.valence) << r.symbol;
        EXPECT_EQ(m->elementElectronegativity(r.symbol), r.electronegativity) << r.symbol;
    }
    testing::internal::CaptureStdout();
    // An unknown symbol does not throw: it gives -1 and a line on stdout, so callers must test for
    // -1 before calculating with it. Symbols are case-sensitive, so "c" is not carbon.
    EXPECT_EQ(m->elementNominalMass("Br"), -1);
    EXPECT_EQ(m->elementValence("c"), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("No such symbol: Br\n"), std::string::npos);
    EXPECT_NE(out.find("No such symbol: c\n"), std::string::npos);
}

TEST(MoleculeTables, ElementTableTextForms)
{
    // The columns are symbol, mass number, exact mass, abundance in percent, valence and
    // electronegativity. Carbon's heavier row stands first on purpose of the check: the expected
    // list below is sorted by mass.
    const std::string reference = "C\t13\t13.0034\t1.0816\t4\t2.5\n"
                                  "C\t12\t12\t98.9184\t4\t2.5\n"
                                  "He\t3\t3.01603\t1.30E-004\t0\t0\n";
    const std::map<std::string, std::list<std::pair<double, double>>> expected = {
        {"C", {{12.0, 98.9184}, {13.0034, 1.0816}}}, {"He", {{3.01603, 0.00013}}}};

    struct Case {
        const char* name;
        std::string text;
    };
    // The first three texts differ only in separators and line ends. In the last one the word
    // "many" ends the reading, so the sound O row after it must not appear either, and the element
    // count stays at 2.
    const std::vector<Case> same = {
        {"tabs", reference},
        {"CR LF", "C\t13\t13.0034\t1.0816\t4\t2.5\r\nC\t12\t12\t98.9184\t4\t2.5\r\n"
                  "He\t3\t3.01603\t1.30E-004\t0\t0\r\n"},
        {"blanks, no final line feed", "C 13 13.0034 1.0816 4 2.5\nC 12 12 98.9184 4 2.5\n"
                                       "He 3 3.01603 1.30E-004 0 0"},
        {"stops at a non-numeric abundance", reference + "N\t14\t14.0031\tmany\t3\t3.07\n"
                                                         "O\t16\t15.9949\t99.758\t2\t3.5\n"},
    };
    for (const Case& c : same) {
        moleculeStructure m;
        std::istringstream in(c.text);
        m.readIsotopeTable(in);
        ASSERT_EQ(m.getIsotopes().size(), expected.size()) << c.name;
        for (const auto& element : expected) {
            const auto& list = m.getIsotopes().at(element.first);
            ASSERT_EQ(list.size(), element.second.size()) << c.name;
            auto want = element.second.begin();
            for (const auto& isotope : list) {
                EXPECT_DOUBLE_EQ(isotope.first, want->first) << c.name;
                EXPECT_DOUBLE_EQ(isotope.second, want->second) << c.name;
                ++want;
            }
        }
        EXPECT_EQ(m.getElementProperties().at("C").first, 4u);
        EXPECT_DOUBLE_EQ(m.getElementProperties().at("C").second, 2.5);
        // The row that ends the reading leaves nothing behind, although its symbol and masses
        // could be read.
        EXPECT_EQ(m.getElementProperties().count("N"), 0u) << c.name;
    }

    moleculeStructure empty;
    std::istringstream nothing("");
    // Reading an empty stream is no error at this level; refusing an empty table is left to the
    // constructors.
    empty.readIsotopeTable(nothing);
    EXPECT_TRUE(empty.getIsotopes().empty());
}

TEST(MoleculeTables, EmbeddedElementTableGivesEightElements)
{
    MoleculePtr m = ethanol();
    std::size_t isotopes = 0;
    for (const auto& e : m->getIsotopes())
        isotopes += e.second.size();
    EXPECT_EQ(m->getIsotopes().size(), 8u);
    // H, C, N and Cl have two isotopes each, O and Si three, S four and P one: 8 + 6 + 4 + 1 = 19.
    EXPECT_EQ(isotopes, 19u);
    EXPECT_EQ(m->getElementProperties().size(), 8u);
    // A blank line or trailing text in the table must not create an element with an empty name.
    EXPECT_EQ(m->getIsotopes().count(""), 0u);
}

TEST(MoleculeTables, PrimesAndBondEnergies)
{
    MoleculePtr m = ethanol();

    // Trial division up to the square root. For 2 and 3 the inner loop does not run, as 2 * 2 is
    // already larger, so they stay prime.
    std::vector<int> sieve; // a second way to the same list
    for (int n = 2; n <= 1327; ++n) {
        bool prime = true;
        for (int d = 2; d * d <= n && prime; ++d)
            prime = n % d != 0;
        if (prime)
            sieve.push_back(n);
    }
    EXPECT_EQ(m->getPrimes(), sieve);
    EXPECT_EQ(sieve.size(), 217u);

    const auto& energies = m->getBondEnergies();
    // The total is odd because a pair of equal elements, such as CC1, has one key, while different
    // elements take two.
    EXPECT_EQ(energies.size(), 29u);
    EXPECT_EQ(m->bondEnergy("SiO1"), 798);
    EXPECT_EQ(m->bondEnergy("OSi1"), 798);
    EXPECT_EQ(m->bondEnergy("CO1"), 1076);
    EXPECT_EQ(m->bondEnergy("CO2"), 749);
    EXPECT_EQ(m->bondEnergy("CC1"), 600);
    // Every pair of different elements stands in both orders with one value.
    for (const auto& entry : energies) {
        const std::string& key = entry.first;
        // A key is two element symbols and one digit. "SiO1" splits after the lower-case i into
        // "Si" and "O", which gives "OSi1" when turned round; "CC1" turns into itself. The search
        // starts at 1 because the first character always belongs to the first symbol.
        std::size_t split = 1;
        // The cast is needed because islower is undefined for negative char values.
        while (split < key.size() && std::islower(static_cast<unsigned char>(key[split])))
            ++split;
        const std::string first = key.substr(0, split);
        const std::string second = key.substr(split, key.size() - 1 - split);
        const std::string reversed = second + first + key.back();
        ASSERT_EQ(energies.count(reversed), 1u) << key;
        EXPECT_EQ(energies.at(reversed), entry.second) << key;
    }

    testing::internal::CaptureStdout();
    // A missing pair is reported like an unknown element: -1 and a line on stdout, no exception.
    EXPECT_EQ(m->bondEnergy("CSi2"), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No such symbol: CSi2\n"), std::string::npos);
}

TEST(MoleculeTables, BondEnergyAndPrimeTextReading)
{
    moleculeStructure m;
    testing::internal::CaptureStdout();
    // Empty text gives empty tables without printing anything.
    m.readBondEnergies("");
    m.readPrimeNumbers("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(m.getBondEnergies().empty());
    EXPECT_TRUE(m.getPrimes().empty());

    // The second CH1 row replaces the first, so 340 stays. "NH1 x" has no number and ends the
    // reading, which is why OH1 is missing. The carriage returns do no harm.
    m.readBondEnergies("CH1 337\r\nCH1 340\r\nNH1 x\r\nOH1 460\r\n");
    EXPECT_EQ(m.getBondEnergies(), (std::map<std::string, int>{{"CH1", 340}}));
    // A blank after a number is accepted. Reading has ended by "seven" at the latest, so 11 is not
    // taken up.
    m.readPrimeNumbers("2\n3 \n5\n\nseven\n11\n");
    EXPECT_EQ(m.getPrimes(), (std::vector<int>{2, 3, 5}));

    // A value read only in part ends the table there.
    moleculeStructure partial;
    // An integer read of 600.5 would stop at the point and leave 600. The row is dropped instead,
    // and the valid HC1 row after it is not read.
    partial.readBondEnergies("CH1 337\nCC1 600.5\nHC1 337\n");
    EXPECT_EQ(partial.getBondEnergies(), (std::map<std::string, int>{{"CH1", 337}}));
    partial.readPrimeNumbers("2\n3x\n5\n");
    EXPECT_EQ(partial.getPrimes(), (std::vector<int>{2}));
}

TEST(MoleculeGraph, MapsKeepTheirGraphAlive)
{
    // A drawing may hold a map longer than the molecule itself.
    MoleculePtr m = ethanol();
    // A LEMON map is attached to its graph and is of no use once the graph is destroyed, so this
    // pointer has to keep the graph alive too.
    boost::shared_ptr<moleculeStructure::StringNodeMap> symbols = m->getAtomSymbols();
    // A weak_ptr watches the graph without owning it; a shared_ptr here would keep it alive and
    // make the test meaningless.
    boost::weak_ptr<Graph> graph = m->getGraph();
    m.reset();
    ASSERT_FALSE(graph.expired());
    EXPECT_EQ((*symbols)[Graph::nodeFromId(2)], "O");
    symbols.reset();
    // With the last map gone nothing may hold the graph any longer, so a reference cycle would
    // show up here.
    EXPECT_TRUE(graph.expired());
}

TEST(MoleculeGraph, DefaultConstructedMoleculeIsInert)
{
    moleculeStructure m;
    EXPECT_FALSE(m.getGraph());
    EXPECT_EQ(m.getAtomCount(), 0);
    // No graph exists yet, so each of these calls has to return without touching it.
    m.setBackbone({0});
    m.initAtomLabels();
    m.detectBackbone();
    EXPECT_TRUE(m.silylMethylHydrogens().empty());
    EXPECT_EQ(m.getNominalMass(), 0);
}
