#ifndef APP_OUTPUTREPORT_H
#define APP_OUTPUTREPORT_H

// The fragment report of one calculation, written into a folder F for the
// molecule's sum formula B (every atom counted, symbols in ascending byte
// order, a count of 1 written out: C9H23N1O2Si2):
// - F/B.png, the molecule; F/Bn.png, n = 1 ... N, one per fragment in list
//   order (see reportPicture);
// - F/B.html, the page: a summary table of every fragment, for the label
//   report a table of the label MID, then per fragment a table of its
//   errors and its picture;
// - F/report.pdf, the page printed on A4 at screen resolution.
// Every file replaces one of the same name. Texts of the page are
// HTML-escaped, numbers written as printf's %g writes them ('.' whatever
// the locale), pictures referred to by their file URLs.
//
// A file that cannot be written is named in failures(); the others are
// still written (without a page there is no PDF). The page and the PDF are
// written beside their names and then renamed, so a failure leaves the
// previous ones whole; pictures are written in place.
//
// Pictures are drawn on several threads; the page and the PDF in the
// calling thread, which reports progress to the listener between steps
// (the listener may process events there).

#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"
#include "gcms/model/ProgressListener.h"

#include <QString>
#include <QImage>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class reportPicture;

class outputReport {
public:
    typedef std::vector<resultFragment> ResultList;

    outputReport(boost::shared_ptr<moleculeStructure> molecule, boost::shared_ptr<ResultList> results);
    virtual ~outputReport();

    // Not owned; called in the calling thread only.
    void setProgressListener(gcms::ProgressListener* listener) { progress = listener; }
    // Threads drawing the fragment pictures; at least 1.
    void setThreadCount(int threads) { threadCount = threads < 1 ? 1 : threads; }

    // True when every file was written. A molecule without atoms writes
    // nothing (its base name would be empty) and fails.
    bool generateReport(const QString& folder);
    bool generateLabelReport(const QString& folder, const std::vector<double>& mid);

    // The steps of a report, after the folder and the base name are set by
    // generate*Report; drawFragment numbers its picture with the counter.
    void drawMolecule();
    void drawFragment(const resultFragment& fragment);
    void writeReport();
    void writeLabelReport(std::vector<double> mid);

    // "<file>: <cause>" per file that could not be written.
    const QStringList& failures() const { return failed; }
    const std::string& getBaseName() const { return baseName; }
    double getScale() const;

    // The base name of a molecule; empty without atoms.
    static std::string baseNameOf(const moleculeStructure& molecule);
    // The page itself, for the folder and base name set.
    std::string pageText(bool labelPage, const std::vector<double>& mid) const;

private:
    bool generate(const QString& folder, bool labelPage, const std::vector<double>& mid);
    void drawFragmentsInParallel();
    void writePage(bool labelPage, const std::vector<double>& mid);
    void writePdf(const std::string& page);
    QString filePath(const QString& name) const;
    QString picturePath(int number) const;
    // Empty on success, else "<file>: <cause>"; safe on any thread.
    static QString savePicture(const QImage& image, const QString& path);
    void whileWorking(const std::function<bool()>& finished, const std::function<void()>& reportNow);
    void report(std::uint32_t done, std::uint32_t total, const std::string& text);

    boost::shared_ptr<moleculeStructure> molecule;
    boost::shared_ptr<ResultList> results;
    boost::shared_ptr<reportPicture> pictures;
    int pictureCounter;
    // Absolute, without a trailing '/'.
    QString folder;
    std::string baseName;
    gcms::ProgressListener* progress;
    int threadCount;
    QStringList failed;
    std::mutex workLock;
    std::condition_variable workProgressed;
};

#endif
