#include "fragments/structureCalculator.h"

#include "fragments/Resources.h"
#include "fragments/elementTable.h"
#include "gcms/model/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <charconv>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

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

int defaultThreadCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// Molecule data the enumeration reads, derived once per calculation and
// read-only afterwards, so that several threads can share it.
struct FlatMolecule {
    int atomCount = 0;
    int words = 0;
    int bondCount = 0;
    // Per atom index.
    std::vector<int> rank;
    std::vector<lemon::ListGraph::Node> nodes;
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

    const Word* leavingOf(int bond) const { return &bondLeaving[static_cast<std::size_t>(bond) * words]; }

    // Whether every atom weighs at least one mass unit; only then can the
    // look-up of unions by mass pass over pieces heavier than the target.
    bool positiveMasses = true;

    // When the molecule has no ring (a forest), every bond is a bridge and a
    // cut set's pieces follow from one rooted tree per piece of the whole
    // molecule: the piece below a cut bond is its child's subtree minus the
    // subtrees below the cut bonds nested in it.
    bool forest = false;
    // Atom order is descending index (as ListGraph hands nodes out), so a
    // piece's first atom is its highest set bit.
    bool descendingOrder = false;
    std::vector<int> bondChild;           // per bond: its endpoint away from the root
    std::vector<int> tin, tout;           // per atom: pre-order interval of its subtree
    std::vector<int> treeOf;              // per atom
    std::vector<int> subtreeMass;         // per atom
    std::vector<Word> subtreeBits;        // per atom, `words` each
    std::vector<int> treeMass;            // per piece of the molecule
    std::vector<Word> treeBits;

    const Word* subtreeOf(int atom) const { return &subtreeBits[static_cast<std::size_t>(atom) * words]; }
    bool strictlyBelow(int a, int b) const { return tin[b] < tin[a] && tin[a] < tout[b]; }
};

// A fragment offered by one evaluation: its atoms and the components of that
// cut set, in LEMON order, which the merge needs for the component map.
struct Offer {
    std::size_t evaluation;  // index into ChunkResult::layouts
    std::size_t atoms;       // offset of the atom set in ChunkResult::bits
    int ids[3];
    int count;
    int k;
};

struct Layout {
    std::size_t components;  // offset of the first component's atom set
    int count;
};

// Offers of one run of consecutive prefixes whose atom sets the thread had
// not offered before; the merge drops those another chunk offered earlier.
struct ChunkResult {
    std::vector<Word> bits;
    std::vector<Offer> offers;
    std::vector<Layout> layouts;
    std::exception_ptr failure;
    bool done = false;
};

// Prefix: the cut set without its last bond. Its components come from one
// depth-first pass in atom order (so they are numbered as LEMON numbers
// them: by each component's first atom in atom order), with low links,
// subtree masses, subtree atom sets and subtree first atoms. Removing the
// last bond then either leaves the components as they are (no bridge there)
// or splits one into the child's subtree and the rest, all known without
// touching the atoms again. Masses are tested before any atom set is built.
class PrefixAnalyser {
public:
    PrefixAnalyser(const FlatMolecule& mol_, int target_)
        : mol(mol_), words(mol_.words), target(target_), seen(mol_.words)
    {
        const int n = mol.atomCount;
        removed.assign(mol.bondCount, 0);
        comp.assign(n, -1);
        pre.assign(n, 0);
        low.assign(n, 0);
        parentAtom.assign(n, -1);
        parentBond.assign(n, -1);
        stackAtom.assign(n, 0);
        stackIter.assign(n, 0);
        subMass.assign(n, 0);
        subMinRank.assign(n, 0);
        subBits.assign(static_cast<std::size_t>(n) * words, 0);
        bridgeChild.assign(mol.bondCount, -1);
        compMass.assign(n, 0);
        compMinRank.assign(n, 0);
        compBits.assign(static_cast<std::size_t>(n) * words, 0);
        orderedSource.assign(n + 1, 0);
        orderedMass.assign(n + 1, 0);
        restBits.assign(words, 0);
        unionBits.assign(words, 0);
        const std::size_t pieces = mol.treeMass.size() + 4;
        pieceMass.assign(pieces, 0);
        pieceParent.assign(pieces, 0);
        pieceRank.assign(pieces, 0);
        pieceOrder.assign(pieces, 0);
        pieceBits.assign(pieces * words, 0);
        orderedPieceBits.assign(pieces * words, 0);
    }

    void analyse(const int* prefix, int m);
    void evaluate(int lastBond, int k, ChunkResult& out);
    // The same for a molecule without rings, from the cut bonds alone.
    void evaluateForest(const int* prefix, int lastBond, int k, ChunkResult& out);
    void unmark(const int* prefix, int m)
    {
        for (int i = 0; i < m; ++i)
            removed[prefix[i]] = 0;
    }

private:
    Word* bitsOf(std::vector<Word>& v, int i) { return &v[static_cast<std::size_t>(i) * words]; }
    const Word* componentBits(int ordered);
    void offerMatches(int k, ChunkResult& out);
    void offerUnionsByMass(int k, ChunkResult& out);
    bool anyMatchByMass(const int* ms, int n, int k);
    void groupByMass(const int* ms, int n);
    int groupOf(int mass) const;
    int positionAt(int slot) const { return static_cast<int>(byMass[slot] & 0xffffffffu); }
    int groupSize(int g) const { return groupStart[g + 1] - groupStart[g]; }
    // First slot of group g whose position comes after `position`.
    int firstAfter(int g, int position) const;
    bool manyPieces(int n) const { return n > kFewPieces && mol.positiveMasses; }
    void offer(const int* ids, int count, int k, ChunkResult& out);

    // Up to this many pieces every pair and triple is tried; beyond it (stray
    // atoms, salts, drawings with many fragments) unions are looked up by
    // mass, so the cost follows the unions that match rather than the cube
    // of the pieces. Both give the same offers in the same order.
    static constexpr int kFewPieces = 12;

    const FlatMolecule& mol;
    const int words;
    const int target;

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
    // Layout of the current evaluation in the output, once it has an offer.
    bool layoutStored = false;
    // Forest evaluation: pieces as found, then in LEMON order (source -3).
    std::vector<int> pieceMass, pieceParent, pieceRank, pieceOrder;
    std::vector<Word> pieceBits, orderedPieceBits;

    AtomSetCache seen;

    // Pieces no heavier than the target as (mass << 32 | position), sorted:
    // one group per mass, positions ascending within it.
    std::vector<std::uint64_t> byMass;
    std::vector<int> groupMass;   // per group, ascending
    std::vector<int> groupStart;  // per group, its first slot; one extra at the end
    struct TripleCursor {
        int slot;      // next middle piece, in its group
        int end;       // end of that group
        int last;      // position of the last piece of the completing group
        int complete;  // group that completes the mass
    };
    std::vector<TripleCursor> cursors;
};

void PrefixAnalyser::analyse(const int* prefix, int m)
{
    for (int i = 0; i < m; ++i)
        removed[prefix[i]] = 1;
    std::fill(comp.begin(), comp.end(), -1);
    std::fill(bridgeChild.begin(), bridgeChild.end(), -1);
    prefixComponents = 0;
    int timer = 0;
    for (const int root : mol.order) {
        if (comp[root] != -1)
            continue;
        const int c = prefixComponents++;
        int top = 0;
        auto discover = [&](int a, int viaAtom, int viaBond) {
            comp[a] = c;
            pre[a] = low[a] = timer++;
            parentAtom[a] = viaAtom;
            parentBond[a] = viaBond;
            subMass[a] = mol.mass[a];
            subMinRank[a] = mol.rank[a];
            // Whole-word stores: clearing first and then setting one bit
            // stalls on store forwarding in this hot path.
            Word* bits = bitsOf(subBits, a);
            const int home = a / 64;
            const Word bit = Word(1) << (a % 64);
            for (int i = 0; i < words; ++i)
                bits[i] = i == home ? bit : 0;
            stackAtom[top] = a;
            stackIter[top] = mol.adjStart[a];
            ++top;
        };
        discover(root, -1, -1);
        while (top > 0) {
            const int v = stackAtom[top - 1];
            int& it = stackIter[top - 1];
            if (it < mol.adjStart[v + 1]) {
                const int w = mol.adjAtom[it];
                const int b = mol.adjBond[it];
                ++it;
                // Only the tree bond itself leads back: a parallel bond to
                // the parent is a cycle.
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
        compMinRank[c] = mol.rank[root];
        const Word* rb = bitsOf(subBits, root);
        std::copy(rb, rb + words, bitsOf(compBits, c));
    }
}

void PrefixAnalyser::evaluate(int lastBond, int k, ChunkResult& out)
{
    splitChild = bridgeChild[lastBond];
    int n = prefixComponents;
    if (splitChild < 0) {
        for (int c = 0; c < n; ++c) {
            orderedSource[c] = c;
            orderedMass[c] = compMass[c];
        }
    } else {
        // The subtree's first atom comes after its component's root, so the
        // rest keeps the component's place and the subtree goes in by rank.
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
            orderedSource[j] = c == splitComponent ? -2 : c;
            orderedMass[j++] = c == splitComponent ? compMass[c] - subMass[splitChild] : compMass[c];
        }
        if (!placed) {
            orderedSource[j] = -1;
            orderedMass[j++] = subMass[splitChild];
        }
        n = j;
        restReady = false;
    }
    orderedCount = n;
    layoutStored = false;
    offerMatches(k, out);
}

void PrefixAnalyser::offerMatches(int k, ChunkResult& out)
{
    const int n = orderedCount;
    const int* ms = orderedMass.data();
    int ids[3];
    for (int a = 0; a < n; ++a)
        if (ms[a] == target) {
            ids[0] = a;
            offer(ids, 1, k, out);
        }
    if (k < 3)
        return;
    if (manyPieces(n)) {
        offerUnionsByMass(k, out);
        return;
    }
    for (int a = 0; a + 1 < n; ++a) {
        const int rest = target - ms[a];
        for (int b = a + 1; b < n; ++b)
            if (ms[b] == rest) {
                ids[0] = a;
                ids[1] = b;
                offer(ids, 2, k, out);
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
                    offer(ids, 3, k, out);
                }
        }
}

void PrefixAnalyser::groupByMass(const int* ms, int n)
{
    byMass.clear();
    for (int j = 0; j < n; ++j)
        if (ms[j] <= target)
            byMass.push_back(static_cast<std::uint64_t>(ms[j]) << 32 | static_cast<std::uint32_t>(j));
    std::sort(byMass.begin(), byMass.end());
    groupMass.clear();
    groupStart.clear();
    for (std::size_t s = 0; s < byMass.size(); ++s) {
        const int mass = static_cast<int>(byMass[s] >> 32);
        if (groupMass.empty() || groupMass.back() != mass) {
            groupMass.push_back(mass);
            groupStart.push_back(static_cast<int>(s));
        }
    }
    groupStart.push_back(static_cast<int>(byMass.size()));
}

int PrefixAnalyser::groupOf(int mass) const
{
    const auto it = std::lower_bound(groupMass.begin(), groupMass.end(), mass);
    return it != groupMass.end() && *it == mass ? static_cast<int>(it - groupMass.begin()) : -1;
}

int PrefixAnalyser::firstAfter(int g, int position) const
{
    const std::uint64_t key =
        static_cast<std::uint64_t>(groupMass[g]) << 32 | static_cast<std::uint32_t>(position);
    return static_cast<int>(std::upper_bound(byMass.begin() + groupStart[g], byMass.begin() + groupStart[g + 1], key)
                            - byMass.begin());
}

// The union offers of offerMatches in its order: pairs a < b, then triples
// a < b < c, lexicographically. The last piece of a union is taken from the
// group of the mass still missing; for triples, the middle pieces are merged
// in position order from the groups that some later piece completes, so
// every middle piece visited yields at least one triple.
void PrefixAnalyser::offerUnionsByMass(int k, ChunkResult& out)
{
    const int n = orderedCount;
    const int* ms = orderedMass.data();
    groupByMass(ms, n);
    const int groups = static_cast<int>(groupMass.size());
    int ids[3];
    for (int a = 0; a + 1 < n; ++a) {
        if (ms[a] >= target)
            continue;
        const int g = groupOf(target - ms[a]);
        if (g < 0)
            continue;
        for (int s = firstAfter(g, a); s < groupStart[g + 1]; ++s) {
            ids[0] = a;
            ids[1] = positionAt(s);
            offer(ids, 2, k, out);
        }
    }

    // Min-heap on the position of each cursor's next middle piece.
    auto later = [this](const TripleCursor& x, const TripleCursor& y) {
        return positionAt(x.slot) > positionAt(y.slot);
    };
    for (int a = 0; a + 2 < n; ++a) {
        const int rest = target - ms[a];
        if (rest < 2)
            continue;
        cursors.clear();
        int high = groups - 1;
        for (int gb = 0; gb < groups && groupMass[gb] < rest; ++gb) {
            const int wanted = rest - groupMass[gb];
            while (high >= 0 && groupMass[high] > wanted)
                --high;
            if (high < 0)
                break;
            if (groupMass[high] != wanted)
                continue;
            TripleCursor cursor;
            cursor.slot = firstAfter(gb, a);
            cursor.end = groupStart[gb + 1];
            cursor.last = positionAt(groupStart[high + 1] - 1);
            cursor.complete = high;
            if (cursor.slot < cursor.end && positionAt(cursor.slot) < cursor.last)
                cursors.push_back(cursor);
        }
        std::make_heap(cursors.begin(), cursors.end(), later);
        while (!cursors.empty()) {
            std::pop_heap(cursors.begin(), cursors.end(), later);
            TripleCursor& cursor = cursors.back();
            const int b = positionAt(cursor.slot);
            for (int s = firstAfter(cursor.complete, b); s < groupStart[cursor.complete + 1]; ++s) {
                ids[0] = a;
                ids[1] = b;
                ids[2] = positionAt(s);
                offer(ids, 3, k, out);
            }
            ++cursor.slot;
            if (cursor.slot < cursor.end && positionAt(cursor.slot) < cursor.last)
                std::push_heap(cursors.begin(), cursors.end(), later);
            else
                cursors.pop_back();
        }
    }
}

// anyMatch over the mass groups: the order of the pieces does not matter,
// only how many pieces each mass has.
bool PrefixAnalyser::anyMatchByMass(const int* ms, int n, int k)
{
    for (int a = 0; a < n; ++a)
        if (ms[a] == target)
            return true;
    if (k < 3)
        return false;
    groupByMass(ms, n);
    const int groups = static_cast<int>(groupMass.size());
    for (int i = 0; i < groups; ++i) {
        const int j = groupOf(target - groupMass[i]);
        if (j > i || (j == i && groupSize(i) >= 2))
            return true;
    }
    for (int i = 0; i < groups; ++i)
        for (int j = i; j < groups; ++j) {
            const int l = groupOf(target - groupMass[i] - groupMass[j]);
            if (l < j)
                continue;
            const int needI = 1 + (j == i) + (l == i);
            const int needJ = j == i ? needI : 1 + (l == j);
            if (groupSize(i) >= needI && groupSize(j) >= needJ && groupSize(l) >= 1)
                return true;
        }
    return false;
}

// Whether some piece, or for three and four bonds some union of two or
// three, has the target mass; the order of the pieces does not matter here.
bool anyMatch(const int* ms, int n, int k, int target)
{
    // No early exits: the piece count is nearly always the same, so the
    // loops predict well, while exits on data would not.
    bool hit = false;
    for (int a = 0; a < n; ++a)
        hit |= ms[a] == target;
    if (k < 3)
        return hit;
    for (int a = 0; a + 1 < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            const int rest = target - ms[a] - ms[b];
            hit |= rest == 0;
            for (int c = b + 1; c < n; ++c)
                hit |= ms[c] == rest;
        }
    return hit;
}

void PrefixAnalyser::evaluateForest(const int* prefix, int lastBond, int k, ChunkResult& out)
{
    int child[4];
    for (int i = 0; i < k - 1; ++i)
        child[i] = mol.bondChild[prefix[i]];
    child[k - 1] = mol.bondChild[lastBond];

    // Pieces 0 .. T-1: what stays with each root; T + i: below cut bond i.
    const int trees = static_cast<int>(mol.treeMass.size());
    const int n = trees + k;
    std::copy(mol.treeMass.begin(), mol.treeMass.end(), pieceMass.begin());
    for (int i = 0; i < k; ++i) {
        // Nearest cut bond above this one, else the root's piece.
        int parent = -1;
        for (int j = 0; j < k; ++j)
            if (j != i && mol.strictlyBelow(child[i], child[j])
                && (parent < 0 || mol.tin[child[j]] > mol.tin[child[parent]]))
                parent = j;
        pieceParent[i] = parent < 0 ? mol.treeOf[child[i]] : trees + parent;
        pieceMass[trees + i] = mol.subtreeMass[child[i]];
    }
    for (int i = 0; i < k; ++i)
        pieceMass[pieceParent[i]] -= mol.subtreeMass[child[i]];
    if (manyPieces(n) ? !anyMatchByMass(pieceMass.data(), n, k) : !anyMatch(pieceMass.data(), n, k, target))
        return;

    // A match: build the pieces and number them as LEMON does, by each
    // piece's first atom in atom order.
    for (int t = 0; t < trees; ++t)
        std::copy(&mol.treeBits[static_cast<std::size_t>(t) * words],
                  &mol.treeBits[static_cast<std::size_t>(t + 1) * words], bitsOf(pieceBits, t));
    for (int i = 0; i < k; ++i) {
        const Word* sub = mol.subtreeOf(child[i]);
        std::copy(sub, sub + words, bitsOf(pieceBits, trees + i));
    }
    for (int i = 0; i < k; ++i) {
        Word* up = bitsOf(pieceBits, pieceParent[i]);
        const Word* sub = mol.subtreeOf(child[i]);
        for (int w = 0; w < words; ++w)
            up[w] &= ~sub[w];
    }
    for (int p = 0; p < n; ++p) {
        int best = mol.atomCount;
        const Word* b = bitsOf(pieceBits, p);
        if (mol.descendingOrder) {
            for (int w = words - 1; w >= 0; --w)
                if (b[w]) {
                    best = mol.rank[w * 64 + 63 - __builtin_clzll(b[w])];
                    break;
                }
        } else {
            for (int w = 0; w < words; ++w)
                for (Word x = b[w]; x; x &= x - 1) {
                    const int r = mol.rank[w * 64 + __builtin_ctzll(x)];
                    if (r < best)
                        best = r;
                }
        }
        pieceRank[p] = best;
        pieceOrder[p] = p;
    }
    std::sort(pieceOrder.begin(), pieceOrder.begin() + n,
              [&](int a, int b) { return pieceRank[a] < pieceRank[b]; });
    for (int j = 0; j < n; ++j) {
        const int p = pieceOrder[j];
        orderedSource[j] = -3;
        orderedMass[j] = pieceMass[p];
        const Word* b = bitsOf(pieceBits, p);
        std::copy(b, b + words, bitsOf(orderedPieceBits, j));
    }
    orderedCount = n;
    layoutStored = false;
    offerMatches(k, out);
}

const Word* PrefixAnalyser::componentBits(int ordered)
{
    const int src = orderedSource[ordered];
    if (src >= 0)
        return bitsOf(compBits, src);
    if (src == -3)
        return bitsOf(orderedPieceBits, ordered);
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

void PrefixAnalyser::offer(const int* ids, int count, int k, ChunkResult& out)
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
    if (!layoutStored) {
        Layout layout;
        layout.components = out.bits.size();
        layout.count = orderedCount;
        for (int j = 0; j < orderedCount; ++j) {
            const Word* b = componentBits(j);
            out.bits.insert(out.bits.end(), b, b + words);
        }
        out.layouts.push_back(layout);
        layoutStored = true;
    }
    Offer o;
    o.evaluation = out.layouts.size() - 1;
    o.atoms = out.bits.size();
    out.bits.insert(out.bits.end(), un, un + words);
    std::copy(ids, ids + count, o.ids);
    o.count = count;
    o.k = k;
    out.offers.push_back(o);
}

} // namespace

// Runs the enumeration for one calculation: the leaving-group pruning in
// enumeration order (it depends on the bond order only, never on results),
// the evaluation of the remaining sets on one or more threads in runs of
// consecutive prefixes, and the merge of their offers in enumeration order,
// which alone touches the fragment map and creates maps on the graph.
class cutSetWalker {
public:
    explicit cutSetWalker(structureCalculator& calc);
    void run();

private:
    struct Prefix {
        int bonds[3];
        // Offset of this prefix's evaluated-bond mask in `masks`, or -1 when
        // every last bond is evaluated.
        std::ptrdiff_t mask;
        int sets;
    };

    void flatten();
    void rootTrees();
    void prune(int k, std::vector<Prefix>& prefixes, std::vector<Word>& masks) const;
    void processChunk(PrefixAnalyser& analyser, const std::vector<Prefix>& prefixes,
                      const std::vector<Word>& masks, std::size_t begin, std::size_t end, int k,
                      ChunkResult& out) const;
    void merge(const ChunkResult& chunk);
    void insertCandidate(const Word* atoms, const Word* components, int componentCount, const int* ids,
                         int count, int k);

    structureCalculator& calc;
    const lemon::ListGraph& graph;
    FlatMolecule mol;
    AtomSetCache seen;
    boost::shared_ptr<resultFragment::ComponentMap> evaluationMap;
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
    typedef lemon::ListGraph Graph;
    const moleculeStructure& molecule = *calc.molecule;
    const int atomCount = molecule.getAtomCount();
    const int words = std::max(1, (atomCount + 63) / 64);
    mol.atomCount = atomCount;
    mol.words = words;
    const auto& indices = *calc.atomIndices;
    const auto& symbols = *calc.atomSymbols;
    const auto& masses = *calc.atomNominalMasses;

    mol.rank.assign(atomCount, -1);
    mol.nodes.assign(atomCount, lemon::INVALID);
    mol.mass.assign(atomCount, 0);
    std::vector<std::string> symbolOf(atomCount);
    std::map<std::string, int> slotOf;
    for (Graph::NodeIt n(graph); n != lemon::INVALID; ++n) {
        const int a = indices[n];
        if (a < 0 || a >= atomCount || mol.rank[a] != -1)
            throw gcms::GCMSScanException("Atom indices of the molecule are not 0 to atom count - 1");
        mol.rank[a] = static_cast<int>(mol.order.size());
        mol.order.push_back(a);
        mol.nodes[a] = n;
        mol.mass[a] = masses[n];
        if (masses[n] < 1)
            mol.positiveMasses = false;
        symbolOf[a] = symbols[n];
        slotOf[symbols[n]] = 0;
    }
    if (static_cast<int>(mol.order.size()) != atomCount)
        throw gcms::GCMSScanException("Atom indices of the molecule are not 0 to atom count - 1");

    // Element slots in byte order of the symbols, the order of sum formulas.
    for (auto& entry : slotOf) {
        entry.second = static_cast<int>(mol.slotSymbols.size());
        mol.slotSymbols.push_back(entry.first);
    }
    mol.slotMasks.assign(mol.slotSymbols.size() * words, 0);
    for (int a = 0; a < atomCount; ++a)
        mol.slotMasks[static_cast<std::size_t>(slotOf[symbolOf[a]]) * words + a / 64] |= Word(1) << (a % 64);

    mol.backbone.assign(words, 0);
    if (const auto& bb = molecule.getBackboneAtoms()) {
        for (std::size_t i = bb->find_first(); i != boost::dynamic_bitset<>::npos; i = bb->find_next(i))
            if (i < static_cast<std::size_t>(atomCount))
                mol.backbone[i / 64] |= Word(1) << (i % 64);
    }

    // Bonds in visiting order; adjacency by atom index.
    std::vector<int> bondU, bondV;
    const auto& bbBonds = *calc.backboneBonds;
    const auto& leaving = *calc.leavingGroupAtoms;
    for (Graph::EdgeIt e(graph); e != lemon::INVALID; ++e) {
        bondU.push_back(indices[graph.u(e)]);
        bondV.push_back(indices[graph.v(e)]);
        mol.bondBackbone.push_back(bbBonds[e] ? 1 : 0);
        mol.bondLeaving.resize(mol.bondLeaving.size() + words, 0);
        Word* lg = &mol.bondLeaving[mol.bondLeaving.size() - words];
        const boost::dynamic_bitset<>& set = leaving[e];
        for (std::size_t i = set.find_first(); i != boost::dynamic_bitset<>::npos; i = set.find_next(i))
            if (i < static_cast<std::size_t>(atomCount))
                lg[i / 64] |= Word(1) << (i % 64);
    }
    mol.bondCount = static_cast<int>(bondU.size());

    mol.adjStart.assign(atomCount + 1, 0);
    for (int b = 0; b < mol.bondCount; ++b) {
        ++mol.adjStart[bondU[b] + 1];
        ++mol.adjStart[bondV[b] + 1];
    }
    for (int a = 0; a < atomCount; ++a)
        mol.adjStart[a + 1] += mol.adjStart[a];
    mol.adjAtom.assign(mol.adjStart[atomCount], 0);
    mol.adjBond.assign(mol.adjStart[atomCount], 0);
    std::vector<int> fill(mol.adjStart.begin(), mol.adjStart.end() - 1);
    for (int b = 0; b < mol.bondCount; ++b) {
        mol.adjAtom[fill[bondU[b]]] = bondV[b];
        mol.adjBond[fill[bondU[b]]++] = b;
        mol.adjAtom[fill[bondV[b]]] = bondU[b];
        mol.adjBond[fill[bondV[b]]++] = b;
    }
    rootTrees();
}

// One depth-first tree per piece of the whole molecule, rooted at its first
// atom in atom order; a forest when no bond closes a cycle.
void cutSetWalker::rootTrees()
{
    const int atomCount = mol.atomCount;
    const int words = mol.words;
    mol.bondChild.assign(mol.bondCount, -1);
    mol.tin.assign(atomCount, -1);
    mol.tout.assign(atomCount, 0);
    mol.treeOf.assign(atomCount, -1);
    mol.subtreeMass.assign(atomCount, 0);
    mol.subtreeBits.assign(static_cast<std::size_t>(atomCount) * words, 0);
    mol.treeMass.clear();
    mol.treeBits.clear();
    std::vector<int> parentBond(atomCount, -1), parentAtom(atomCount, -1), stack, iter;
    int timer = 0;
    for (const int root : mol.order) {
        if (mol.tin[root] != -1)
            continue;
        const int t = static_cast<int>(mol.treeMass.size());
        auto discover = [&](int a) {
            mol.tin[a] = timer++;
            mol.treeOf[a] = t;
            mol.subtreeMass[a] = mol.mass[a];
            mol.subtreeBits[static_cast<std::size_t>(a) * words + a / 64] |= Word(1) << (a % 64);
            stack.push_back(a);
            iter.push_back(mol.adjStart[a]);
        };
        discover(root);
        while (!stack.empty()) {
            const int v = stack.back();
            int& it = iter.back();
            if (it < mol.adjStart[v + 1]) {
                const int w = mol.adjAtom[it];
                const int b = mol.adjBond[it];
                ++it;
                if (b == parentBond[v] || mol.tin[w] != -1)
                    continue;
                parentBond[w] = b;
                parentAtom[w] = v;
                mol.bondChild[b] = w;
                discover(w);
                continue;
            }
            stack.pop_back();
            iter.pop_back();
            mol.tout[v] = timer;
            const int p = parentAtom[v];
            if (p < 0)
                continue;
            mol.subtreeMass[p] += mol.subtreeMass[v];
            for (int i = 0; i < words; ++i)
                mol.subtreeBits[static_cast<std::size_t>(p) * words + i] |=
                    mol.subtreeBits[static_cast<std::size_t>(v) * words + i];
        }
        mol.treeMass.push_back(mol.subtreeMass[root]);
        const Word* rb = mol.subtreeOf(root);
        mol.treeBits.insert(mol.treeBits.end(), rb, rb + words);
    }
    mol.forest = mol.bondCount == atomCount - static_cast<int>(mol.treeMass.size());
    mol.descendingOrder = true;
    for (int a = 0; a < atomCount; ++a)
        if (mol.rank[a] != atomCount - 1 - a)
            mol.descendingOrder = false;
}

// The pruning pass for cut size k, in enumeration order: prefixes are the
// (k-1)-subsets of the bonds but the last, lexicographically; a set is
// skipped when its last bond is not a backbone bond and the leaving groups
// of its non-backbone bonds were all visited before.
void cutSetWalker::prune(int k, std::vector<Prefix>& prefixes, std::vector<Word>& masks) const
{
    const int words = mol.words;
    const int bondCount = mol.bondCount;
    const int maskWords = (bondCount + 63) / 64;
    const int m = k - 1;
    std::vector<Word> visited(words, 0), prefixLeaving(words, 0), u(words, 0), mask(maskWords, 0);
    Prefix p;
    for (int i = 0; i < 3; ++i)
        p.bonds[i] = i < m ? i : -1;
    while (true) {
        std::fill(prefixLeaving.begin(), prefixLeaving.end(), 0);
        for (int i = 0; i < m; ++i)
            if (!mol.bondBackbone[p.bonds[i]]) {
                const Word* lg = mol.leavingOf(p.bonds[i]);
                for (int w = 0; w < words; ++w)
                    prefixLeaving[w] |= lg[w];
            }
        const int firstLast = m > 0 ? p.bonds[m - 1] + 1 : 0;
        int sets = 0;
        bool skippedAny = false;
        std::fill(mask.begin(), mask.end(), 0);
        for (int q = firstLast; q < bondCount; ++q) {
            if (!mol.bondBackbone[q]) {
                const Word* lg = mol.leavingOf(q);
                bool inside = true;
                for (int w = 0; w < words; ++w) {
                    u[w] = prefixLeaving[w] | lg[w];
                    if (u[w] & ~visited[w])
                        inside = false;
                }
                if (inside) {
                    skippedAny = true;
                    continue;
                }
                for (int w = 0; w < words; ++w)
                    visited[w] |= u[w];
            }
            mask[q / 64] |= Word(1) << (q % 64);
            ++sets;
        }
        if (sets > 0) {
            p.sets = sets;
            p.mask = -1;
            if (skippedAny) {
                p.mask = static_cast<std::ptrdiff_t>(masks.size());
                masks.insert(masks.end(), mask.begin(), mask.end());
            }
            prefixes.push_back(p);
        }
        int i = m - 1;
        while (i >= 0 && p.bonds[i] == bondCount - 2 - (m - 1 - i))
            --i;
        if (i < 0)
            break;
        ++p.bonds[i];
        for (int j = i + 1; j < m; ++j)
            p.bonds[j] = p.bonds[j - 1] + 1;
    }
}

void cutSetWalker::processChunk(PrefixAnalyser& analyser, const std::vector<Prefix>& prefixes,
                                const std::vector<Word>& masks, std::size_t begin, std::size_t end, int k,
                                ChunkResult& out) const
{
    const int m = k - 1;
    for (std::size_t i = begin; i < end; ++i) {
        const Prefix& p = prefixes[i];
        const Word* mask = p.mask >= 0 ? &masks[static_cast<std::size_t>(p.mask)] : nullptr;
        const int first = m > 0 ? p.bonds[m - 1] + 1 : 0;
        if (mol.forest) {
            for (int q = first; q < mol.bondCount; ++q)
                if (!mask || (mask[q / 64] & (Word(1) << (q % 64))))
                    analyser.evaluateForest(p.bonds, q, k, out);
            continue;
        }
        analyser.analyse(p.bonds, m);
        for (int q = first; q < mol.bondCount; ++q)
            if (!mask || (mask[q / 64] & (Word(1) << (q % 64))))
                analyser.evaluate(q, k, out);
        analyser.unmark(p.bonds, m);
    }
}

void cutSetWalker::run()
{
    const int maxK = calc.maxCutsize > 3 ? 4 : 3;
    const int threads = std::max(1, calc.threadCount);
    // Few sets do not pay for threads; the runs are short enough to balance.
    const long setsPerChunk = 8192;
    std::vector<PrefixAnalyser> analysers;
    analysers.reserve(threads);
    for (int t = 0; t < threads; ++t)
        analysers.emplace_back(mol, calc.targetMz);

    for (int k = 1; k <= maxK; ++k) {
        if (mol.bondCount < k)
            continue;
        std::vector<Prefix> prefixes;
        std::vector<Word> masks;
        prune(k, prefixes, masks);

        // Runs of consecutive prefixes of about setsPerChunk sets each.
        std::vector<std::size_t> bounds(1, 0);
        long inChunk = 0;
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            inChunk += prefixes[i].sets;
            if (inChunk >= setsPerChunk) {
                bounds.push_back(i + 1);
                inChunk = 0;
            }
        }
        if (bounds.back() != prefixes.size())
            bounds.push_back(prefixes.size());
        const std::size_t chunkCount = bounds.size() - 1;
        const int workers = static_cast<int>(std::min<std::size_t>(threads, chunkCount));

        if (workers <= 1) {
            for (std::size_t c = 0; c < chunkCount; ++c) {
                ChunkResult chunk;
                processChunk(analysers[0], prefixes, masks, bounds[c], bounds[c + 1], k, chunk);
                merge(chunk);
            }
            continue;
        }

        std::vector<ChunkResult> chunks(chunkCount);
        std::atomic<std::size_t> next(0);
        std::atomic<bool> stop(false);
        std::mutex lock;
        std::condition_variable ready;
        auto work = [&](int t) {
            for (std::size_t c; !stop && (c = next++) < chunkCount;) {
                try {
                    processChunk(analysers[t], prefixes, masks, bounds[c], bounds[c + 1], k, chunks[c]);
                } catch (...) {
                    chunks[c].failure = std::current_exception();
                }
                {
                    std::lock_guard<std::mutex> guard(lock);
                    chunks[c].done = true;
                }
                ready.notify_all();
            }
        };
        std::vector<std::thread> pool;
        // Joins the pool on every way out, a failing merge included.
        struct Joiner {
            std::vector<std::thread>& pool;
            std::atomic<bool>& stop;
            ~Joiner()
            {
                stop = true;
                for (std::thread& t : pool)
                    t.join();
            }
        } joiner{pool, stop};
        for (int t = 0; t < workers; ++t)
            pool.emplace_back(work, t);
        for (std::size_t c = 0; c < chunkCount; ++c) {
            {
                std::unique_lock<std::mutex> guard(lock);
                ready.wait(guard, [&] { return chunks[c].done; });
            }
            if (chunks[c].failure)
                std::rethrow_exception(chunks[c].failure);
            merge(chunks[c]);
            ChunkResult().bits.swap(chunks[c].bits);
            std::vector<Offer>().swap(chunks[c].offers);
            std::vector<Layout>().swap(chunks[c].layouts);
        }
    }
}

void cutSetWalker::merge(const ChunkResult& chunk)
{
    std::size_t evaluation = static_cast<std::size_t>(-1);
    for (const Offer& o : chunk.offers) {
        if (o.evaluation != evaluation) {
            // Every candidate of one cut set shares that set's component map.
            evaluation = o.evaluation;
            evaluationMap.reset();
        }
        const Word* atoms = &chunk.bits[o.atoms];
        if (!seen.insert(atoms))
            continue;
        const Layout& layout = chunk.layouts[o.evaluation];
        insertCandidate(atoms, &chunk.bits[layout.components], layout.count, o.ids, o.count, o.k);
    }
}

void cutSetWalker::insertCandidate(const Word* atoms, const Word* components, int componentCount,
                                   const int* ids, int count, int k)
{
    const int words = mol.words;
    // Formula: symbols in byte order, each with its count, 1 written out.
    std::string& formula = formulaBuffer;
    formula.clear();
    char digits[16];
    for (std::size_t s = 0; s < mol.slotSymbols.size(); ++s) {
        const Word* mask = &mol.slotMasks[s * words];
        int n = 0;
        for (int i = 0; i < words; ++i)
            n += popcount(atoms[i] & mask[i]);
        if (n == 0)
            continue;
        formula += mol.slotSymbols[s];
        const auto res = std::to_chars(digits, digits + sizeof digits, n);
        formula.append(digits, res.ptr);
    }

    boost::dynamic_bitset<> atomSet(mol.atomCount);
    boost::dynamic_bitset<> keySet(mol.atomCount);
    for (int i = 0; i < words; ++i) {
        for (Word w = atoms[i]; w; w &= w - 1) {
            const int a = i * 64 + __builtin_ctzll(w);
            atomSet.set(a);
            if (mol.backbone[i] & (Word(1) << (a % 64)))
                keySet.set(a);
        }
    }
    structureCalculator::CandidateKey key(formula, keySet);
    structureCalculator::FragmentMap& fragments = *calc.fragmentMap;
    auto pos = fragments.lower_bound(key);
    if (pos != fragments.end() && !(key < pos->first))
        return;

    auto componentOf = [&](int j) { return components + static_cast<std::size_t>(j) * words; };
    if (!evaluationMap) {
        evaluationMap.reset(new resultFragment::ComponentMap(graph));
        for (int j = 0; j < componentCount; ++j) {
            const Word* b = componentOf(j);
            for (int i = 0; i < words; ++i)
                for (Word w = b[i]; w; w &= w - 1)
                    (*evaluationMap)[mol.nodes[i * 64 + __builtin_ctzll(w)]] = j;
        }
    }

    // Labels per component in atom order, components in the order of ids.
    const auto& labels = *calc.atomLabels;
    std::string backboneLabels;
    for (int j = 0; j < count; ++j) {
        const Word* b = componentOf(ids[j]);
        for (const int a : mol.order)
            if (b[a / 64] & (Word(1) << (a % 64)))
                backboneLabels += labels[mol.nodes[a]];
    }

    const structureCalculator::ScoredFormula& scored = calc.scoreCandidate(formula);
    boost::shared_ptr<std::vector<double> > errors(new std::vector<double>(scored.errors));
    const char cut[2] = {static_cast<char>('0' + k), '\0'};
    fragments.emplace_hint(pos, key,
                           resultFragment(evaluationMap, std::vector<int>(ids, ids + count), formula,
                                          scored.score, backboneLabels, scored.averageError,
                                          scored.maxError, errors, cut, atomSet, scored.evenElectron));
}

// ---------------------------------------------------------------------------

structureCalculator::structureCalculator()
    : QObject(nullptr),
      targetMz(0),
      maxCutsize(0),
      lastAverageError(0.0),
      lastMaxError(0.0),
      cutSetCount(0),
      failed(false),
      threadCount(defaultThreadCount())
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
      failed(false),
      threadCount(defaultThreadCount())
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

    midCalculator.reset(
        new tools::NaturalMIDCalculator(embeddedTableText(":/isotopes.csv", "File isotopes not read")));

    std::istringstream in(embeddedTableText(":/isotopes_mirel.csv", "File isotopes_mirel not read"));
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
    readElementProperties(in, elementTable);
}

namespace {

// Number of sets of one to three bonds, and four when `fourBonds`, exact:
// the products are formed in 128 bits (n(n-1)(n-2)(n-3) leaves 64 bits from
// 55,111 bonds). False when the sum does not fit a signed 64-bit count.
bool countCutSets(std::int64_t bonds, bool fourBonds, std::int64_t& count)
{
    typedef unsigned __int128 Wide;
    const Wide n = static_cast<Wide>(bonds < 0 ? 0 : bonds);
    if (n == 0) {
        count = 0;
        return true;
    }
    const Wide pairs = n * (n - 1) / 2;
    const Wide triples = pairs * (n - 2) / 3;
    Wide sum = n + pairs + triples;
    if (fourBonds)
        sum += triples * (n - 3) / 4;
    const Wide limit = static_cast<Wide>(std::numeric_limits<std::int64_t>::max());
    count = sum > limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(sum);
    return sum <= limit;
}

} // namespace

void structureCalculator::countCutCombinations()
{
    countCutSets(graph ? lemon::countEdges(*graph) : 0, maxCutsize > 3, cutSetCount);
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
    return static_cast<int>(::countAtomsWithValence(elementTable, counts, valence));
}

float structureCalculator::ringsPlusDoubleBonds(const ElementCounts& counts) const
{
    return ::ringsPlusDoubleBonds(elementTable, counts);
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
    compute();
    emit calculationFinished();
}

void structureCalculator::compute()
{
    if (!molecule || !graph || !atomIndices || !atomSymbols || !atomLabels || !atomNominalMasses
        || !backboneBonds || !leavingGroupAtoms)
        throw gcms::GCMSScanException("No molecule to calculate fragments of");
    // Refused before any work: such a molecule could never be enumerated.
    const int bonds = lemon::countEdges(*graph);
    std::int64_t sets = 0;
    if (!countCutSets(bonds, maxCutsize > 3, sets))
        throw gcms::GCMSScanException(
            ("Too many cut sets to enumerate: the molecule has " + std::to_string(bonds) + " bonds").c_str());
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
}

void structureCalculator::runGuarded()
{
    failed = false;
    failureMessage.clear();
    try {
        compute();
    } catch (const gcms::GCMSScanException& e) {
        failed = true;
        failureMessage = e.getMessage();
    } catch (const std::exception& e) {
        failed = true;
        failureMessage = e.what();
    } catch (...) {
        failed = true;
        failureMessage = "unknown error";
    }
    // A thrown calculation must neither end the program nor leave the
    // window waiting for the end signal; the signal stays outside the guard
    // so that a failing receiver cannot make it arrive twice.
    if (failed) {
        std::cerr << "ERROR: fragment calculation failed: " << failureMessage << std::endl;
        results.reset(new ResultList());
    }
    emit calculationFinished();
}

void structureCalculator::startThreadCalc() { runGuarded(); }

void structureCalculator::runCalculation() { runGuarded(); }
