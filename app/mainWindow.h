#ifndef APP_MAINWINDOW_H
#define APP_MAINWINDOW_H

#include "fragments/labelSelection.h"
#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"
#include "gcms/model/Spectrum.h"

#include <QMainWindow>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QDockWidget;
class QMenu;
class QProgressBar;
class QSettings;
class QShortcut;
class QToolBar;
class SpectrumPlot;
class compoundInfo;
class moleculePainter;
class nistDialog;
class settingsdialogue;
class structureCalculator;

namespace gcms {
class SQLLibrary;
}

// The application's window: the spectrum plot on top, the compound panel and
// the molecule drawing side by side below, menus "&File" and "&Tools", a tool
// bar, Ctrl+S, Ctrl+M and Ctrl+R, and the work state that the imports, the
// calculation and the library share. Settings live in one INI file, the
// per-user data location followed by "/tvlSettings/tvl_config_file.ini".
class mainWindow : public QMainWindow {
    Q_OBJECT

public:
    typedef gcms::Spectrum<int, float> MeasuredSpectrum;
    typedef std::vector<resultFragment> ResultList;

    mainWindow();
    ~mainWindow() override;

    static QString settingsFilePath();

    // Read-only views of the work state.
    const boost::shared_ptr<moleculeStructure>& getMolecule() const { return molecule; }
    const boost::shared_ptr<MeasuredSpectrum>& getSpectrum() const { return spectrum; }
    const boost::shared_ptr<MeasuredSpectrum>& getLabeledSpectrum() const { return labeledSpectrum; }
    const std::vector<int>& getFragmentMasses() const { return fragmentMasses; }
    int getMaxCutsize() const { return maxCutsize; }
    const gcms::SQLLibrary* getLibrary() const { return library.get(); }

signals:
    void setNewName(boost::shared_ptr<std::string> name);
    void setNewFormula(boost::shared_ptr<std::string> formula);
    void deleteCalcObject();

public slots:
    void newResultRowSelected(resultFragment fragment);

    void importDataFromNist(int compId);

private slots:
    void importSpectrum();
    void addLabledSpectrum();
    void newSelectedAtomsSet(std::vector<int> atoms);
    void newTracerMatchesMolecule(bool matches);
    void startLibrarySearch();
    void calculateFormula();
    void importMolfile();
    void generateFragmentReport();
    void settingsClicked();
    void setLibraryPath();
    void importNistLibraryToSQL();
    void drawHydrogenButtonClicked(bool on);
    void useLabelResultButtonClicked(bool on);
    void maxCutsizeChanged(QString text);
    void numberOfImportedCompoundsToSQL(int count);
    void calculationFormulaFinished();
    void setLabeledSpectrum(QString path);
    void selBackboneInMolecule();
    void updateBackboneInMolecule(std::vector<int> atoms);
    void resetMIDs();

private:
    void createWidgets();
    void createActions();
    void createMenus();
    void createConnections();
    void openSettings();

    // A new spectrum from the file, or null after a "WARNING" naming the
    // file and the cause.
    boost::shared_ptr<MeasuredSpectrum> readSpectrum(const QString& path, const QString& what);
    // Fragment masses and the fragment list from the ion clusters of
    // `spectrum` (0.1 percent of the total intensity at least).
    void refreshFragmentList();
    // False, with a "WARNING", when the file gives no molecule; the work
    // state is then as before.
    bool loadMolFile(const QString& path);
    // The flag and the "&Use label result" button together; off, the table
    // shows the unfiltered results.
    void setUseLabelResult(bool on);
    // False, after a "WARNING", while a calculation runs: its worker reads
    // the molecule.
    bool refuseDuringCalculation();
    QString openFileName(const QString& caption, const QString& filter);

    // The status-bar bar shows while any worker (calculation, imports) runs.
    void beginBusy();
    void endBusy();

    // Filters `results` by every label selection; the table shows the rest.
    void applyLabelConstraints();
    // Position among the fragment masses of the analysed fragment: that of
    // the shown results' target, else of the cluster their run was started
    // on; before any run, of the current fragment entry. -1 when none fits.
    int targetPosition() const;
    // The MID of a label selection at that position, {-1} where it has none.
    static std::vector<double> midAt(const labelSelection& selection, int position);
    void libraryImportFailed(const QString& sdfFile, const QString& message);

    // Widgets, owned by Qt parenthood.
    SpectrumPlot* spectrumPlot;
    compoundInfo* compoundPanel;
    moleculePainter* moleculeView;
    QDockWidget* spectrumDock;
    QDockWidget* compoundDock;
    QDockWidget* moleculeDock;
    nistDialog* libraryHitDialog;
    settingsdialogue* settingsDialog;
    QToolBar* toolBar;
    QMenu* fileMenu;
    QMenu* toolsMenu;
    QProgressBar* progressBar;

    // Menu actions.
    QAction* importSpectrumAction;
    QAction* addLabeledSpectrumAction;
    QAction* startCalculationAction;
    QAction* importMolfileAction;
    QAction* settingsAction;
    QAction* generateReportAction;
    QAction* importLibraryAction;
    QAction* selectBackboneAction;
    QAction* resetMIDsAction;
    // Tool-bar actions.
    QAction* importSpectrumTool;
    QAction* settingsTool;
    QAction* importMolTool;
    QAction* exportResultTool;
    QAction* drawHydrogensTool;
    QAction* useLabelResultTool;
    QAction* importLibraryTool;
    QAction* selectBackboneTool;

    QShortcut* openSpectrumShortcut;
    QShortcut* openMolShortcut;
    QShortcut* calculateShortcut;

    std::unique_ptr<QSettings> settings;

    // Work state.
    boost::shared_ptr<MeasuredSpectrum> spectrum;
    boost::shared_ptr<MeasuredSpectrum> labeledSpectrum;
    boost::shared_ptr<moleculeStructure> molecule;
    boost::shared_ptr<ResultList> results;
    boost::shared_ptr<ResultList> filteredResults;
    std::unique_ptr<gcms::SQLLibrary> library;
    // The worker of the running calculation; null when none runs.
    structureCalculator* calculator;
    // The molecule, target and chosen cluster mass of the running and of
    // the last finished calculation: results are drawn, reported and
    // filtered with the molecule they were computed for.
    boost::shared_ptr<moleculeStructure> runMolecule;
    boost::shared_ptr<moleculeStructure> resultsMolecule;
    int runTarget;
    int runClusterMass;
    int resultsTarget;
    int resultsClusterMass;
    int busyJobs;
    bool reportRunning;
    bool tracerMatchesMolecule;
    bool useLabelResult;
    std::vector<int> tracerAtoms;
    std::vector<std::vector<double> > mids;
    std::vector<labelSelection> labelSelections;
    std::vector<int> fragmentMasses;
    QString lastFile;
    int maxCutsize;
};

#endif
