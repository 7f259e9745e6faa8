// The calculation worker end to end: known fragments of real compounds,
// hand-enumerable molecules, the cut-size switch, the result order, the
// worker thread and a failing calculation.

#include "calculatorTestSupport.h"

#include "fragments/structureCalculator.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

typedef std::vector<std::pair<std::string, std::string> > FormulaCuts;

FormulaCuts formulasAndCuts(const std::vector<resultFragment>& results)
{
    FormulaCuts rows;
    for (const resultFragment& r : results)
        rows.emplace_back(*r.formula, r.cutSize);
    return rows;
}

// The component map and ids name exactly the atom set, and the formula is
// the element count of those atoms.
void expectConsistent(const resultFragment& r, const moleculeStructure& mol)
{
    const auto& g = *mol.getGraph();
    std::map<std::string, int> counts;
    for (lemon::ListGraph::NodeIt n(g); n != lemon::INVALID; ++n) {
        const int index = (*mol.getAtomIndices())[n];
        const bool inFragment = std::count(r.componentIds->begin(), r.componentIds->end(),
                                           (*r.componentMap)[n]) > 0;
        EXPECT_EQ(inFragment, r.atomSet.test(index)) << *r.formula << " atom " << index;
        if (inFragment)
            ++counts[(*mol.getAtomSymbols())[n]];
    }
    std::string formula;
    for (const auto& c : counts)
        formula += c.first + std::to_string(c.second);
    EXPECT_EQ(formula, *r.formula);
}

// Natural isotope pattern M+0, M+1, ... of a formula by multiplying out the
// elements' abundance polynomials (index = extra neutrons): an independent
// route to what the scoring compares.
std::vector<double> multipliedOutPattern(const std::vector<std::pair<std::vector<double>, int> >& elements,
                                         std::size_t length)
{
    std::vector<double> pattern(1, 1.0);
    for (const auto& element : elements)
        for (int n = 0; n < element.second; ++n) {
            std::vector<double> next(pattern.size() + element.first.size() - 1, 0.0);
            for (std::size_t i = 0; i < pattern.size(); ++i)
                for (std::size_t j = 0; j < element.first.size(); ++j)
                    next[i + j] += pattern[i] * element.first[j];
            pattern.swap(next);
        }
    pattern.resize(length, 0.0);
    return pattern;
}

// Alanine 2TMS: MOL atoms 1 (CH3), 2 (C alpha), 3 (N) and 8 (carboxyl C)
// are the alanine skeleton; labels run by descending index: C1 is the
// carboxyl carbon, C2 the alpha carbon, C3 the methyl, N1 the nitrogen.
boost::shared_ptr<moleculeStructure> alanineWithSkeleton()
{
    auto mol = calctest::molFromData("alanine_2TMS.mol");
    mol->setBackbone({0, 1, 2, 7});
    return mol;
}

TEST(Calculation, AlanineIminiumIonAt116IsFoundByOneCut)
{
    auto mol = alanineWithSkeleton();
    // GC-EI spectrum of alanine 2TMS; its base peak 116 is
    // CH3-CH=N(H)-Si(CH3)3+, the alpha cleavage next to the carboxyl.
    auto spectrum = calctest::massbankSpectrum("MSBNK-Osaka_Univ-OUF00104.txt");
    structureCalculator calc(mol, spectrum, 116, 3);
    calc.runCalculation();
    ASSERT_FALSE(calc.hasFailed());
    const auto& results = *calc.getResults();
    auto found = std::find_if(results.begin(), results.end(), [](const resultFragment& r) {
        return *r.formula == "C5H14N1Si1" && r.cutSize == "1";
    });
    ASSERT_NE(found, results.end());
    EXPECT_EQ(found->backboneAtoms, "N1C2C3");
    EXPECT_TRUE(found->atomSet.test(0) && found->atomSet.test(1) && found->atomSet.test(2));
    EXPECT_FALSE(found->atomSet.test(7));
    EXPECT_EQ(found->evenElectron, "Yes");
    // Cluster 112 ... 119: eight ions, four of them from 116 on, compared
    // with the first four of an eight-value natural pattern (abundances of
    // the embedded table: C 98.9184/1.0816, H 99.9844/0.0156, N
    // 99.6337/0.3663, Si 92.22/4.69/3.09 percent).
    const std::vector<double> t = multipliedOutPattern(
        {{{0.989184, 0.010816}, 5}, {{0.999844, 0.000156}, 14}, {{0.996337, 0.003663}, 1},
         {{0.9222, 0.0469, 0.0309}, 1}},
        8);
    const double m[4] = {999, 123, 43, 8};
    double tm = 0, tt = 0, mm = 0;
    for (int i = 0; i < 4; ++i) {
        tm += t[i] * m[i];
        tt += t[i] * t[i];
        mm += m[i] * m[i];
    }
    EXPECT_NEAR(found->score, tm / std::sqrt(tt * mm), 1e-9);
    ASSERT_EQ(found->errors->size(), 4u);
    EXPECT_EQ((*found->errors)[0], 100.0);
    double sum = 0, max = 0;
    for (int i = 1; i < 4; ++i) {
        const double e = std::fabs(t[i] / t[0] * 100 - m[i] / m[0] * 100);
        EXPECT_NEAR((*found->errors)[i], e, 1e-6) << "peak " << i;
        sum += e;
        max = std::max(max, e);
    }
    EXPECT_NEAR(found->maxError, max, 1e-6);
    EXPECT_NEAR(found->averageError, sum / 3, 1e-6);
    for (const resultFragment& r : results)
        expectConsistent(r, *mol);
}

TEST(Calculation, EqualFormulaAndBackboneKeepsTheFirstFound)
{
    // Both TMS groups give C3H9Si1 without backbone atoms; the O-bound one
    // (MOL atoms 10/11) is cut first in bond order, the N-bound one (3/4)
    // is the same key and does not appear. (A C3H9Si1 union holding the
    // alanine methyl is another key.)
    auto mol = alanineWithSkeleton();
    auto spectrum = calctest::spectrumOf({{73, 1000}, {74, 80}, {75, 40}});
    structureCalculator calc(mol, spectrum, 73, 4);
    calc.runCalculation();
    const auto& results = *calc.getResults();
    auto plainTms = [](const resultFragment& r) {
        return *r.formula == "C3H9Si1" && r.backboneAtoms.empty();
    };
    ASSERT_EQ(std::count_if(results.begin(), results.end(), plainTms), 1);
    auto tms = std::find_if(results.begin(), results.end(), plainTms);
    EXPECT_TRUE(tms->atomSet.test(10));
    EXPECT_FALSE(tms->atomSet.test(3));
    EXPECT_EQ(tms->cutSize, "1");
}

TEST(Calculation, SetWithNewLeavingGroupsBeforeAVisitedLastBondIsEvaluated)
{
    // Bond order of cyclopropanol: the last carbon's two C-H bonds, then its
    // ring bond to the other CH2. H2 is a union, so it first appears among
    // the three-bond sets, and the very first one, {C-H, C-H, ring bond},
    // is evaluated because its hydrogens are new, although its last bond's
    // (empty) leaving group is trivially visited. It leaves three pieces.
    auto mol = calctest::cyclopropanol();
    mol->setBackbone({0});
    const auto& g = *mol->getGraph();
    const auto& indices = *mol->getAtomIndices();
    lemon::ListGraph::EdgeIt e(g);
    for (int i = 0; i < 2; ++i, ++e)
        ASSERT_EQ(indices[g.u(e)], 3) << "bond " << i;
    ASSERT_EQ(indices[g.u(e)], 3);
    ASSERT_EQ(indices[g.v(e)], 2);
    boost::dynamic_bitset<> hydrogensOfLastCarbon(mol->getAtomCount());
    for (lemon::ListGraph::IncEdgeIt b(g, mol->getGraph()->nodeFromId(3)); b != lemon::INVALID; ++b) {
        const auto other = g.oppositeNode(mol->getGraph()->nodeFromId(3), b);
        if ((*mol->getAtomSymbols())[other] == "H")
            hydrogensOfLastCarbon.set(indices[other]);
    }
    ASSERT_EQ(hydrogensOfLastCarbon.count(), 2u);

    structureCalculator calc(mol, calctest::spectrumOf({{2, 100}, {3, 1}}), 2, 3);
    calc.runCalculation();
    const auto& results = *calc.getResults();
    ASSERT_EQ(results.size(), 1u);
    const resultFragment& h2 = results.front();
    EXPECT_EQ(*h2.formula, "H2");
    EXPECT_EQ(h2.cutSize, "3");
    EXPECT_EQ(h2.atomSet, hydrogensOfLastCarbon);
    EXPECT_EQ(h2.componentIds->size(), 2u);
    int pieces = 0;
    for (lemon::ListGraph::NodeIt n(g); n != lemon::INVALID; ++n)
        pieces = std::max(pieces, (*h2.componentMap)[n] + 1);
    EXPECT_EQ(pieces, 3);
}

TEST(Calculation, BackboneLastBondLeavesTheVisitedSetAlone)
{
    // Trimethylsilanol, oxygen as backbone. Two-bond sets: {Si-C, Si-O} is
    // evaluated for its backbone last bond and must not mark the methyl
    // leaving groups visited, so {Si-C, Si-C} comes next and is evaluated:
    // it frees H-O-Si-CH3 (m/z 60) with two cuts. Marking them would defer
    // that piece to the three-bond union of HO and Si-CH3.
    auto mol = calctest::trimethylsilanol();
    mol->setBackbone({0});
    const auto& g = *mol->getGraph();
    const auto& indices = *mol->getAtomIndices();
    lemon::ListGraph::EdgeIt e(g);
    ASSERT_EQ(indices[g.u(e)], 4);
    ASSERT_EQ(indices[g.v(e)], 3);
    ++e;
    ASSERT_EQ(indices[g.v(e)], 0);
    ++e;
    ASSERT_EQ(indices[g.v(e)], 2);

    structureCalculator calc(mol, calctest::spectrumOf({{60, 100}, {61, 5}}), 60, 3);
    calc.runCalculation();
    const auto& results = *calc.getResults();
    auto silanol = std::find_if(results.begin(), results.end(), [](const resultFragment& r) {
        return *r.formula == "C1H4O1Si1" && r.backboneAtoms == "O1";
    });
    ASSERT_NE(silanol, results.end());
    EXPECT_EQ(silanol->cutSize, "2");
    // O, Si, the third methyl carbon and their four hydrogens.
    EXPECT_TRUE(silanol->atomSet.test(0) && silanol->atomSet.test(4) && silanol->atomSet.test(1));
    EXPECT_FALSE(silanol->atomSet.test(2) || silanol->atomSet.test(3));
    EXPECT_EQ(silanol->atomSet.count(), 7u);
}

TEST(Calculation, WaterEnumeratedByHand)
{
    // H-O-H: two bonds, so no three-bond sets and no unions of pieces.
    auto mol = boost::make_shared<moleculeStructure>(moleculeStructure::AtomList{{"O", {0, 0}}},
                                                     moleculeStructure::BondList{});
    ASSERT_EQ(mol->getAtomCount(), 3);
    auto spectrum = calctest::spectrumOf({{1, 50}, {2, 5}, {16, 100}, {17, 30}, {18, 20}});
    const std::pair<int, FormulaCuts> rows[] = {
        {1, {{"H1", "1"}, {"H1", "1"}}},          // either hydrogen
        {2, {}},                                  // H2 would need three pieces
        {16, {{"O1", "2"}}},
        {17, {{"H1O1", "1"}, {"H1O1", "1"}}},     // OH with either hydrogen
        {18, {}},                                 // no cut leaves it whole
    };
    for (const auto& row : rows) {
        structureCalculator calc(mol, spectrum, row.first, 4);
        calc.runCalculation();
        EXPECT_EQ(formulasAndCuts(*calc.getResults()), row.second) << "m/z " << row.first;
    }
}

TEST(Calculation, MoleculeWithoutAtomsGivesAnEmptyList)
{
    auto mol = boost::make_shared<moleculeStructure>(moleculeStructure::AtomList{},
                                                     moleculeStructure::BondList{});
    structureCalculator calc(mol, calctest::spectrumOf({{16, 100}, {17, 30}}), 16, 4);
    EXPECT_EQ(calc.getCutSetCount(), 0);
    calc.runCalculation();
    EXPECT_FALSE(calc.hasFailed());
    ASSERT_TRUE(calc.getResults());
    EXPECT_TRUE(calc.getResults()->empty());
}

TEST(Calculation, NoClusterAtTheTargetLeavesScoresUndefined)
{
    auto mol = boost::make_shared<moleculeStructure>(moleculeStructure::AtomList{{"O", {0, 0}}},
                                                     moleculeStructure::BondList{});
    auto spectrum = calctest::spectrumOf({{16.5f, 100}, {17.5f, 30}, {18.5f, 20}});
    structureCalculator calc(mol, spectrum, 17, 3);
    calc.runCalculation();
    ASSERT_EQ(calc.getResults()->size(), 2u);
    for (const resultFragment& r : *calc.getResults()) {
        EXPECT_TRUE(std::isnan(r.score));
        EXPECT_EQ(*r.errors, std::vector<double>{100.0});
    }
}

TEST(Calculation, CutSizeSwitchesOnlyTheFourBondSets)
{
    auto mol = calctest::molFromData("alanine_2TMS.mol");
    auto spectrum = calctest::spectrumOf({{116, 1000}, {117, 120}, {118, 40}});
    std::vector<boost::shared_ptr<structureCalculator::ResultList> > lists;
    for (int maxCut = 1; maxCut <= 5; ++maxCut) {
        structureCalculator calc(mol, spectrum, 116, maxCut);
        calc.runCalculation();
        lists.push_back(calc.getResults());
    }
    const auto& g = *mol->getGraph();
    calctest::expectSameResults(*lists[2], *lists[0], g, "cut size 1 against 3");
    calctest::expectSameResults(*lists[2], *lists[1], g, "cut size 2 against 3");
    calctest::expectSameResults(*lists[3], *lists[4], g, "cut size 5 against 4");
    auto hasCut = [](const structureCalculator::ResultList& list, const char* k) {
        return std::any_of(list.begin(), list.end(), [&](const resultFragment& r) { return r.cutSize == k; });
    };
    EXPECT_TRUE(hasCut(*lists[0], "3"));  // three-bond unions even at cut size 1
    EXPECT_FALSE(hasCut(*lists[2], "4"));
    EXPECT_TRUE(hasCut(*lists[3], "4"));
}

TEST(Calculation, ResultsOrderedByFormulaTextThenBackboneSet)
{
    // Glucose MeOx 5TMS at m/z 230 gives C10H22O2Si2 and C9H20N1O2Si2:
    // as text, C10 sorts before C9.
    auto mol = calctest::molFromData("glucose_MeOx_5TMS.mol");
    auto spectrum = calctest::spectrumOf({{230, 100}, {231, 20}});
    structureCalculator calc(mol, spectrum, 230, 3);
    calc.runCalculation();
    const auto& results = *calc.getResults();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(*results.front().formula, "C10H22O2Si2");
    EXPECT_EQ(*results.back().formula, "C9H20N1O2Si2");
    const auto& backbone = *mol->getBackboneAtoms();
    for (std::size_t i = 1; i < results.size(); ++i) {
        const structureCalculator::CandidateKey before(*results[i - 1].formula, results[i - 1].atomSet & backbone);
        const structureCalculator::CandidateKey after(*results[i].formula, results[i].atomSet & backbone);
        EXPECT_TRUE(before < after) << i;
    }
}

TEST(Calculation, TwoHundredStrayAtomsAddEveryUnionWithThemAndChangeNothingElse)
{
    // A drawing with 200 lone silicon atoms: the unions of pieces must be
    // found by mass; trying every pair and triple of some 200 pieces per cut
    // set took seconds.
    const int strays = 200;
    auto base = calctest::molFromData("alanine_2TMS.mol");
    const int own = base->getAtomCount();
    auto plain = fixtures::withStrayAtoms(*base, {});
    auto mol = fixtures::withStrayAtoms(*base, std::vector<std::string>(strays, "Si"));
    ASSERT_EQ(mol->getAtomCount(), own + strays);
    // At m/z 100 parts of 72 and of 44 are completed by one and two strays.
    auto spectrum = calctest::spectrumOf({{100, 1000}, {101, 150}, {102, 40}});
    structureCalculator calc(mol, spectrum, 100, 3);
    calc.runCalculation();
    ASSERT_FALSE(calc.hasFailed()) << calc.getFailureMessage();
    structureCalculator alone(plain, spectrum, 100, 3);
    alone.runCalculation();

    // Without strays: the results of the molecule alone, in order (labels
    // differ: the strays take the first silicon numbers).
    std::vector<resultFragment> withoutStrays;
    // With strays: the lone atoms are interchangeable, so every part of
    // the molecule that j strays complete comes with each choice of j strays.
    std::map<std::pair<boost::dynamic_bitset<>, int>, int> choices;
    for (const resultFragment& r : *calc.getResults()) {
        expectConsistent(r, *mol);
        boost::dynamic_bitset<> part = r.atomSet;
        part.resize(static_cast<std::size_t>(own));
        const int j = static_cast<int>(r.atomSet.count() - part.count());
        if (j == 0) {
            withoutStrays.push_back(r);
            continue;
        }
        EXPECT_EQ(r.cutSize, "3") << *r.formula;
        ++choices[{part, j}];
    }
    const auto& expected = *alone.getResults();
    ASSERT_EQ(withoutStrays.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(*withoutStrays[i].formula, *expected[i].formula);
        EXPECT_EQ(withoutStrays[i].cutSize, expected[i].cutSize);
        EXPECT_TRUE(calctest::sameDouble(withoutStrays[i].score, expected[i].score));
        boost::dynamic_bitset<> atoms = withoutStrays[i].atomSet;
        atoms.resize(static_cast<std::size_t>(own));
        EXPECT_EQ(atoms, expected[i].atomSet) << *expected[i].formula;
    }
    std::set<int> strayCounts;
    for (const auto& c : choices) {
        strayCounts.insert(c.first.second);
        const int j = c.first.second;
        EXPECT_EQ(c.second, j == 1 ? strays : j == 2 ? strays * (strays - 1) / 2
                                                     : strays * (strays - 1) * (strays - 2) / 6)
            << j << " strays";
    }
    EXPECT_EQ(strayCounts, (std::set<int>{1, 2}));
}

TEST(Calculation, RunningAgainReplacesTheListAndKeepsTheOldOne)
{
    auto mol = alanineWithSkeleton();
    auto spectrum = calctest::spectrumOf({{116, 1000}, {117, 120}, {118, 40}});
    structureCalculator calc(mol, spectrum, 116, 3);
    int finished = 0;
    QObject::connect(&calc, &structureCalculator::calculationFinished, [&] {
        ++finished;
        EXPECT_TRUE(calc.getResults());
    });
    EXPECT_FALSE(calc.getResults());
    calc.runCalculation();
    EXPECT_EQ(finished, 1);
    const auto first = calc.getResults();
    const std::size_t size = first->size();
    ASSERT_GT(size, 0u);
    calc.runCalculation();
    EXPECT_EQ(finished, 2);
    EXPECT_NE(calc.getResults(), first);
    EXPECT_EQ(first->size(), size);
    calctest::expectSameResults(*first, *calc.getResults(), *mol->getGraph(), "second run");
}

TEST(Worker, ThreadDeliversTheSameListAsADirectCall)
{
    int argc = 1;
    char name[] = "calculator_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    auto mol = alanineWithSkeleton();
    auto spectrum = calctest::massbankSpectrum("MSBNK-Osaka_Univ-OUF00104.txt");
    structureCalculator direct(mol, spectrum, 116, 4);
    direct.runCalculation();

    auto* worker = new structureCalculator(mol, spectrum, 116, 4);
    QThread thread;
    worker->moveToThread(&thread);
    int endSignals = 0;
    QObject::connect(&thread, &QThread::started, worker, &structureCalculator::startThreadCalc);
    // Queued to this thread, as the main window receives it.
    QObject::connect(worker, &structureCalculator::calculationFinished, &app, [&] {
        ++endSignals;
        thread.quit();
    });
    QObject::connect(&thread, &QThread::finished, &app, &QCoreApplication::quit);
    QTimer::singleShot(60000, &app, [&] {
        ADD_FAILURE() << "worker did not finish";
        thread.quit();
        app.quit();
    });
    thread.start();
    app.exec();
    thread.wait();

    EXPECT_EQ(endSignals, 1);
    ASSERT_FALSE(worker->hasFailed());
    ASSERT_TRUE(worker->getResults());
    calctest::expectSameResults(*direct.getResults(), *worker->getResults(), *mol->getGraph(), "thread");
    delete worker;
}

TEST(Worker, EndSignalArrivesOnceEvenWhenItsReceiverThrows)
{
    // A receiver's failure is not a failed calculation: the end must not be
    // announced a second time with an emptied list.
    auto mol = boost::make_shared<moleculeStructure>(moleculeStructure::AtomList{{"O", {0, 0}}},
                                                     moleculeStructure::BondList{});
    structureCalculator calc(mol, calctest::spectrumOf({{17, 100}, {18, 1}}), 17, 3);
    int finished = 0;
    QObject::connect(&calc, &structureCalculator::calculationFinished, [&] {
        ++finished;
        throw std::runtime_error("receiver failed");
    });
    EXPECT_THROW(calc.runCalculation(), std::runtime_error);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(calc.hasFailed());
    ASSERT_TRUE(calc.getResults());
    EXPECT_EQ(calc.getResults()->size(), 2u);
}

TEST(Worker, MetaObjectNamesSignalThenSlot)
{
    // The window connects by name: the end signal comes first, then the slot.
    const QMetaObject& meta = structureCalculator::staticMetaObject;
    EXPECT_STREQ(meta.className(), "structureCalculator");
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 2);
    const QMetaMethod signal = meta.method(meta.methodOffset());
    const QMetaMethod slot = meta.method(meta.methodOffset() + 1);
    EXPECT_EQ(signal.methodSignature(), QByteArray("calculationFinished()"));
    EXPECT_EQ(signal.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(slot.methodSignature(), QByteArray("startThreadCalc()"));
    EXPECT_EQ(slot.methodType(), QMetaMethod::Slot);
}

TEST(Worker, FailureStillSignalsTheEndWithAnEmptyList)
{
    // A worker without a molecule cannot calculate; the failure must reach
    // the caller as a flag, not end the program or leave it waiting.
    structureCalculator calc;
    int finished = 0;
    QObject::connect(&calc, &structureCalculator::calculationFinished, [&] { ++finished; });
    EXPECT_NO_THROW(calc.startThreadCalc());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(calc.hasFailed());
    EXPECT_FALSE(calc.getFailureMessage().empty());
    ASSERT_TRUE(calc.getResults());
    EXPECT_TRUE(calc.getResults()->empty());
}

} // namespace
