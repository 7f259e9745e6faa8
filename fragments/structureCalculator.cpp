#include "fragments/structureCalculator.h"

#include "fragments/Resources.h"
#include "gcms/model/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>

namespace {

typedef std::uint64_t Word;

inline int popcount(Word w) { return __builtin_popcountll(w); }

inline Word mix(Word h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Atom sets already offered in this calculation. Offering the same atoms
// again can never add a candidate (same formula, same backbone atoms), so
// the common repeat costs one probe instead of a formula and a map lookup.
class AtomSetCache {
public:
    explicit AtomSetCache(int words) : words_(words), slots_(1024, 0), used_(0) {}

    // True when `bits` was new (and is now remembered).
    bool insert(const Word* bits)
    {
        if (2 * (used_ + 1) > slots_.size())
            grow();
        const Word h = hash(bits);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const std::uint32_t s = slots_[i];
            if (s == 0) {
                store_.insert(store_.end(), bits, bits + words_);
                hashes_.push_back(h);
                slots_[i] = static_cast<std::uint32_t>(++used_);
                return true;
            }
            if (hashes_[s - 1] == h
                && std::equal(bits, bits + words_, store_.begin() + (s - 1) * words_))
                return false;
        }
    }

private:
    Word hash(const Word* bits) const
    {
        Word h = 0x9e3779b97f4a7c15ULL;
        for (int i = 0; i < words_; ++i)
            h = mix(h ^ bits[i]) + static_cast<Word>(i);
        return h;
    }

    void grow()
    {
        std::vector<std::uint32_t> bigger(slots_.size() * 2, 0);
        const std::size_t mask = bigger.size() - 1;
        for (std::size_t s = 1; s <= used_; ++s) {
            std::size_t i = hashes_[s - 1] & mask;
            while (bigger[i] != 0)
                i = (i + 1) & mask;
            bigger[i] = static_cast<std::uint32_t>(s);
        }
        slots_.swap(bigger);
    }

    int words_;
    std::vector<std::uint32_t> slots_;
    std::vector<Word> store_;
    std::vector<Word> hashes_;
    std::size_t used_;
};

const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// The enumeration on flat arrays derived once per calculation. For a cut set
// {p1 < ... < pk} the graph without p1 ... p(k-1) (the prefix) is analysed
// once: its components in atom order (LEMON's numbering: by each component's
// first atom in atom order), a depth-first tree per component with low links,
// subtree masses, subtree atom sets and subtree first atoms. Removing the last
// bond then either leaves the components as they are (not a bridge there) or
// splits one component into the child's subtree and the rest, all known
// without touching the atoms again. Masses are tested before any atom set,
// formula or label is built.
class cutSetWalker {
public:
    explicit cutSetWalker(structureCalculator& calc);
    void run();

private:
    typedef lemon::ListGraph Graph;

    Word* bitsOf(std::vector<Word>& v, int i) { return &v[static_cast<std::size_t>(i) * words]; }
    const Word* bitsOf(const std::vector<Word>& v, int i) const
    {
        return &v[static_cast<std::size_t>(i) * words];
    }

    void flatten();
    void analysePrefix();
    void evaluate(int lastBond, int k);
    void offer(const int* ids, int count, int k);
    const Word* componentBits(int ordered);
    void insertCandidate(const Word* atoms, const int* ids, int count, int k);

    structureCalculator& calc;
    const Graph& graph;

    int atomCount = 0;
    int words = 0;
    int bondCount = 0;
    // Per atom index.
    std::vector<int> rank;
    std::vector<Graph::Node> nodes;
    std::vector<int> mass;
    std::vector<int> adjStart, adjAtom, adjBond;
    // Atom indices in atom order.
    std::vector<int> order;
    std::vector<std::string> slotSymbols;
    std::vector<Word> slotMasks;
    std::vector<Word> backbone;
    // Per bond position in visiting order.
    std::vector<char> bondBackbone;
    std::vector<Word> bondLeaving;

    // Prefix analysis.
    std::vector<char> removed;
    std::vector<int> comp, pre, low, parentAtom, parentBond, stackAtom, stackIter;
    std::vector<int> subMass, subMinRank;
    std::vector<Word> subBits;
    std::vector<int> bridgeChild;
    int prefixComponents = 0;
    std::vector<int> compMass, compMinRank;
    std::vector<Word> compBits;

    // Components of the set under evaluation, in LEMON order: a prefix
    // component (>= 0), the split-off subtree (-1) or the rest of the split
    // component (-2).
    std::vector<int> orderedSource;
    std::vector<int> orderedMass;
    int orderedCount = 0;
    int splitChild = -1;
    int splitComponent = -1;
    std::vector<Word> restBits;
    bool restReady = false;
    std::vector<Word> unionBits;

    boost::shared_ptr<resultFragment::ComponentMap> evaluationMap;
    AtomSetCache seen;
    std::string formulaBuffer;
};

cutSetWalker::cutSetWalker(structureCalculator& calc_)
    : calc(calc_),
      graph(*calc_.graph),
      seen(std::max(1, (calc_.molecule->getAtomCount() + 63) / 64))
{
    flatten();
}

void cutSetWalker::flatten()
{
    const moleculeStructure& mol = *calc.molecule;
    atomCount = mol.getAtomCount();
    words = std::max(1, (atomCount + 63) / 64);
    const auto& indices = *calc.atomIndices;
    const auto& symbols = *calc.atomSymbols;
    const auto& masses = *calc.atomNominalMasses;

    rank.assign(atomCount, -1);
    nodes.assign(atomCount, lemon::INVALID);
    mass.assign(atomCount, 0);
    order.clear();
    std::vector<std::string> symbolOf(atomCount);
    std::map<std::string, int> slotOf;
    for (Graph::NodeIt n(graph); n != lemon::INVALID; ++n) {
        const int a = indices[n];
        if (a < 0 || a >= atomCount || rank[a] != -1)
            throw gcms::GCMSScanException("Atom indices of the molecule are not 0 to atom count - 1");
        rank[a] = static_cast<int>(order.size());
        order.push_back(a);
        nodes[a] = n;
        mass[a] = masses[n];
        symbolOf[a] = symbols[n];
        slotOf[symbols[n]] = 0;
    }
    if (static_cast<int>(order.size()) != atomCount)
        throw gcms::GCMSScanException("Atom indices of the molecule are not 0 to atom count - 1");

    // Element slots in byte order of the symbols, the order of sum formulas.
    slotSymbols.clear();
    for (auto& entry : slotOf) {
        entry.second = static_cast<int>(slotSymbols.size());
        slotSymbols.push_back(entry.first);
    }
    slotMasks.assign(slotSymbols.size() * words, 0);
    for (int a = 0; a < atomCount; ++a)
        bitsOf(slotMasks, slotOf[symbolOf[a]])[a / 64] |= Word(1) << (a % 64);

    backbone.assign(words, 0);
    if (const auto& bb = mol.getBackboneAtoms()) {
        for (std::size_t i = bb->find_first(); i != boost::dynamic_bitset<>::npos; i = bb->find_next(i))
            if (i < static_cast<std::size_t>(atomCount))
                backbone[i / 64] |= Word(1) << (i % 64);
    }

    // Bonds in visiting order; adjacency by atom index.
    std::vector<int> bondU, bondV;
    bondBackbone.clear();
    bondLeaving.clear();
    const auto& bbBonds = *calc.backboneBonds;
    const auto& leaving = *calc.leavingGroupAtoms;
    for (Graph::EdgeIt e(graph); e != lemon::INVALID; ++e) {
        bondU.push_back(indices[graph.u(e)]);
        bondV.push_back(indices[graph.v(e)]);
        bondBackbone.push_back(bbBonds[e] ? 1 : 0);
        bondLeaving.resize(bondLeaving.size() + words, 0);
        Word* lg = &bondLeaving[bondLeaving.size() - words];
        const boost::dynamic_bitset<>& set = leaving[e];
        for (std::size_t i = set.find_first(); i != boost::dynamic_bitset<>::npos; i = set.find_next(i))
            if (i < static_cast<std::size_t>(atomCount))
                lg[i / 64] |= Word(1) << (i % 64);
    }
    bondCount = static_cast<int>(bondU.size());

    adjStart.assign(atomCount + 1, 0);
    for (int b = 0; b < bondCount; ++b) {
        ++adjStart[bondU[b] + 1];
        ++adjStart[bondV[b] + 1];
    }
    for (int a = 0; a < atomCount; ++a)
        adjStart[a + 1] += adjStart[a];
    adjAtom.assign(adjStart[atomCount], 0);
    adjBond.assign(adjStart[atomCount], 0);
    std::vector<int> fill(adjStart.begin(), adjStart.end() - 1);
    for (int b = 0; b < bondCount; ++b) {
        adjAtom[fill[bondU[b]]] = bondV[b];
        adjBond[fill[bondU[b]]++] = b;
        adjAtom[fill[bondV[b]]] = bondU[b];
        adjBond[fill[bondV[b]]++] = b;
    }

    removed.assign(bondCount, 0);
    comp.assign(atomCount, -1);
    pre.assign(atomCount, 0);
    low.assign(atomCount, 0);
    parentAtom.assign(atomCount, -1);
    parentBond.assign(atomCount, -1);
    stackAtom.assign(atomCount, 0);
    stackIter.assign(atomCount, 0);
    subMass.assign(atomCount, 0);
    subMinRank.assign(atomCount, 0);
    subBits.assign(static_cast<std::size_t>(atomCount) * words, 0);
    bridgeChild.assign(bondCount, -1);
    compMass.assign(atomCount, 0);
    compMinRank.assign(atomCount, 0);
    compBits.assign(static_cast<std::size_t>(atomCount) * words, 0);
    orderedSource.assign(atomCount + 1, 0);
    orderedMass.assign(atomCount + 1, 0);
    restBits.assign(words, 0);
    unionBits.assign(words, 0);
}

// Components of the graph without the removed bonds, in atom order, with a
// depth-first tree per component for bridges and subtree data.
void cutSetWalker::analysePrefix()
{
    std::fill(comp.begin(), comp.end(), -1);
    std::fill(bridgeChild.begin(), bridgeChild.end(), -1);
    prefixComponents = 0;
    int timer = 0;
    for (const int root : order) {
        if (comp[root] != -1)
            continue;
        const int c = prefixComponents++;
        int top = 0;
        auto discover = [&](int a, int viaAtom, int viaBond) {
            comp[a] = c;
            pre[a] = low[a] = timer++;
            parentAtom[a] = viaAtom;
            parentBond[a] = viaBond;
            subMass[a] = mass[a];
            subMinRank[a] = rank[a];
            Word* bits = bitsOf(subBits, a);
            std::fill(bits, bits + words, 0);
            bits[a / 64] |= Word(1) << (a % 64);
            stackAtom[top] = a;
            stackIter[top] = adjStart[a];
            ++top;
        };
        discover(root, -1, -1);
        while (top > 0) {
            const int v = stackAtom[top - 1];
            int& it = stackIter[top - 1];
            if (it < adjStart[v + 1]) {
                const int w = adjAtom[it];
                const int b = adjBond[it];
                ++it;
                if (removed[b] || b == parentBond[v])
                    continue;
                if (comp[w] == -1)
                    discover(w, v, b);
                else if (pre[w] < low[v])
                    low[v] = pre[w];
                continue;
            }
            --top;
            const int p = parentAtom[v];
            if (p < 0)
                continue;
            if (low[v] < low[p])
                low[p] = low[v];
            subMass[p] += subMass[v];
            if (subMinRank[v] < subMinRank[p])
                subMinRank[p] = subMinRank[v];
            Word* pb = bitsOf(subBits, p);
            const Word* vb = bitsOf(subBits, v);
            for (int i = 0; i < words; ++i)
                pb[i] |= vb[i];
            if (low[v] > pre[p])
                bridgeChild[parentBond[v]] = v;
        }
        compMass[c] = subMass[root];
        compMinRank[c] = rank[root];
        const Word* rb = bitsOf(subBits, root);
        std::copy(rb, rb + words, bitsOf(compBits, c));
    }
}

void cutSetWalker::run()
{
    const int maxK = calc.maxCutsize > 3 ? 4 : 3;
    std::vector<Word> visited(words, 0);
    std::vector<Word> prefixLeaving(words, 0);
    std::vector<Word> u(words, 0);
    int prefix[3];

    for (int k = 1; k <= maxK; ++k) {
        std::fill(visited.begin(), visited.end(), 0);
        if (bondCount < k)
            continue;
        const int m = k - 1;
        // Prefixes: m-subsets of 0 .. bondCount-2 in lexicographic order.
        for (int i = 0; i < m; ++i)
            prefix[i] = i;
        while (true) {
            std::fill(removed.begin(), removed.end(), 0);
            std::fill(prefixLeaving.begin(), prefixLeaving.end(), 0);
            for (int i = 0; i < m; ++i) {
                removed[prefix[i]] = 1;
                if (!bondBackbone[prefix[i]]) {
                    const Word* lg = bitsOf(bondLeaving, prefix[i]);
                    for (int w = 0; w < words; ++w)
                        prefixLeaving[w] |= lg[w];
                }
            }
            bool analysed = false;
            for (int q = (m > 0 ? prefix[m - 1] + 1 : 0); q < bondCount; ++q) {
                if (!bondBackbone[q]) {
                    const Word* lg = bitsOf(bondLeaving, q);
                    bool inside = true;
                    for (int w = 0; w < words; ++w) {
                        u[w] = prefixLeaving[w] | lg[w];
                        if (u[w] & ~visited[w])
                            inside = false;
                    }
                    if (inside)
                        continue;
                    for (int w = 0; w < words; ++w)
                        visited[w] |= u[w];
                }
                if (!analysed) {
                    analysePrefix();
                    analysed = true;
                }
                evaluate(q, k);
            }
            // Next prefix.
            int i = m - 1;
            while (i >= 0 && prefix[i] == bondCount - 2 - (m - 1 - i))
                --i;
            if (i < 0)
                break;
            ++prefix[i];
            for (int j = i + 1; j < m; ++j)
                prefix[j] = prefix[j - 1] + 1;
        }
    }
}

void cutSetWalker::evaluate(int lastBond, int k)
{
    const int target = calc.targetMz;
    splitChild = bridgeChild[lastBond];
    int n = prefixComponents;
    if (splitChild < 0) {
        for (int c = 0; c < n; ++c) {
            orderedSource[c] = c;
            orderedMass[c] = compMass[c];
        }
    } else {
        splitComponent = comp[splitChild];
        const int childRank = subMinRank[splitChild];
        int j = 0;
        bool placed = false;
        for (int c = 0; c < n; ++c) {
            if (!placed && compMinRank[c] > childRank) {
                orderedSource[j] = -1;
                orderedMass[j++] = subMass[splitChild];
                placed = true;
            }
            if (c == splitComponent) {
                orderedSource[j] = -2;
                orderedMass[j++] = compMass[c] - subMass[splitChild];
            } else {
                orderedSource[j] = c;
                orderedMass[j++] = compMass[c];
            }
        }
        if (!placed) {
            orderedSource[j] = -1;
            orderedMass[j++] = subMass[splitChild];
        }
        n = j;
        restReady = false;
    }
    orderedCount = n;
    evaluationMap.reset();

    const int* ms = orderedMass.data();
    int ids[3];
    for (int a = 0; a < n; ++a)
        if (ms[a] == target) {
            ids[0] = a;
            offer(ids, 1, k);
        }
    if (k < 3)
        return;
    for (int a = 0; a + 1 < n; ++a) {
        const int rest = target - ms[a];
        for (int b = a + 1; b < n; ++b)
            if (ms[b] == rest) {
                ids[0] = a;
                ids[1] = b;
                offer(ids, 2, k);
            }
    }
    for (int a = 0; a + 2 < n; ++a)
        for (int b = a + 1; b + 1 < n; ++b) {
            const int rest = target - ms[a] - ms[b];
            for (int c = b + 1; c < n; ++c)
                if (ms[c] == rest) {
                    ids[0] = a;
                    ids[1] = b;
                    ids[2] = c;
                    offer(ids, 3, k);
                }
        }
}

const Word* cutSetWalker::componentBits(int ordered)
{
    const int src = orderedSource[ordered];
    if (src >= 0)
        return bitsOf(compBits, src);
    if (src == -1)
        return bitsOf(subBits, splitChild);
    if (!restReady) {
        const Word* all = bitsOf(compBits, splitComponent);
        const Word* sub = bitsOf(subBits, splitChild);
        for (int i = 0; i < words; ++i)
            restBits[i] = all[i] & ~sub[i];
        restReady = true;
    }
    return restBits.data();
}

void cutSetWalker::offer(const int* ids, int count, int k)
{
    Word* un = unionBits.data();
    const Word* first = componentBits(ids[0]);
    std::copy(first, first + words, un);
    for (int j = 1; j < count; ++j) {
        const Word* b = componentBits(ids[j]);
        for (int i = 0; i < words; ++i)
            un[i] |= b[i];
    }
    if (!seen.insert(un))
        return;
    insertCandidate(un, ids, count, k);
}

void cutSetWalker::insertCandidate(const Word* atoms, const int* ids, int count, int k)
{
    // Formula: symbols in byte order, each with its count, 1 written out.
    std::string& formula = formulaBuffer;
    formula.clear();
    char digits[16];
    for (std::size_t s = 0; s < slotSymbols.size(); ++s) {
        const Word* mask = bitsOf(slotMasks, static_cast<int>(s));
        int n = 0;
        for (int i = 0; i < words; ++i)
            n += popcount(atoms[i] & mask[i]);
        if (n == 0)
            continue;
        formula += slotSymbols[s];
        const auto res = std::to_chars(digits, digits + sizeof digits, n);
        formula.append(digits, res.ptr);
    }

    boost::dynamic_bitset<> atomSet(atomCount);
    boost::dynamic_bitset<> keySet(atomCount);
    for (int i = 0; i < words; ++i) {
        for (Word w = atoms[i]; w; w &= w - 1) {
            const int a = i * 64 + __builtin_ctzll(w);
            atomSet.set(a);
            if (backbone[i] & (Word(1) << (a % 64)))
                keySet.set(a);
        }
    }
    structureCalculator::CandidateKey key(formula, keySet);
    structureCalculator::FragmentMap& fragments = *calc.fragmentMap;
    auto pos = fragments.lower_bound(key);
    if (pos != fragments.end() && !(key < pos->first))
        return;

    if (!evaluationMap) {
        evaluationMap.reset(new resultFragment::ComponentMap(graph));
        for (int j = 0; j < orderedCount; ++j) {
            const Word* b = componentBits(j);
            for (int i = 0; i < words; ++i)
                for (Word w = b[i]; w; w &= w - 1)
                    (*evaluationMap)[nodes[i * 64 + __builtin_ctzll(w)]] = j;
        }
    }

    // Labels per component in atom order, components in the order of ids.
    const auto& labels = *calc.atomLabels;
    std::string backboneLabels;
    for (int j = 0; j < count; ++j) {
        const Word* b = componentBits(ids[j]);
        for (const int a : order)
            if (b[a / 64] & (Word(1) << (a % 64)))
                backboneLabels += labels[nodes[a]];
    }

    const structureCalculator::ScoredFormula& scored = calc.scoreCandidate(formula);
    boost::shared_ptr<std::vector<double> > errors(new std::vector<double>(scored.errors));
    const char cut[2] = {static_cast<char>('0' + k), '\0'};
    fragments.emplace_hint(pos, key,
                           resultFragment(evaluationMap, std::vector<int>(ids, ids + count), formula,
                                          scored.score, backboneLabels, scored.averageError,
                                          scored.maxError, errors, cut, atomSet,
                                          scored.evenElectron));
}

// ---------------------------------------------------------------------------

structureCalculator::structureCalculator()
    : QObject(nullptr),
      targetMz(0),
      maxCutsize(0),
      lastAverageError(0.0),
      lastMaxError(0.0),
      cutSetCount(0),
      failed(false)
{
}

structureCalculator::structureCalculator(const boost::shared_ptr<moleculeStructure>& molecule_,
                                         const boost::shared_ptr<gcms::Spectrum<int, float> >& spectrum_,
                                         int targetMz_, int maxCutsize_)
    : QObject(nullptr),
      targetMz(targetMz_),
      maxCutsize(maxCutsize_),
      lastAverageError(0.0),
      lastMaxError(0.0),
      molecule(molecule_),
      spectrum(spectrum_),
      cutSetCount(0),
      failed(false)
{
    if (spectrum)
        spectrum->getIonClusters(ionClusters, 0.1);
    if (molecule) {
        graph = molecule->getGraph();
        atomSymbols = molecule->getAtomSymbols();
        atomLabels = molecule->getAtomLabels();
        atomNominalMasses = molecule->getAtomNominalMasses();
        atomIndices = molecule->getAtomIndices();
        backboneBonds = molecule->getBackboneBonds();
        leavingGroupAtoms = molecule->getLeavingGroupAtoms();
    }
    countCutCombinations();

    std::string text;
    if (!readEmbeddedTable(":/isotopes.csv", text)) {
        std::cout << "File isotopes not read" << std::endl;
        text.clear();
    }
    midCalculator.reset(new tools::NaturalMIDCalculator(text));

    text.clear();
    if (!readEmbeddedTable(":/isotopes_mirel.csv", text)) {
        std::cout << "File isotopes_mirel not read" << std::endl;
        text.clear();
    }
    std::istringstream in(text);
    readElementTable(in);
}

structureCalculator::~structureCalculator() = default;

std::int64_t structureCalculator::factorial(int n)
{
    if (n < 2)
        return n;
    std::int64_t f = 1;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return f;
}

std::int64_t structureCalculator::fallingProduct(int n, int m)
{
    std::int64_t p = 1;
    for (int i = n; i > m; --i)
        p *= i;
    return p;
}

void structureCalculator::readElementTable(std::istream& in)
{
    in.imbue(std::locale::classic());
    std::string symbol;
    unsigned int massNumber = 0;
    double exactMass = 0.0;
    double abundance = 0.0;
    unsigned int valence = 0;
    double electronegativity = 0.0;
    while (in >> symbol >> massNumber >> exactMass >> abundance >> valence >> electronegativity)
        elementTable[symbol] = std::make_pair(valence, electronegativity);
}

void structureCalculator::countCutCombinations()
{
    const std::int64_t n = graph ? lemon::countEdges(*graph) : 0;
    cutSetCount = n + n * (n - 1) / 2 + n * (n - 1) * (n - 2) / 6;
    if (maxCutsize > 3)
        cutSetCount += n * (n - 1) * (n - 2) * (n - 3) / 24;
}

structureCalculator::IonList structureCalculator::selectTargetClusters(const std::list<IonList>& clusters,
                                                                        int target)
{
    const float mz = static_cast<float>(target);
    IonList selected;
    for (const IonList& cluster : clusters)
        for (const auto& ion : cluster)
            if (ion.first == mz) {
                selected = cluster;
                break;
            }
    return selected;
}

double structureCalculator::scoreFormula(const IonList& cluster, const std::string& formula, int target)
{
    lastAverageError = 0.0;
    lastMaxError = 0.0;
    // An empty cluster can match nothing: the default-length MID it would
    // ask for is expensive and never read.
    std::vector<double> theory;
    if (!cluster.empty())
        theory = midCalculator->calculateMID(formula, cluster.size());
    const float limit = static_cast<float>(target);
    std::vector<double> measured;
    for (const auto& ion : cluster)
        if (ion.first >= limit)
            measured.push_back(static_cast<double>(ion.second));

    const std::size_t m = std::min(theory.size(), measured.size());
    double tm = 0.0, tt = 0.0, mm = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        tm += theory[i] * measured[i];
        tt += theory[i] * theory[i];
        mm += measured[i] * measured[i];
    }
    const double score = m == 0 ? notANumber : tm / (std::sqrt(tt) * std::sqrt(mm));

    lastErrors.reset(new std::vector<double>(1, 100.0));
    if (theory.size() >= 2 && measured.size() >= 2) {
        double sum = 0.0;
        for (std::size_t i = 1; i < m; ++i) {
            const double e = std::fabs(theory[i] / theory[0] * 100.0 - measured[i] / measured[0] * 100.0);
            lastErrors->push_back(e);
            sum += e;
            if (e > lastMaxError)
                lastMaxError = e;
        }
        lastAverageError = sum / static_cast<double>(m - 1);
    } else {
        lastAverageError = notANumber;
    }
    return score;
}

int structureCalculator::countAtomsWithValence(const ElementCounts& counts, int valence) const
{
    std::size_t n = 0;
    for (const auto& element : elementTable) {
        if (static_cast<int>(element.second.first) != valence)
            continue;
        const auto it = counts.find(element.first);
        if (it != counts.end())
            n += it->second;
    }
    return static_cast<int>(n);
}

float structureCalculator::ringsPlusDoubleBonds(const ElementCounts& counts) const
{
    // Twice (r - 1) is a whole number; summing it exactly keeps large
    // formulas free of rounding before the final halving.
    double twiceExcess = 0.0;
    for (const auto& element : counts) {
        const auto it = elementTable.find(element.first);
        if (it == elementTable.end())
            continue;
        twiceExcess += static_cast<double>(element.second)
                       * (static_cast<double>(it->second.first) - 2.0);
    }
    return static_cast<float>((twiceExcess + 2.0) * 0.5);
}

std::string structureCalculator::evenElectronText(const std::string& formula) const
{
    const float r = ringsPlusDoubleBonds(tools::NaturalMIDCalculator::parseFormula(formula));
    const float fraction = r - std::trunc(r);
    return std::fabs(fraction) == 0.5f ? "Yes" : "No";
}

const structureCalculator::ScoredFormula& structureCalculator::scoreCandidate(const std::string& formula)
{
    auto it = scoreCache.find(formula);
    if (it == scoreCache.end()) {
        ScoredFormula scored;
        scored.score = scoreFormula(targetCluster, formula, targetMz);
        scored.averageError = lastAverageError;
        scored.maxError = lastMaxError;
        scored.errors = *lastErrors;
        scored.evenElectron = evenElectronText(formula);
        it = scoreCache.emplace(formula, std::move(scored)).first;
    } else {
        lastAverageError = it->second.averageError;
        lastMaxError = it->second.maxError;
        lastErrors.reset(new std::vector<double>(it->second.errors));
    }
    return it->second;
}

void structureCalculator::calculate()
{
    if (!molecule || !graph || !atomIndices || !atomSymbols || !atomLabels || !atomNominalMasses
        || !backboneBonds || !leavingGroupAtoms)
        throw gcms::GCMSScanException("No molecule to calculate fragments of");
    fragmentMap.reset(new FragmentMap());
    targetCluster = selectTargetClusters(ionClusters, targetMz);
    scoreCache.clear();
    {
        cutSetWalker walker(*this);
        walker.run();
    }
    boost::shared_ptr<ResultList> list(new ResultList());
    list->reserve(fragmentMap->size());
    for (const auto& entry : *fragmentMap)
        list->push_back(entry.second);
    results = list;
    emit calculationFinished();
}

void structureCalculator::runGuarded()
{
    failed = false;
    failureMessage.clear();
    try {
        calculate();
        return;
    } catch (const gcms::GCMSScanException& e) {
        failureMessage = e.getMessage();
    } catch (const std::exception& e) {
        failureMessage = e.what();
    } catch (...) {
        failureMessage = "unknown error";
    }
    // A thrown calculation must neither end the program nor leave the
    // window waiting for the end signal.
    std::cerr << "ERROR: fragment calculation failed: " << failureMessage << std::endl;
    failed = true;
    results.reset(new ResultList());
    emit calculationFinished();
}

void structureCalculator::startThreadCalc() { runGuarded(); }

void structureCalculator::runCalculation() { runGuarded(); }
