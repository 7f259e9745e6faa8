#ifndef FRAGMENTS_STRUCTURECALCULATOR_H
#define FRAGMENTS_STRUCTURECALCULATOR_H

#include "fragments/NaturalMIDCalculator.h"
#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"
#include "gcms/model/Spectrum.h"

#include <QObject>

#include <boost/dynamic_bitset.hpp>
#include <boost/shared_ptr.hpp>
#include <lemon/list_graph.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class cutSetWalker;

// Worker of one fragment calculation: every set of one to three bonds (and
// four when the maximum cut size is above 3) is cut, and every piece, or for
// three and four bonds every union of two or three pieces, whose nominal mass
// equals the target becomes a candidate scored against the measured isotope
// cluster. Built with all inputs in the GUI thread, run through
// startThreadCalc() in a worker thread; the molecule, its maps and the
// spectrum must stay unchanged, and no other code may create maps on the
// molecule's graph, until calculationFinished() has been handled.
class structureCalculator : public QObject {
    Q_OBJECT

public:
    typedef std::list<std::pair<float, int> > IonList;
    typedef std::map<std::string, std::size_t> ElementCounts;
    typedef std::map<std::string, std::pair<unsigned int, double> > ElementTable;
    // (sum formula, fragment atoms that are backbone atoms)
    typedef std::pair<std::string, boost::dynamic_bitset<> > CandidateKey;
    typedef std::map<CandidateKey, resultFragment> FragmentMap;
    typedef std::vector<resultFragment> ResultList;

    structureCalculator();
    structureCalculator(const boost::shared_ptr<moleculeStructure>& molecule,
                        const boost::shared_ptr<gcms::Spectrum<int, float> >& spectrum,
                        int targetMz, int maxCutsize);
    ~structureCalculator() override;

    // The same as startThreadCalc() for a direct call.
    void runCalculation();

    // Valid after calculationFinished(); empty before the first calculation.
    const boost::shared_ptr<ResultList>& getResults() const { return results; }
    // A failed calculation still signals its end, with an empty result list.
    bool hasFailed() const { return failed; }
    const std::string& getFailureMessage() const { return failureMessage; }

    // Threads that evaluate cut sets; the results are the same for any
    // number. Defaults to the hardware's concurrency.
    void setThreadCount(int threads) { threadCount = threads < 1 ? 1 : threads; }
    int getThreadCount() const { return threadCount; }

    std::int64_t getCutSetCount() const { return cutSetCount; }
    int getTargetMz() const { return targetMz; }
    int getMaxCutsize() const { return maxCutsize; }
    const ElementTable& getElementTable() const { return elementTable; }
    const std::list<IonList>& getIonClusters() const { return ionClusters; }

    static std::int64_t factorial(int n);
    // n * (n-1) * ... * (m+1); 1 when m >= n.
    static std::int64_t fallingProduct(int n, int m);

    // Rows: symbol, mass number, exact mass, abundance, valence,
    // electronegativity; stops at the first incomplete row.
    void readElementTable(std::istream& in);
    // Number of cut sets up to the cut size, exact; a number beyond 64 bits
    // is held as the largest int64 value, and calculate() then refuses the
    // molecule before any work.
    void countCutCombinations();

    // Whole enumeration and scoring; replaces the result list, then emits
    // calculationFinished(). Exceptions propagate; startThreadCalc() and
    // runCalculation() catch them.
    void calculate();

    // Ion list of the last cluster holding an ion at exactly `target`; empty
    // when none does.
    static IonList selectTargetClusters(const std::list<IonList>& clusters, int target);

    // Cosine score of the formula's natural MID against the cluster ions at
    // or above the target; per-peak errors are left in the last* fields.
    // Not a number when nothing can be compared.
    double scoreFormula(const IonList& cluster, const std::string& formula, int target);
    double getLastAverageError() const { return lastAverageError; }
    double getLastMaxError() const { return lastMaxError; }
    const boost::shared_ptr<std::vector<double> >& getLastErrors() const { return lastErrors; }

    // Atoms of the formula whose element has that valence in the element
    // table; elements the table lacks never count.
    int countAtomsWithValence(const ElementCounts& counts, int valence) const;
    // 1 + sum over atoms of (valence - 2) / 2, with the table's valences.
    float ringsPlusDoubleBonds(const ElementCounts& counts) const;
    // "Yes" when the ring-plus-double-bond value is a half-integer (of
    // either sign), else "No".
    std::string evenElectronText(const std::string& formula) const;

public slots:
    void startThreadCalc();

signals:
    void calculationFinished();

private:
    friend class cutSetWalker;

    struct ScoredFormula {
        double score;
        double averageError;
        double maxError;
        std::vector<double> errors;
        std::string evenElectron;
    };

    // calculate() without the end signal.
    void compute();
    void runGuarded();
    const ScoredFormula& scoreCandidate(const std::string& formula);

    int targetMz;
    int maxCutsize;
    double lastAverageError;
    double lastMaxError;
    boost::shared_ptr<std::vector<double> > lastErrors;
    boost::shared_ptr<moleculeStructure> molecule;
    boost::shared_ptr<gcms::Spectrum<int, float> > spectrum;
    std::list<IonList> ionClusters;
    IonList targetCluster;
    boost::shared_ptr<lemon::ListGraph> graph;
    boost::shared_ptr<moleculeStructure::StringNodeMap> atomSymbols;
    boost::shared_ptr<moleculeStructure::StringNodeMap> atomLabels;
    boost::shared_ptr<moleculeStructure::IntNodeMap> atomNominalMasses;
    boost::shared_ptr<moleculeStructure::BoolEdgeMap> backboneBonds;
    boost::shared_ptr<moleculeStructure::BitsetEdgeMap> leavingGroupAtoms;
    boost::shared_ptr<ResultList> results;
    boost::shared_ptr<FragmentMap> fragmentMap;
    boost::shared_ptr<tools::NaturalMIDCalculator> midCalculator;
    ElementTable elementTable;
    boost::shared_ptr<moleculeStructure::IntNodeMap> atomIndices;
    std::int64_t cutSetCount;

    // Scores and even-electron texts depend on the formula alone.
    std::map<std::string, ScoredFormula> scoreCache;
    bool failed;
    std::string failureMessage;
    int threadCount;
};

#endif
