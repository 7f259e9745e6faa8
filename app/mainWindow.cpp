/*
 * Builds the main window and keeps its settings, busy display and label filter switch consistent.
 * Construction follows a fixed order: widgets, then actions, then the menus and connections that
 * use both, and finally the stored settings, which fill the settings dialog and may open the
 * library. Values that outlive a session go through one INI file. Background jobs share a counter
 * that decides when the progress bar is visible.
 */
#include "app/mainWindow.h"

#include "app/appResources.h"
#include "app/compoundInfo.h"
#include "app/failureText.h"
#include "app/messageBoxes.h"
#include "app/nistDialog.h"
#include "app/settingsdialogue.h"
#include "gcms/library/SQLLibrary.h"
#include "gcms/library/TextNumbers.h"
#include "views/SpectrumPlot.h"
#include "views/moleculePainter.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QProgressBar>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

mainWindow::mainWindow()
    : calculator(nullptr),
      runTarget(0),
      runClusterMass(0),
      resultsTarget(0),
      resultsClusterMass(0),
      busyJobs(0),
      reportRunning(false),
      tracerMatchesMolecule(true),
      useLabelResult(false),
      maxCutsize(3)
{
    // createActions loads its icons from compiled-in resources, so they are registered first.
    initAppResources();
    createWidgets();
    createActions();
    createMenus();
    createConnections();
    tracerMatchesMolecule = true;
    useLabelResult = false;
    // Comes last because it writes into settingsDialog, which createWidgets makes.
    openSettings();
}

// Defaulted here and not in the header, which only forward-declares QSettings and
// gcms::SQLLibrary; unique_ptr needs their complete types to delete them.
mainWindow::~mainWindow() = default;

// Qt builds AppDataLocation from the organization and application names, so changing either moves
// the settings file and leaves stored values behind.
QString mainWindow::settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/tvlSettings/tvl_config_file.ini");
}

void mainWindow::createWidgets()
{
    setWindowTitle(QStringLiteral("Tarnavel"));
    toolBar = new QToolBar(QStringLiteral("main toolbar"), this);
    toolBar->setObjectName(QStringLiteral("Main_Toolbar"));
    toolBar->setIconSize(QSize(32, 32));
    addToolBar(toolBar);

    spectrumDock = new QDockWidget(this);
    spectrumDock->setObjectName(tr("Spectrum"));
    spectrumPlot = new SpectrumPlot(QStringLiteral("Spectrum"), spectrumDock);
    spectrumDock->setWidget(spectrumPlot);

    compoundDock = new QDockWidget(tr("Compound Info"), this);
    compoundDock->setObjectName(tr("Compound Info"));
    compoundPanel = new compoundInfo(tr("Compound Info"), compoundDock);
    compoundDock->setWidget(compoundPanel);

    moleculeDock = new QDockWidget(this);
    moleculeDock->setObjectName(tr("Molecul drawer"));
    moleculeView = new moleculePainter(tr(""), moleculeDock);
    moleculeDock->setWidget(moleculeView);

    const QDockWidget::DockWidgetFeatures all =
        QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    for (QDockWidget* dock : {spectrumDock, compoundDock, moleculeDock})
        dock->setFeatures(all);
    spectrumDock->setMinimumSize(800, 200);
    compoundDock->setMinimumSize(400, 300);
    moleculeDock->setMinimumSize(400, 300);
    addDockWidget(Qt::TopDockWidgetArea, spectrumDock);
    addDockWidget(Qt::BottomDockWidgetArea, compoundDock);
    // Horizontal places this dock beside compoundDock within the shared bottom area.
    addDockWidget(Qt::BottomDockWidgetArea, moleculeDock, Qt::Horizontal);

    libraryHitDialog = new nistDialog(this);
    settingsDialog = new settingsdialogue(this);
    statusBar()->showMessage(tr("Ready"), 3000);
}

// Menu and tool-bar entries for the same job are separate actions that meet only at their slot in
// createConnections. Disabling or renaming one therefore leaves its counterpart as it was.
void mainWindow::createActions()
{
    importSpectrumAction = new QAction(tr("&Import Spectrum"), this);
    addLabeledSpectrumAction = new QAction(tr("&Add Labled Spectrum to Analysis"), this);
    startCalculationAction = new QAction(tr("&Start Calculation"), this);
    importMolfileAction = new QAction(tr("&Import Molfile"), this);
    settingsAction = new QAction(tr("&Settings"), this);
    generateReportAction = new QAction(tr("&Generate Fragment Report"), this);
    importLibraryAction = new QAction(tr("&Import Library to SQL"), this);
    selectBackboneAction = new QAction(tr("&Select BackboneAtoms"), this);
    resetMIDsAction = new QAction(tr("&Reset MIDs"), this);

    importSpectrumTool = new QAction(QIcon(":/icons/importSpec.png"), tr("&Import Spectrum"), this);
    settingsTool = new QAction(QIcon(":/icons/settings.png"), tr("&Settings"), this);
    importMolTool = new QAction(QIcon(":/icons/importMol.png"), tr("&Import MOL File"), this);
    exportResultTool = new QAction(QIcon(":/icons/exportResult.png"), tr("&Export Result"), this);
    drawHydrogensTool = new QAction(QIcon(":/icons/drawHydrogens.png"), tr("&Draw Hydrogens"), this);
    // Checkable, so triggered passes the new on or off state to drawHydrogenButtonClicked.
    drawHydrogensTool->setCheckable(true);
    useLabelResultTool = new QAction(QIcon(":/icons/13C.png"), tr("&Use label result"), this);
    useLabelResultTool->setCheckable(true);
    importLibraryTool = new QAction(QIcon(":/icons/importNIST.png"), tr("&Import Library to SQL"), this);
    selectBackboneTool = new QAction(QIcon(":/icons/spline.png"), tr("&Select Backbone Atoms"), this);

    // Window-wide and attached to no action, so no menu entry shows them.
    openSpectrumShortcut = new QShortcut(QKeySequence(tr("Ctrl+S", "Spec|Open")), this);
    // The key sequence comes from the first argument of tr; the second only tells translators
    // which text is meant.
    openMolShortcut = new QShortcut(QKeySequence(tr("Ctrl+M", "Mol|Open")), this);
    calculateShortcut = new QShortcut(QKeySequence(tr("Ctrl+R", "Start Calculation")), this);

    // Made without a parent because the status bar takes ownership when the widget is added.
    progressBar = new QProgressBar();
    statusBar()->addPermanentWidget(progressBar, 0);
    progressBar->hide();
}

// Starting a calculation, adding a labeled spectrum and resetting the MIDs have menu entries but
// no tool button; the two checkable tools have a button but no menu entry.
void mainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(importSpectrumAction);
    fileMenu->addAction(importMolfileAction);
    fileMenu->addAction(startCalculationAction);

    toolsMenu = menuBar()->addMenu(tr("&Tools"));
    toolsMenu->addAction(importLibraryAction);
    toolsMenu->addAction(settingsAction);
    toolsMenu->addAction(generateReportAction);
    toolsMenu->addAction(selectBackboneAction);
    toolsMenu->addAction(addLabeledSpectrumAction);
    toolsMenu->addAction(resetMIDsAction);

    toolBar->addAction(importSpectrumTool);
    toolBar->addAction(importMolTool);
    toolBar->addAction(selectBackboneTool);
    toolBar->addSeparator();
    toolBar->addAction(exportResultTool);
    toolBar->addSeparator();
    toolBar->addAction(drawHydrogensTool);
    toolBar->addAction(useLabelResultTool);
    toolBar->addSeparator();
    toolBar->addAction(importLibraryTool);
    toolBar->addAction(settingsTool);
}

// Needs the widgets and actions to exist already. Several triggers share a slot: calculateFormula
// is reached from the panel's button, the File menu and Ctrl+R, so a precondition belongs in the
// slot and not at one trigger.
void mainWindow::createConnections()
{
    connect(compoundPanel, &compoundInfo::calcButtonClicked, this, &mainWindow::calculateFormula);
    connect(compoundPanel, &compoundInfo::searchLibraryClicked, this, &mainWindow::startLibrarySearch);
    connect(compoundPanel, &compoundInfo::resultSelected, this, &mainWindow::newResultRowSelected);
    // setNewName and setNewFormula are private slots of compoundInfo; they can be named here
    // because mainWindow is its friend.
    connect(this, &mainWindow::setNewName, compoundPanel, &compoundInfo::setNewName);
    connect(this, &mainWindow::setNewFormula, compoundPanel, &compoundInfo::setNewFormula);
    connect(importSpectrumAction, &QAction::triggered, this, &mainWindow::importSpectrum);
    connect(addLabeledSpectrumAction, &QAction::triggered, this, &mainWindow::addLabledSpectrum);
    connect(importLibraryAction, &QAction::triggered, this, &mainWindow::importNistLibraryToSQL);
    connect(importMolfileAction, &QAction::triggered, this, &mainWindow::importMolfile);
    connect(startCalculationAction, &QAction::triggered, this, &mainWindow::calculateFormula);
    connect(generateReportAction, &QAction::triggered, this, &mainWindow::generateFragmentReport);
    connect(resetMIDsAction, &QAction::triggered, this, &mainWindow::resetMIDs);
    connect(libraryHitDialog, &nistDialog::newIDFromNist, this, &mainWindow::importDataFromNist);
    connect(exportResultTool, &QAction::triggered, this, &mainWindow::generateFragmentReport);
    connect(importMolTool, &QAction::triggered, this, &mainWindow::importMolfile);
    connect(importSpectrumTool, &QAction::triggered, this, &mainWindow::importSpectrum);
    connect(drawHydrogensTool, &QAction::triggered, this, &mainWindow::drawHydrogenButtonClicked);
    connect(settingsTool, &QAction::triggered, this, &mainWindow::settingsClicked);
    connect(importLibraryTool, &QAction::triggered, this, &mainWindow::importNistLibraryToSQL);
    connect(selectBackboneAction, &QAction::triggered, this, &mainWindow::selBackboneInMolecule);
    connect(selectBackboneTool, &QAction::triggered, this, &mainWindow::selBackboneInMolecule);
    connect(useLabelResultTool, &QAction::triggered, this, &mainWindow::useLabelResultButtonClicked);
    connect(settingsAction, &QAction::triggered, this, &mainWindow::settingsClicked);
    connect(settingsDialog, &settingsdialogue::libPathButtonClicked, this, &mainWindow::setLibraryPath);
    connect(settingsDialog, &settingsdialogue::maxCutsizeChanged, this, &mainWindow::maxCutsizeChanged);
    connect(openSpectrumShortcut, &QShortcut::activated, this, &mainWindow::importSpectrum);
    connect(openMolShortcut, &QShortcut::activated, this, &mainWindow::importMolfile);
    connect(calculateShortcut, &QShortcut::activated, this, &mainWindow::calculateFormula);
}

void mainWindow::openSettings()
{
    // Created before the rest, since this method and the slots that store values dereference it
    // without a check.
    settings.reset(new QSettings(settingsFilePath(), QSettings::IniFormat));

    // A missing key gives 3, but a stored text that is not a number gives 0, because toInt returns
    // 0 when conversion fails.
    maxCutsize = settings->value(QStringLiteral("maxCutsize"), 3).toInt();
    settingsDialog->setCutSize(maxCutsize);

    // Collects the problem for the timer below, whose lambda captures its own copy because this
    // local is gone when the timer fires.
    QString startupProblem;
    const QString libraryPath = settings->value(QStringLiteral("pathToLib")).toString();
    if (!libraryPath.isEmpty()) {
        // Shown even when the file proves missing or cannot be opened; the stored path is kept in
        // both cases.
        settingsDialog->setLibraryPathText(libraryPath);
        // Opening a missing file would create an empty library there.
        if (!QFileInfo(libraryPath).isFile()) {
            startupProblem = tr("The library file \"%1\" does not exist. No library is open.").arg(libraryPath);
        } else {
            QString cause;
            // If the constructor throws, reset is not reached and library stays null, so the
            // window starts without one.
            if (failed([&] { library.reset(new gcms::SQLLibrary(libraryPath.toUtf8().constData())); }, cause))
                startupProblem = tr("The library file \"%1\" cannot be opened:\n%2").arg(libraryPath, cause);
        }
    }

    // Gives the first file dialog a starting folder; openFileName replaces it once a file is
    // chosen.
    if (settings->value(QStringLiteral("lastWorkingDirectory")).toString().isEmpty())
        settings->setValue(QStringLiteral("lastWorkingDirectory"), QDir::currentPath());

    // Shown once the event loop runs, over the window rather than before it.
    if (!startupProblem.isEmpty())
        QTimer::singleShot(0, this, [startupProblem]() { showWarning(startupProblem); });
}

void mainWindow::settingsClicked()
{
    // The return value of exec is not needed, as changes arrive through the dialog's signals.
    settingsDialog->exec();
}

void mainWindow::maxCutsizeChanged(QString text)
{
    int value = 0;
    // Text that does not parse leaves both the member and the stored value as they were.
    if (!gcms::textnum::parseInteger(text.toLatin1().toStdString(), value))
        return;
    maxCutsize = value;
    settings->setValue(QStringLiteral("maxCutsize"), value);
    // Written out now and not at a later automatic sync, so an abnormal exit does not lose the
    // change.
    settings->sync();
}

// Choosing /data/run1/sample stores /data/run1 as the next starting folder. Cancelling returns an
// empty string and keeps the old folder, but lastFile is overwritten with the empty string as
// well.
QString mainWindow::openFileName(const QString& caption, const QString& filter)
{
    const QString folder = settings->value(QStringLiteral("lastWorkingDirectory")).toString();
    lastFile = QFileDialog::getOpenFileName(this, caption, folder, filter);
    if (!lastFile.isEmpty())
        settings->setValue(QStringLiteral("lastWorkingDirectory"), QFileInfo(lastFile).absolutePath());
    return lastFile;
}

// Calls may overlap: with a calculation and an import running busyJobs is 2, the first endBusy
// lowers it to 1 and the bar stays, and the second hides it. Every call needs one matching
// endBusy.
void mainWindow::beginBusy()
{
    ++busyJobs;
    // A range from 0 to 0 makes Qt show a moving busy indicator instead of a percentage.
    progressBar->setRange(0, 0);
    progressBar->show();
}

void mainWindow::endBusy()
{
    // Keeps a surplus call from taking the count to -1. From there the next job would go to 0 and
    // back to -1, so the test for 0 would fail and the bar would stay visible.
    if (busyJobs > 0)
        --busyJobs;
    if (busyJobs == 0)
        progressBar->hide();
}

// Switching on only sets the flag and the button; no filtering happens here. Switching off
// compares list pointers, not contents, so a table that already shows the full results is not
// reset and keeps its selection. Without results the table is left alone.
void mainWindow::setUseLabelResult(bool on)
{
    useLabelResult = on;
    // setChecked does not emit triggered, so this does not call useLabelResultButtonClicked again.
    useLabelResultTool->setChecked(on);
    // An unchecked button over the filtered few would pass for all results.
    if (!on && results && compoundPanel->getResults() != results)
        compoundPanel->setResults(results);
}
