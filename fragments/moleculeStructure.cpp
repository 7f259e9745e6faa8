/*
 * Turns lists of atoms and bonds into a LEMON graph, fills open valences with hydrogens, and works
 * out which atoms split off when a bond outside the backbone is cut. The element tables must be
 * loaded first, since buildGraph refuses to work without them. buildGraph then adds hydrogens,
 * labels atoms, marks bonds, computes leaving groups and merges them, each step reading what
 * earlier ones stored. The backbone is held twice, as a node map and as a bitset over atom
 * indices, and the two are updated together. setBackbone replaces that choice and repeats the
 * steps from bond marking on.
 */
#include "fragments/moleculeStructure.h"

#include "fragments/Resources.h"
#include "fragments/elementTable.h"
#include "fragments/tableFields.h"
#include "gcms/model/Exceptions.h"

#include <lemon/adaptors.h>
#include <lemon/connectivity.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace {

typedef lemon::ListGraph Graph;
typedef lemon::dim2::Point<double> Point;

// Each map owns a reference to its graph: LEMON maps detach from the graph
// when destroyed, so a map that outlived its graph would touch freed memory.
template <typename Map, typename Value>
boost::shared_ptr<Map> makeMap(const boost::shared_ptr<Graph>& graph, const Value& init)
{
    // The deleter holds this copy, so the graph is released only after delete map has run.
    boost::shared_ptr<Graph> keep = graph;
    return boost::shared_ptr<Map>(new Map(*graph, init), [keep](Map* map) { delete map; });
}

// R(t)(p - a) scaled by s, added to a.
Point place(const Point& a, const Point& p, double scale, double angle)
{
    // The offset from a is turned and scaled, so a itself stays fixed. With a = (0, 0), p = (2,
    // 0), scale 0.5 and a quarter turn the result is about (0, 1).
    const double dx = p.x - a.x;
    const double dy = p.y - a.y;
    return Point(a.x + scale * (dx * std::cos(angle) - dy * std::sin(angle)),
                 a.y + scale * (dx * std::sin(angle) + dy * std::cos(angle)));
}

double distance(const Point& a, const Point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Angles as the drawings have always used them; 1.57 is deliberately not pi/2.
const double kQuarter = 1.57;
// Half a turn puts the new point on the far side of the atom from its reference point.
const double kHalf = 3.14159;
const double kThreeQuarter = 4.712389;
// Only for cases without a rule of their own (one or no neighbour).
const double kThird = 2.0944;
// Together with kThird this spaces two hydrogens and the single neighbour about 120 degrees apart.
const double kTwoThirds = 4.18879;

// The map iterates in symbol order, so equal compositions give equal strings, which
// mergeLeavingGroups relies on as its key. A count of 1 is written out too: one C and three H give
// "C1H3".
std::string formulaOf(const std::map<std::string, std::size_t>& counts)
{
    std::string formula;
    for (const auto& entry : counts) {
        formula += entry.first;
        formula += std::to_string(entry.second);
    }
    return formula;
}

} // namespace

// Leaves tables and graph empty. The counting queries then return 0 and the list queries an empty
// vector.
moleculeStructure::moleculeStructure()
    : molAtomCount(0), molBondCount(0), atomCount(0)
{
}

// Takes the element table as text from the caller. It must be read before readMolFile, which
// checks symbols against it and throws if it is empty.
moleculeStructure::moleculeStructure(const char* molFile, const std::string& elementTable)
    : molAtomCount(0), molBondCount(0), atomCount(0)
{
    std::istringstream in(elementTable);
    readIsotopeTable(in);
    loadAuxiliaryTables();
    readMolFile(molFile);
}

// Uses the embedded element table and goes straight to buildGraph, so the checks there are the
// only ones these lists get.
moleculeStructure::moleculeStructure(const AtomList& atoms, const BondList& bonds)
    : molAtomCount(0), molBondCount(0), atomCount(0)
{
    std::istringstream in(embeddedTableText(":/isotopes_mirel.csv", "File isotopes not read"));
    readIsotopeTable(in);
    loadAuxiliaryTables();
    buildGraph(atoms, bonds);
}

moleculeStructure::~moleculeStructure()
{
}

void moleculeStructure::loadAuxiliaryTables()
{
    readPrimeNumbers(embeddedTableText(":/primeNumbers.txt", "File primeNumbers not read"));
    readBondEnergies(embeddedTableText(":/bondDissEnergy.csv", "Bond energies not read"));
}

// ---------------------------------------------------------------------------
// Tables

void moleculeStructure::readIsotopeTable(std::istream& in)
{
    isotopes.clear();
    for (const elementTableRow& row : readElementTableRows(in)) {
        // Rows sharing a symbol are the isotopes of one element and gather in one list; valence
        // and electronegativity are kept from the last such row.
        isotopes[row.symbol].push_back(std::make_pair(row.exactMass, row.abundance));
        elementProperties[row.symbol] = std::make_pair(row.valence, row.electronegativity);
    }
    // Pairs sort by exact mass first, so front() becomes the lightest isotope, which
    // elementNominalMass depends on.
    for (auto& entry : isotopes)
        entry.second.sort();
}

// A file that cannot be opened leaves the isotope table empty, because the table is cleared before
// the unopened stream yields nothing. A later buildGraph then throws.
void moleculeStructure::readIsotopeTableFile(const char* path)
{
    std::ifstream file;
    if (path)
        file.open(path);
    if (!file.is_open())
        std::cout << "No such file: " << (path ? path : "") << std::endl;
    readIsotopeTable(file);
}

void moleculeStructure::readPrimeNumbers(const std::string& text)
{
    // Whole tokens only: "12x" ends the list rather than giving 12.
    std::istringstream in(text);
    std::string token;
    int value = 0;
    while (in >> token && wholeNumberField(token, value))
        primes.push_back(value);
}

void moleculeStructure::readBondEnergies(const std::string& text)
{
    std::istringstream in(text);
    std::string key;
    std::string token;
    int value = 0;
    // Stops at the first pair whose value is not a whole number and keeps the pairs before it. A
    // repeated key takes its last value.
    while (in >> key >> token && wholeNumberField(token, value))
        bondEnergies[key] = value;
}

// Returns -1 for an unknown key, so callers must test the result before calculating with it. The
// element lookups below follow the same rule.
int moleculeStructure::bondEnergy(const std::string& key) const
{
    auto it = bondEnergies.find(key);
    if (it == bondEnergies.end()) {
        std::cout << "No such symbol: " << key << std::endl;
        return -1;
    }
    return it->second;
}

// Rounds the mass of the lightest isotope, not of the most abundant one: 34.97 + 0.5 = 35.47 is
// cut to 35.
int moleculeStructure::elementNominalMass(const std::string& symbol) const
{
    auto it = isotopes.find(symbol);
    if (it == isotopes.end() || it->second.empty()) {
        std::cout << "No such symbol: " << symbol << std::endl;
        return -1;
    }
    return static_cast<int>(it->second.front().first + 0.5);
}

int moleculeStructure::elementValence(const std::string& symbol) const
{
    auto it = elementProperties.find(symbol);
    if (it == elementProperties.end()) {
        std::cout << "No such symbol: " << symbol << std::endl;
        return -1;
    }
    return static_cast<int>(it->second.first);
}

int moleculeStructure::elementElectronegativity(const std::string& symbol) const
{
    auto it = elementProperties.find(symbol);
    if (it == elementProperties.end()) {
        std::cout << "No such symbol: " << symbol << std::endl;
        return -1;
    }
    return static_cast<int>(it->second.second);
}

// ---------------------------------------------------------------------------
// Construction

void moleculeStructure::buildGraph(const AtomList& atoms, const BondList& bonds)
{
    // Everything is checked before the graph exists, so a refusal leaves no
    // half-built structure behind.
    if (isotopes.empty() || elementProperties.empty())
        throw gcms::ParserException(
            "Element table is empty: no atom masses or valences, molecule not built");
    // Each symbol needs both tables: the isotopes give its mass, the properties its valence.
    // Passing this loop means the lookups below cannot return their -1 for a missing symbol.
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const std::string& symbol = atoms[i].first;
        if (isotopes.count(symbol) == 0 || elementProperties.count(symbol) == 0) {
            std::string message = "Atom " + std::to_string(i + 1) + ": element symbol '" +
                                  symbol + "' is not in the element table";
            throw gcms::ParserException(message.c_str());
        }
    }
    // Signed, so that it compares with the int atom numbers without turning them unsigned.
    const long long count = static_cast<long long>(atoms.size());
    for (std::size_t i = 0; i < bonds.size(); ++i) {
        const int a = bonds[i].first.first;
        const int b = bonds[i].first.second;
        const int order = bonds[i].second;
        // Positions in messages count from 1. For 3 atoms a second bond (1, 5, 1) gives "Bond 2
        // (1, 5, 1): atom number outside 1..3".
        std::string where = "Bond " + std::to_string(i + 1) + " (" + std::to_string(a) + ", " +
                            std::to_string(b) + ", " + std::to_string(order) + "): ";
        if (a < 1 || b < 1 || a > count || b > count) {
            std::string message = where + "atom number outside 1.." + std::to_string(count);
            throw gcms::ParserException(message.c_str());
        }
        if (a == b) {
            std::string message = where + "bond joins an atom to itself";
            throw gcms::ParserException(message.c_str());
        }
        if (order < 1 || order > 3) {
            std::string message =
                where + "bond type not supported (only single, double and triple bonds)";
            throw gcms::ParserException(message.c_str());
        }
    }

    // On a rebuild the old graph stays alive until the last old map is replaced below, since each
    // map's deleter still holds it.
    graph.reset(new Graph());
    isBackbone = makeMap<BoolNodeMap>(graph, false);
    atomLabels = makeMap<StringNodeMap>(graph, std::string());
    atomSymbols = makeMap<StringNodeMap>(graph, std::string());
    atomNominalMasses = makeMap<IntNodeMap>(graph, 0);
    atomIndices = makeMap<IntNodeMap>(graph, 0);
    atomCoordinates = makeMap<PointNodeMap>(graph, Point(0.0, 0.0));
    bondOrders = makeMap<IntEdgeMap>(graph, 0);
    backboneBonds = makeMap<BoolEdgeMap>(graph, false);
    leavingGroupFormulas = makeMap<StringEdgeMap>(graph, std::string());
    leavingGroupAtoms = makeMap<BitsetEdgeMap>(graph, boost::dynamic_bitset<>());
    // Serves as the next free index while nodes are added. Listed atoms get 0 upwards in list
    // order and added hydrogens continue from there, so indices have no gaps.
    atomCount = 0;

    // Needed only while hydrogens are being added, so these two live on the stack and go before
    // the graph can.
    IntNodeMap valence(*graph, 0);
    IntNodeMap bondOrderSum(*graph, 0);
    std::vector<Graph::Node> nodes;
    nodes.reserve(atoms.size());

    for (const auto& atom : atoms) {
        Graph::Node node = graph->addNode();
        (*atomSymbols)[node] = atom.first;
        (*atomNominalMasses)[node] = elementNominalMass(atom.first);
        (*atomCoordinates)[node] = Point(atom.second.first, atom.second.second);
        valence[node] = elementValence(atom.first);
        // Set explicitly because the maps were made while the graph had no nodes, so their initial
        // value reached none of these.
        bondOrderSum[node] = 0;
        (*atomIndices)[node] = atomCount++;
        nodes.push_back(node);
    }
    for (const auto& bond : bonds) {
        // Relies on nodes being in list order: atom number 1 is nodes[0].
        Graph::Node u = nodes[bond.first.first - 1];
        Graph::Node v = nodes[bond.first.second - 1];
        Graph::Edge edge = graph->addEdge(u, v);
        // A bond uses up valence at both ends; a double bond adds 2 to each.
        bondOrderSum[u] += bond.second;
        bondOrderSum[v] += bond.second;
        (*bondOrders)[edge] = bond.second;
    }

    // This order matters. Hydrogens raise atomCount, which sizes the backbone bitset; bond marks
    // read the atom flags, and leaving groups read the bond marks.
    addImplicitHydrogens(valence, bondOrderSum);
    initAtomLabels();
    markBackboneBonds();
    computeLeavingGroups();
    mergeLeavingGroups();
}

// The hydrogen starts with its one valence filled. The parent's bondOrderSum stays as it was,
// because the caller has already worked out from it how many hydrogens to add.
Graph::Node moleculeStructure::addHydrogen(Graph::Node atom, const Point& position,
                                           IntNodeMap& valence, IntNodeMap& bondOrderSum)
{
    Graph::Node h = graph->addNode();
    (*atomSymbols)[h] = "H";
    (*atomNominalMasses)[h] = 1;
    (*atomCoordinates)[h] = position;
    (*atomIndices)[h] = atomCount++;
    valence[h] = 1;
    bondOrderSum[h] = 1;
    Graph::Edge edge = graph->addEdge(atom, h);
    (*bondOrders)[edge] = 1;
    return h;
}

// Adds as many hydrogens as the table valence exceeds the sum of bond orders, for a gap of 1 to 3.
// Positions only serve the drawing; mass and formulas depend on the number added.
void moleculeStructure::addImplicitHydrogens(IntNodeMap& valence, IntNodeMap& bondOrderSum)
{
    // Hydrogens added below must not be visited themselves.
    std::vector<Graph::Node> heavy;
    // Despite its name the list holds every input atom, explicit hydrogens included. A hydrogen of
    // valence 1 with its single bond has no gap and is passed over.
    heavy.reserve(static_cast<std::size_t>(atomCount));
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n)
        heavy.push_back(n);

    std::vector<Point> neighbours;
    for (Graph::Node atom : heavy) {
        // A carbon of valence 4 with one double and one single bond has 4 - 3 = 1 place left. Zero
        // or a negative gap adds nothing.
        const int free = valence[atom] - bondOrderSum[atom];
        if (free < 1 || free > 3)
            continue;

        // Holds input neighbours only, as this atom's own hydrogens come later. Their order is
        // LEMON's edge order, which need not be that of the bond list.
        neighbours.clear();
        for (Graph::IncEdgeIt e(*graph, atom); e != lemon::INVALID; ++e)
            neighbours.push_back((*atomCoordinates)[graph->oppositeNode(atom, e)]);

        const Point a = (*atomCoordinates)[atom];
        // A lone atom gets its hydrogens around a virtual neighbour to the right.
        if (neighbours.empty())
            neighbours.push_back(Point(a.x + 1.0, a.y));
        const Point first = neighbours.front();
        const Point last = neighbours.back();

        std::vector<Point> positions;
        if (free == 3) {
            // With the atom at (0, 0) and the neighbour at (1, 0) the three land near (0, 0.35),
            // (-0.35, 0) and (0, -0.35), leaving the bond side free.
            positions.push_back(place(a, last, 0.35, kQuarter));
            positions.push_back(place(a, last, 0.35, kHalf));
            positions.push_back(place(a, last, 0.35, kThreeQuarter));
        } else if (free == 2) {
            if (neighbours.size() == 1) {
                // Both hydrogens fan out away from the single neighbour.
                positions.push_back(place(a, first, 0.5, kThird));
                positions.push_back(place(a, first, 0.5, kTwoThirds));
            } else if (first.x - last.x == 0.0 || first.y - last.y == 0.0) {
                positions.push_back(place(a, first, 0.5, kQuarter));
                positions.push_back(place(a, last, 0.5, kThreeQuarter));
            } else {
                // Each hydrogen lies opposite one neighbour at half its distance: neighbours at
                // (2, 0) and (0, 2) around (0, 0) give about (-1, 0) and (0, -1).
                positions.push_back(place(a, first, 0.5, kHalf));
                positions.push_back(place(a, last, 0.5, kHalf));
            }
        } else {
            if (neighbours.size() == 1) {
                positions.push_back(place(a, first, 0.5, kHalf));
            } else if (neighbours.size() == 2) {
                const Point second = neighbours[1];
                if (first.x - second.x != 0.0 && first.y - second.y != 0.0) {
                    // Opposite the midpoint is the open side of the angle: neighbours (2, 0) and
                    // (0, 2) around (0, 0) have midpoint (1, 1), so the hydrogen goes near (-0.5,
                    // -0.5).
                    const Point mid(first.x + 0.5 * (second.x - first.x),
                                    first.y + 0.5 * (second.y - first.y));
                    positions.push_back(place(a, mid, 0.5, kHalf));
                } else {
                    // In a level or upright row the midpoint can fall on the atom itself, as for
                    // (-1, 0) and (1, 0) around (0, 0), and the hydrogen would cover it. A quarter
                    // turn moves it off the line.
                    positions.push_back(place(a, first, 0.5, kQuarter));
                }
            } else {
                const Point second = neighbours[1];
                // The pair furthest apart encloses the widest gap, so the hydrogen goes opposite
                // the remaining neighbour. For (-1, 0), (1, 0) and (0, 1) around (0, 0) the first
                // two are 2 apart, ref is the third, and the hydrogen lands near (0, -0.5).
                const double d12 = distance(first, second);
                const double d13 = distance(first, last);
                const double d23 = distance(second, last);
                Point ref = first; // no strictly longest distance: opposite the first
                if (d12 > d13 && d12 > d23)
                    ref = last;
                else if (d13 > d12 && d13 > d23)
                    ref = second;
                else if (d23 > d12 && d23 > d13)
                    ref = first;
                positions.push_back(place(a, ref, 0.5, kHalf));
            }
        }
        for (const Point& p : positions)
            addHydrogen(atom, p, valence, bondOrderSum);
    }
}

// ---------------------------------------------------------------------------
// Queries

int moleculeStructure::countNitrogens() const
{
    if (!graph)
        return 0;
    int count = 0;
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n)
        if ((*atomSymbols)[n] == "N")
            ++count;
    return count;
}

// Includes the hydrogens added by buildGraph: a lone O of mass 16 and valence 2 counts 18.
int moleculeStructure::getNominalMass() const
{
    if (!graph)
        return 0;
    int mass = 0;
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n)
        mass += (*atomNominalMasses)[n];
    return mass;
}

// Empty right after buildGraph, which puts every atom in the backbone; setBackbone or
// detectBackbone has to narrow it first. The values are atom indices counted from 0.
std::vector<int> moleculeStructure::getNonBackboneHydrogens() const
{
    std::vector<int> result;
    if (!graph)
        return result;
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n)
        if ((*atomSymbols)[n] == "H" && !(*isBackbone)[n])
            result.push_back((*atomIndices)[n]);
    return result;
}

// Goes by the valence in the element table, not by the bonds an atom has. Matching symbols are
// gathered first, so each atom then needs just one set lookup.
int moleculeStructure::countAtomsWithValence(int valence) const
{
    if (!graph)
        return 0;
    std::set<std::string> symbols;
    for (const auto& entry : elementProperties)
        if (static_cast<long long>(entry.second.first) == valence)
            symbols.insert(entry.first);
    int count = 0;
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n)
        if (symbols.count((*atomSymbols)[n]))
            ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Labels, backbone and leaving groups

void moleculeStructure::initAtomLabels()
{
    if (!graph)
        return;
    // Sized by atomCount, so the hydrogens must already be in the graph; one added later would
    // have no bit.
    backboneAtoms.reset(new boost::dynamic_bitset<>(static_cast<std::size_t>(atomCount)));
    // Numbers run per element, giving C1, C2, H1. They follow LEMON's node order, so they need not
    // match the atom list.
    std::map<std::string, int> running;
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        (*isBackbone)[n] = true;
        backboneAtoms->set(static_cast<std::size_t>((*atomIndices)[n]));
        const std::string& symbol = (*atomSymbols)[n];
        (*atomLabels)[n] = symbol + std::to_string(++running[symbol]);
    }
}

// Replaces the whole backbone, so hydrogens that belong to it must be listed too. Indices count
// from 0; those out of range are ignored and duplicates have no effect. Atoms left out lose their
// label.
void moleculeStructure::setBackbone(const std::vector<int>& indices)
{
    if (!graph)
        return;
    const std::size_t n = static_cast<std::size_t>(atomCount);
    std::vector<char> chosen(n, 0);
    for (int index : indices)
        if (index >= 0 && static_cast<std::size_t>(index) < n)
            chosen[static_cast<std::size_t>(index)] = 1;

    // Old bits may survive here, but the loop below rewrites each one, as every index below n
    // belongs to one node.
    if (!backboneAtoms)
        backboneAtoms.reset(new boost::dynamic_bitset<>(n));
    else if (backboneAtoms->size() != n)
        backboneAtoms->resize(n);

    // Numbering starts afresh over the chosen atoms, so an atom's label can change with the
    // selection although its index does not.
    std::map<std::string, int> running;
    for (Graph::NodeIt node(*graph); node != lemon::INVALID; ++node) {
        const std::size_t index = static_cast<std::size_t>((*atomIndices)[node]);
        const bool backbone = chosen[index] != 0;
        (*isBackbone)[node] = backbone;
        backboneAtoms->set(index, backbone);
        if (backbone) {
            const std::string& symbol = (*atomSymbols)[node];
            (*atomLabels)[node] = symbol + std::to_string(++running[symbol]);
        } else {
            (*atomLabels)[node] = std::string();
        }
    }
    markBackboneBonds();
    computeLeavingGroups();
    mergeLeavingGroups();
}

void moleculeStructure::markBackboneBonds()
{
    if (!graph)
        return;
    int count = 0;
    for (Graph::EdgeIt e(*graph); e != lemon::INVALID; ++e) {
        // One end in the backbone is enough, so the bond that ties a side group to the backbone is
        // not cut later. Right after buildGraph every atom is backbone, hence every bond too, and
        // there are no leaving groups yet.
        const bool backbone = (*isBackbone)[graph->u(e)] || (*isBackbone)[graph->v(e)];
        (*backboneBonds)[e] = backbone;
        if (backbone)
            ++count;
    }
    std::cout << "NUmber of backbone edges: " << count << std::endl;
}

// Cuts each non-backbone bond in turn and records formula and atoms of the smaller part. Every cut
// searches the whole graph for components again, so the cost grows with bonds times molecule size.
void moleculeStructure::computeLeavingGroups()
{
    if (!graph)
        return;
    const std::size_t n = static_cast<std::size_t>(atomCount);
    BoolEdgeMap present(*graph, true);
    IntNodeMap component(*graph, 0);
    // A view that reads present by reference: changing a flag hides or shows the bond while graph
    // and maps stay untouched.
    lemon::FilterEdges<const Graph, BoolEdgeMap> cut(*graph, present);
    std::map<std::string, std::size_t> counts;

    for (Graph::EdgeIt e(*graph); e != lemon::INVALID; ++e) {
        if ((*backboneBonds)[e])
            continue;
        present[e] = false;
        lemon::connectedComponents(cut, component);
        // Restored before the next bond; otherwise cuts would add up and the parts would no longer
        // come from a single break.
        present[e] = true;

        std::size_t c0 = 0;
        std::size_t c1 = 0;
        for (Graph::NodeIt node(*graph); node != lemon::INVALID; ++node) {
            if (component[node] == 0)
                ++c0;
            else
                ++c1;
        }
        // With 20 and 4 atoms the part of 4 is taken; a tie takes component 0. Cutting a ring bond
        // of a connected molecule leaves one component, so c1 is 0, group 1 has no atoms and the
        // formula is empty.
        const int group = c0 > c1 ? 1 : 0;

        counts.clear();
        boost::dynamic_bitset<> atoms(n);
        for (Graph::NodeIt node(*graph); node != lemon::INVALID; ++node) {
            if (component[node] != group)
                continue;
            ++counts[(*atomSymbols)[node]];
            atoms.set(static_cast<std::size_t>((*atomIndices)[node]));
        }
        (*leavingGroupFormulas)[e] = formulaOf(counts);
        (*leavingGroupAtoms)[e].swap(atoms);
    }
}

// Gives bonds with the same leaving formula one common atom set. Three separate methyl cuts of
// formula C1H3 with 4 atoms each all end up with the same 12 atoms, so a set can hold more atoms
// than its formula counts.
void moleculeStructure::mergeLeavingGroups()
{
    if (!graph)
        return;
    std::map<std::string, boost::dynamic_bitset<> > merged;
    for (Graph::EdgeIt e(*graph); e != lemon::INVALID; ++e) {
        if ((*backboneBonds)[e])
            continue;
        const std::string& formula = (*leavingGroupFormulas)[e];
        auto it = merged.find(formula);
        if (it == merged.end())
            merged.insert(std::make_pair(formula, (*leavingGroupAtoms)[e]));
        else
            it->second |= (*leavingGroupAtoms)[e];
    }
    if (merged.empty())
        return;
    // A second pass is needed because a union is complete only after all bonds have been seen;
    // writing it earlier would leave the first bonds with partial sets.
    for (Graph::EdgeIt e(*graph); e != lemon::INVALID; ++e) {
        auto it = merged.find((*leavingGroupFormulas)[e]);
        if (it != merged.end())
            (*leavingGroupAtoms)[e] = it->second;
    }
}

// Returns the indices of hydrogens on any carbon bonded to silicon; the carbon is not tested for
// being a methyl group.
std::vector<int> moleculeStructure::silylMethylHydrogens() const
{
    std::vector<int> result;
    if (!graph)
        return result;
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        if ((*atomSymbols)[n] != "C")
            continue;
        bool onSilicon = false;
        // The loop stops at the first silicon, otherwise the next neighbour would overwrite the
        // result.
        for (Graph::IncEdgeIt e(*graph, n); e != lemon::INVALID && !onSilicon; ++e)
            onSilicon = (*atomSymbols)[graph->oppositeNode(n, e)] == "Si";
        if (!onSilicon)
            continue;
        for (Graph::IncEdgeIt e(*graph, n); e != lemon::INVALID; ++e) {
            Graph::Node other = graph->oppositeNode(n, e);
            if ((*atomSymbols)[other] == "H")
                result.push_back((*atomIndices)[other]);
        }
    }
    return result;
}

// Chooses the backbone by element and neighbours in two walks, then labels it. Only atom flags,
// bits and labels change; bond marks and leaving groups keep their values, unlike in setBackbone.
void moleculeStructure::detectBackbone()
{
    if (!graph)
        return;
    // A fresh bitset starts all zero, so the last loop only has to set bits.
    backboneAtoms.reset(new boost::dynamic_bitset<>(static_cast<std::size_t>(atomCount)));
    const StringNodeMap& symbols = *atomSymbols;

    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        bool backbone = false;
        if (symbols[n] == "C") {
            backbone = true;
            // One silicon neighbour rules a carbon out; this is the seed from which the next walk
            // spreads.
            for (Graph::IncEdgeIt e(*graph, n); e != lemon::INVALID; ++e)
                if (symbols[graph->oppositeNode(n, e)] == "Si")
                    backbone = false;
        } else if (symbols[n] == "N") {
            backbone = true;
        }
        (*isBackbone)[n] = backbone;
    }

    // Flags are read as they stand, so a demotion propagates along the walk.
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        if (symbols[n] != "C")
            continue;
        for (Graph::IncEdgeIt e(*graph, n); e != lemon::INVALID; ++e) {
            Graph::Node other = graph->oppositeNode(n, e);
            const std::string& symbol = symbols[other];
            // In a chain Si-C-C-C the first carbon is already out, and the second drops out when
            // visited. The third follows only if its turn comes after the second, so the node
            // order affects the outcome.
            if (symbol == "C" && !(*isBackbone)[other]) {
                (*isBackbone)[n] = false;
            } else if (symbol == "N" && (*bondOrders)[e] == 2) {
                (*isBackbone)[other] = false;
            } else if (symbol == "O") {
                // Looks through the oxygen for a nitrogen. In C=N-O-C the double bond drops the
                // nitrogen and this test drops the carbon on the oxygen, while neither rule
                // removes the first carbon.
                for (Graph::IncEdgeIt f(*graph, other); f != lemon::INVALID; ++f)
                    if (symbols[graph->oppositeNode(other, f)] == "N")
                        (*isBackbone)[n] = false;
            }
        }
    }

    int carbons = 0;
    int nitrogens = 0;
    for (Graph::NodeIt n(*graph); n != lemon::INVALID; ++n) {
        // Stays empty for atoms outside the backbone, which also clears labels left by
        // initAtomLabels or setBackbone.
        std::string label;
        if ((*isBackbone)[n]) {
            if (symbols[n] == "C")
                label = "C" + std::to_string(++carbons);
            else if (symbols[n] == "N")
                label = "N" + std::to_string(++nitrogens);
            backboneAtoms->set(static_cast<std::size_t>((*atomIndices)[n]));
        }
        (*atomLabels)[n] = label;
    }
}
