/*
 * Draws the molecule and its fragments as PNG files, builds the page as one HTML string, saves it
 * and prints the same string to PDF. The folder and base name are set first, because file names
 * and the picture links in the page derive from them. List position k ties a fragment to picture k
 * + 1 in the drawing, the page and the PDF alike. Causes of failure collect in one list, and later
 * steps still run, except that a page that could not be saved ends the work before the PDF. Worker
 * threads draw or print while the calling thread waits, reports progress and finally joins them.
 */
#include "app/outputReport.h"

#include "app/reportPicture.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <locale>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

const char* const kStyle = "<style type=\"text/css\">\n"
                           "table.gridtable {\n"
                           "font-family: verdana,arial,sans-serif;\n"
                           "font-size:11px;\n"
                           "color:#333333;\n"
                           "border-width: 1px;\n"
                           "border-color: #666666;\n"
                           "border-collapse: collapse;\n"
                           "}\n"
                           "table.gridtable th {\n"
                           "border-width: 1px;\n"
                           "padding: 8px;\n"
                           "border-style: solid;\n"
                           "border-color: #666666;\n"
                           "background-color: #dedede;\n"
                           "}\n"
                           "table.gridtable td {\n"
                           "border-width: 1px;\n"
                           "padding: 8px;\n"
                           "border-style: solid;\n"
                           "border-color: #666666;\n"
                           "background-color: #ffffff;\n"
                           "}\n"
                           "</style>\n"
                           "</head>\n"
                           "<body>\n";

// Texts of the page (formulas and labels, Latin-1) as HTML: markup
// characters as entities, any byte beyond ASCII as a character reference,
// so the page is plain ASCII whatever its reader assumes.
std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed: byte 0xE9 would then be -23, pass the test for ASCII below and
        // give a wrong reference. As unsigned char it is 233.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Latin-1 codes equal Unicode code points, so the byte value serves directly as the
            // reference: 0xE9 becomes "&#233;".
            if (byte < 0x80)
                out += c;
            else
                out += "&#" + std::to_string(byte) + ";";
        }
    }
    return out;
}

// An encoded file URL, so that '#', '%', '"' or a blank in the folder name
// is not read as URL or HTML syntax.
std::string imageSource(const QString& path)
{
    // Two encodings in turn: the URL form makes a blank "%20", and the HTML form then handles an
    // '&', which is legal in a URL and is left as it is by the first.
    return escaped(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString());
}

std::string causeOf(const QFileDevice& file)
{
    return file.errorString().toStdString();
}

// The report's page as a document. Decoded pictures are not kept: a report
// of thousands of fragments would otherwise hold every one (1.4 GB for
// 3,758). While the page is laid out only their presence counts (the page
// gives their sizes), so a placeholder stands in. When drawn, a picture of
// the report is drawn again, the same pixels as its file ten times faster
// than decoding it; any other comes from its file.
class reportDocument : public QTextDocument {
public:
    typedef std::function<QImage(const QString& path)> PictureSource;

    explicit reportDocument(PictureSource source_) : source(std::move(source_)) {}

    // Set by printDocument around the page count only. Left true while drawing, it would put the
    // placeholder in the place of the pictures.
    bool sizing = false;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Style sheets, and images that are not local files, take the normal way of QTextDocument.
        if (type != QTextDocument::ImageResource || !name.isLocalFile())
            return QTextDocument::loadResource(type, name);
        if (sizing)
            return QImage(1, 1, QImage::Format_RGB32);
        const QString path = name.toLocalFile();
        // A null image from the source means that the path is none of the report's pictures; then
        // the file itself is tried. If that fails too, the invalid variant tells the document that
        // there is no such image.
        QImage image = source(path);
        if (image.isNull())
            image = QImage(path);
        if (image.isNull())
            return QVariant();
        // The pictures are opaque; without an alpha channel the PDF gets no
        // soft mask per picture.
        return image.convertToFormat(QImage::Format_RGB32);
    }

private:
    PictureSource source;
};

// QTextDocument::print without its single blocking call: the same margins
// (2 mm of the page when the printer has none, 2 cm of the root frame), the
// same page body and page numbers, with a progress call after each page.
template <typename AfterPage>
bool printDocument(reportDocument& document, QPrinter& printer, AfterPage afterPage)
{
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    if (margins.isNull())
        printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    QPainter painter;
    // Beginning to paint opens the output file, so a file that cannot be written already shows
    // here.
    if (!painter.begin(&printer))
        return false;

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 dpi is assumed.
    const qreal sourceDpiX = screen ? qRound(screen->logicalDotsPerInchX()) : 96;
    const qreal sourceDpiY = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    const qreal dpiScaleX = qreal(printer.logicalDpiX()) / sourceDpiX;
    const qreal dpiScaleY = qreal(printer.logicalDpiY()) / sourceDpiY;

    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // The layout measures text with the metrics of its paint device, so the printer has to be set
    // before pages are counted; otherwise line breaks would be those of the screen.
    layout->setPaintDevice(painter.device());
    // Screen pixels for 2 cm: at 96 dpi, 2 / 2.54 * 96 = 75.6, cut to 75. The layout scales frame
    // margins to its device by itself; the page number position below is not part of the layout
    // and needs dpiScaleX and dpiScaleY.
    const int horizontalMargin = int((2 / 2.54) * sourceDpiX);
    const int verticalMargin = int((2 / 2.54) * sourceDpiY);
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setLeftMargin(horizontalMargin);
    frame.setRightMargin(horizontalMargin);
    frame.setTopMargin(verticalMargin);
    frame.setBottomMargin(verticalMargin);
    document.rootFrame()->setFrameFormat(frame);

    const int dpiy = painter.device()->logicalDpiY();
    const QRectF body(0, 0, printer.width(), printer.height());
    // The right end of the number's baseline: in the bottom margin, one ascent and 5 points below
    // the text area.
    const QPointF pageNumberPos(body.width() - horizontalMargin * dpiScaleX,
                                body.height() - verticalMargin * dpiScaleY +
                                    QFontMetrics(document.defaultFont(), painter.device()).ascent() +
                                    5 * dpiy / 72.0);
    // A page size with a finite height makes the layout break the text into pages of that height.
    document.setPageSize(body.size());

    document.sizing = true;
    // Asking for the page count forces the complete layout, which requests the images for it. That
    // is why the placeholder is switched on for this call alone.
    const int pages = document.pageCount();
    document.sizing = false;
    for (int page = 1; page <= pages; ++page) {
        painter.save();
        // The layout is one tall column, with page p covering y from (p - 1) * height to p *
        // height. For page 3 and a height of 1000 the painter moves up by 2000 and the clip lets
        // through 2000 to 3000, so the layout skips what belongs to other pages.
        painter.translate(body.left(), body.top() - (page - 1) * body.height());
        const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        painter.setClipRect(view);
        context.clip = view;
        // Text without a colour of its own takes it from the palette; under a dark desktop theme
        // that could be a light colour on white paper.
        context.palette.setColor(QPalette::Text, Qt::black);
        layout->draw(&painter, context);

        painter.setClipping(false);
        painter.setFont(QFont(document.defaultFont()));
        const QString number = QString::number(page);
        // Subtracting the width aligns numbers at the right margin whatever their digits. The
        // painter is still shifted to this page, hence view.top() in y.
        painter.drawText(qRound(pageNumberPos.x() - painter.fontMetrics().horizontalAdvance(number)),
                         qRound(pageNumberPos.y() + view.top()), number);
        painter.restore();
        // A new page is begun between pages only, so no blank sheet follows the last one.
        if (page < pages && !printer.newPage())
            return false;
        afterPage(page, pages);
    }
    // Ending the painter completes the file, so an error can appear as late as this.
    return painter.end() && printer.printerState() != QPrinter::Error;
}

} // namespace

// A null result list becomes an empty one, so later code can use the list unchecked. The default
// thread count is held between 1 and 8: 16 cores give 8.
outputReport::outputReport(boost::shared_ptr<moleculeStructure> molecule_, boost::shared_ptr<ResultList> results_)
    : molecule(molecule_),
      results(results_ ? results_ : boost::shared_ptr<ResultList>(new ResultList())),
      pictures(new reportPicture(molecule_)),
      pictureCounter(1),
      progress(nullptr),
      threadCount(std::max(1, std::min(QThread::idealThreadCount(), 8)))
{
}

outputReport::~outputReport() = default;

double outputReport::getScale() const { return pictures->scale(); }

std::string outputReport::baseNameOf(const moleculeStructure& mol)
{
    if (!mol.getGraph())
        return std::string();
    // The ordered map gives the byte order of the symbols, with "C" before "Cl" before "H". Two C,
    // six H and one O make "C2H6O1".
    std::map<std::string, int> counts;
    const moleculeStructure::StringNodeMap& symbols = *mol.getAtomSymbols();
    for (moleculeStructure::Graph::NodeIt n(*mol.getGraph()); n != lemon::INVALID; ++n)
        ++counts[symbols[n]];
    std::string name;
    for (const auto& element : counts)
        name += element.first + std::to_string(element.second);
    return name;
}

bool outputReport::generateReport(const QString& folder_) { return generate(folder_, false, std::vector<double>()); }

bool outputReport::generateLabelReport(const QString& folder_, const std::vector<double>& mid)
{
    return generate(folder_, true, mid);
}

// Failures are cleared first, so after the call they describe this report alone, and the result is
// true when none was added.
bool outputReport::generate(const QString& folder_, bool labelPage, const std::vector<double>& mid)
{
    failed.clear();
    // Made absolute before anything is written: the page refers to pictures by file URL, which
    // needs a full path, and a later change of the working directory has no effect.
    folder = QDir::cleanPath(QFileInfo(folder_).absoluteFilePath());
    baseName = molecule ? baseNameOf(*molecule) : std::string();
    if (baseName.empty() || !pictures->hasAtoms()) {
        failed << QStringLiteral("The molecule has no atoms; no report was written.");
        return false;
    }
    drawMolecule();
    drawFragmentsInParallel();
    if (labelPage)
        writeLabelReport(mid);
    else
        writeReport();
    return failed.isEmpty();
}

QString outputReport::filePath(const QString& name) const
{
    // The root folder ends in '/' already.
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Number 0 is the molecule and gets no digits; fragments start at 1. With base name C2H6O1, 0
// gives "C2H6O1.png" and 3 gives "C2H6O13.png".
QString outputReport::picturePath(int number) const
{
    return filePath(QString::fromLatin1(baseName.c_str()) + (number > 0 ? QString::number(number) : QString()) +
                    ".png");
}

void outputReport::report(std::uint32_t done, std::uint32_t total, const std::string& text)
{
    if (!progress)
        return;
    progress->setText(text);
    progress->setProgress(done, total, 0);
}

QString outputReport::savePicture(const QImage& image, const QString& path)
{
    // Written in place as QImage::save would; a failure is reported and the
    // picture is replaced by the next report.
    QFile file(path);
    // The flush belongs to the test because written data may still sit in the file's buffer, and a
    // full disk may show only when it is passed on.
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.flush())
        return QString();
    // An encoder can fail without a file error; the file's own text would then name no cause, so a
    // fixed one stands in.
    const QString cause = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("not saved");
    return QFileInfo(path).fileName() + ": " + cause;
}

void outputReport::drawMolecule()
{
    const QString error = savePicture(pictures->moleculeImage(), picturePath(0));
    if (!error.isEmpty())
        failed << error;
}

// Reads the counter without advancing it: the caller sets the number before each call.
void outputReport::drawFragment(const resultFragment& fragment)
{
    const QString error = savePicture(pictures->fragmentImage(fragment), picturePath(pictureCounter));
    if (!error.isEmpty())
        failed << error;
}

// Workers notify without holding the lock, so a notification can fall between the check and the
// wait. The 50 ms limit turns that into a short delay and also keeps the listener served while a
// single step takes long.
void outputReport::whileWorking(const std::function<bool()>& finished, const std::function<void()>& reportNow)
{
    // The calling thread reports progress, and lets its listener process
    // events, until the work is done.
    std::unique_lock<std::mutex> guard(workLock);
    while (!finished()) {
        workProgressed.wait_for(guard, std::chrono::milliseconds(50));
        // Released during the report, since the listener may run for a while or process events.
        guard.unlock();
        reportNow();
        guard.lock();
    }
}

void outputReport::drawFragmentsInParallel()
{
    const std::size_t total = results->size();
    // No more threads than fragments: 8 allowed and 3 fragments give 3. An empty list gives 0 and
    // takes the serial branch, whose loop then does nothing.
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(threadCount), total);
    const std::uint32_t steps = static_cast<std::uint32_t>(total);
    if (threads <= 1) {
        for (std::size_t k = 0; k < total; ++k) {
            pictureCounter = static_cast<int>(k + 1);
            drawFragment((*results)[k]);
            report(static_cast<std::uint32_t>(k + 1), steps, "Drawing fragments...");
        }
        // Both branches leave the counter one past the last fragment.
        pictureCounter = static_cast<int>(total + 1);
        return;
    }

    std::atomic<std::size_t> next(0);
    std::atomic<std::size_t> done(0);
    // One slot per fragment, sized beforehand: workers write to different elements and need no
    // lock, and failures are listed in fragment order however the threads finish.
    std::vector<QString> errors(total);
    const auto work = [&]() {
        // The atomic increment hands an index to one worker only. Each worker stops at its first
        // index beyond the list, so 5 fragments and 2 threads leave next at 7.
        for (std::size_t k = next++; k < total; k = next++) {
            // Several threads call fragmentImage on the same object at once, so drawing must not
            // change state kept there. The number comes from k, not from the shared counter.
            errors[k] = savePicture(pictures->fragmentImage((*results)[k]), picturePath(static_cast<int>(k + 1)));
            // Counted after the slot is filled, and for failed pictures too; otherwise the wait
            // for the total would not end.
            ++done;
            workProgressed.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back(work);
    whileWorking([&] { return done.load() >= total; },
                 [&] { report(static_cast<std::uint32_t>(done.load()), steps, "Drawing fragments..."); });
    // The workers refer to local variables here, so they must be joined before this method
    // returns, and before their error slots are read.
    for (std::thread& t : pool)
        t.join();
    for (const QString& error : errors)
        if (!error.isEmpty())
            failed << error;
    pictureCounter = static_cast<int>(total + 1);
}

void outputReport::writeReport() { writePage(false, std::vector<double>()); }

void outputReport::writeLabelReport(std::vector<double> mid) { writePage(true, mid); }

// Depends on the folder and base name already set, but not on the pictures being there: it writes
// their paths without opening them.
std::string outputReport::pageText(bool labelPage, const std::vector<double>& mid) const
{
    std::ostringstream out;
    // Doubles as printf's %g writes them, with '.' whatever the locale.
    out.imbue(std::locale::classic());
    out << "<html>\n"
        << "<head>\n"
        << (labelPage ? "<title>Fragment report</title>\n" : "<title>Blubb</title>\n") << kStyle;
    out << "<p><img src=\"" << imageSource(picturePath(0)) << "\" width=\"300\" height=\"300\"  ></p>\n";

    out << "<h1>Summary of results</h1>\n"
        << "<table class=\"gridtable\"\n>"
        << "<tr>\n"
        << " <th> Formula </th>\n"
        << " <th> Score </th>\n"
        << " <th> Backbone Formula </th>\n"
        << " <th> Average error</th>\n"
        << " <th> Max error </th>\n"
        << "</tr>\n";
    // A fragment must have a formula, which is dereferenced here and below; its errors may be
    // null.
    for (const resultFragment& r : *results) {
        out << "<tr>\n"
            << " <td>" << escaped(*r.formula) << "</td>\n"
            << " <td>" << r.score << "</td>\n"
            << " <td>" << escaped(r.backboneAtoms) << "</td>\n"
            << " <td>" << r.averageError << "</td>\n"
            << " <td>" << r.maxError << "</td>\n"
            << "</tr>\n";
    }
    out << "</table>\n";

    if (labelPage) {
        out << "<h2>MIDs</h2>\n"
            << "<table class=\"gridtable\"\n>"
            << "<tr>\n";
        // One heading per value, matched by the row of values below: {0.7, 0.2, 0.1} gives M0, M1
        // and M2.
        for (std::size_t k = 0; k < mid.size(); ++k)
            out << "<th>M" << k << "</th>\n";
        out << "</tr>\n"
            << "<tr>\n";
        for (const double value : mid)
            out << " <td>" << value << "</td>\n";
        out << "</tr>\n"
            << "</table>\n";
    }

    // Starts at 1 and follows list order, as the drawing does; sorting or skipping fragments in
    // one place alone would put wrong pictures under the formulas.
    int number = 1;
    for (const resultFragment& r : *results) {
        const std::vector<double> noErrors;
        // Null errors leave out the M columns. The table has five fixed columns plus one per
        // error, so two errors give seven, and headings and values have to keep the same order.
        const std::vector<double>& errors = r.errors ? *r.errors : noErrors;
        out << "<h2>" << escaped(*r.formula) << "</h2>\n"
            << "<table class=\"gridtable\">\n"
            << "<tr>\n"
            << " <th> Formula </th>\n"
            << " <th> Score </th>\n"
            << " <th> Backbone Formula </th>\n";
        for (std::size_t k = 0; k < errors.size(); ++k)
            out << "<th>M" << k << "</th>\n";
        out << " <th> Average error</th>\n"
            << " <th> Max error </th>\n"
            << "</tr>\n"
            << "<tr>\n"
            << " <td>" << escaped(*r.formula) << "</td>\n"
            << " <td>" << r.score << "</td>\n"
            << " <td>" << escaped(r.backboneAtoms) << "</td>\n";
        for (const double e : errors)
            out << " <td>" << e << "</td>\n";
        out << " <td>" << r.averageError << "</td>\n"
            << " <td>" << r.maxError << "</td>\n"
            << "</tr>\n"
            << "</table>\n"
            << "<p><img src=\"" << imageSource(picturePath(number)) << "\" width=\"300\" height=\"300\" ></p>\n";
        ++number;
    }
    out << "</body>\n"
        << "</html>\n";
    return out.str();
}

void outputReport::writePage(bool labelPage, const std::vector<double>& mid)
{
    const std::string page = pageText(labelPage, mid);
    const QString path = filePath(QString::fromLatin1(baseName.c_str()) + ".html");
    // The data goes to a temporary file that takes the final name at commit. On an earlier return
    // it is discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(page.data(), static_cast<qint64>(page.size())) != static_cast<qint64>(page.size()) ||
        !file.commit()) {
        // The cause is read from the file after the first step that failed, as the conditions stop
        // there.
        failed << QFileInfo(path).fileName() + ": " + QString::fromStdString(causeOf(file));
        return;
    }
    writePdf(page);
}

void outputReport::writePdf(const std::string& page)
{
    const QString target = filePath(QStringLiteral("report.pdf"));
    // Printed beside its name and renamed when complete, so a failed print
    // leaves the previous report.pdf as it was.
    QTemporaryFile temporary(filePath(QStringLiteral("report-XXXXXX.pdf")));
    if (!temporary.open()) {
        failed << QStringLiteral("report.pdf: ") + temporary.errorString();
        return;
    }
    // Closing keeps the file and its unique name; the printer then opens it by that name.
    temporary.close();

    // Leads from the path in an image URL back to the picture number, with 0 for the molecule: two
    // fragments give the entries 0, 1 and 2. The keys must be built as the page's links are, by
    // picturePath, or the lookup misses and the PNG is decoded instead.
    QHash<QString, int> numbers;
    for (int number = 0; number <= static_cast<int>(results->size()); ++number)
        numbers.insert(picturePath(number), number);

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(temporary.fileName());

    // Laid out and printed on a thread of its own (painting on a printer
    // and text layout work outside the GUI thread), so that the caller can
    // keep its window repainting through a long report.
    std::atomic<int> pagesDone(0);
    std::atomic<int> pages(0);
    std::atomic<bool> finished(false);
    // Needs no atomic: it is written by the printing thread and read after the join.
    bool printed = false;
    std::thread printing([&] {
        // Created inside the thread that uses it, because a QTextDocument is a QObject and belongs
        // to the thread that makes it.
        reportDocument document([this, &numbers](const QString& path) {
            const auto found = numbers.constFind(path);
            if (found == numbers.constEnd())
                return QImage();
            // Picture numbers start at 1 for fragments, list positions at 0, so number 3 is
            // element 2.
            return found.value() == 0 ? pictures->moleculeImage()
                                      : pictures->fragmentImage((*results)[static_cast<std::size_t>(found.value() - 1)]);
        });
        // The page is plain ASCII thanks to the escaping, so this conversion loses nothing.
        document.setHtml(QString::fromLatin1(page.data(), static_cast<int>(page.size())));
        printed = printDocument(document, printer, [&](int pageDone, int pageCount) {
            pages = pageCount;
            pagesDone = pageDone;
            workProgressed.notify_one();
        });
        // Set whether printing succeeded or not, as the waiting loop ends on this flag alone.
        finished = true;
        workProgressed.notify_one();
    });
    whileWorking([&] { return finished.load(); },
                 [&] {
                     // Both values are 0 until the first page is done, so the listener first gets
                     // 0 of 0 during the layout.
                     report(static_cast<std::uint32_t>(pagesDone.load()), static_cast<std::uint32_t>(pages.load()),
                            "Writing report.pdf...");
                 });
    // The thread uses local variables by reference, and destroying a thread that is not joined
    // would end the program.
    printing.join();
    // On this return the temporary file is removed by its destructor, as auto-removal is still on.
    if (!printed) {
        failed << QStringLiteral("report.pdf: the PDF could not be printed");
        return;
    }
    // QFile::rename refuses a name already in use, while a POSIX rename replaces the old report in
    // one step.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        failed << QStringLiteral("report.pdf: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // Switched off only once the rename has worked, so that the failing paths above still clean
    // up.
    temporary.setAutoRemove(false);
    // A temporary file is private to its owner; a report is not.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
}
