// The fragment report: the page byte for byte against pages written out by
// hand (plain, label and empty), picture URLs that survive blanks, '&', '#',
// '%', '"' and non-ASCII letters in the folder name, the files of a real
// alanine report (and none in the working directory), the pictures' inks,
// scale K = 0, results of another molecule, and every file that cannot be
// written named while the previous report.pdf stays.

#include "appTestSupport.h"
#include "views/viewsTestSupport.h"

#include "app/outputReport.h"
#include "app/reportPicture.h"
#include "fragments/structureCalculator.h"
#include "tests/fragments/fragmentFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace {

using apptest::pictureFiles;
using apptest::readFile;
using viewstest::elementInk;
using viewstest::Ink;

typedef std::vector<resultFragment> ResultList;

// Ethanol laid out flat; with its hydrogens C2H6O1.
boost::shared_ptr<moleculeStructure> ethanol()
{
    // Bonds name their atoms by number from 1: the pair 2, 3 joins the second carbon to the oxygen
    // at (2, 1).
    return viewstest::fromLists({{"C", {0, 0}}, {"C", {1.5, 0}}, {"O", {2, 1}}}, {{{1, 2}, 1}, {{2, 3}, 1}});
}

// Fills just the values that the report page prints. The component data stay as the constructor
// left them, so these fragments suit tests of text and files, while tests of highlighting take
// calculated results.
resultFragment fragment(const std::string& formula, double score, const std::string& backbone, double average,
                        double maximum, std::vector<double> errors)
{
    resultFragment r;
    *r.formula = formula;
    r.score = score;
    r.backboneAtoms = backbone;
    r.averageError = average;
    r.maxError = maximum;
    *r.errors = errors;
    return r;
}

// The numbers exercise the page's number format. 0.998765 has six significant digits and prints
// whole, 1.5e-07 stays in exponent form, and 1234567 is cut to 1.23457e+06. Three errors in the
// first fragment and one in the second give mass columns M0 to M2 and M0 alone.
boost::shared_ptr<ResultList> twoFragments()
{
    auto list = boost::make_shared<ResultList>();
    list->push_back(fragment("C2H5O1", 0.998765, "C1C2O1", 2.5, 5, {100, 2.5, -5}));
    // Markup and a Latin-1 letter in a text of the page.
    list->push_back(fragment("C1H3", 1.5e-07, "A&B<\"\xe9\">", 100, 1234567, {100}));
    return list;
}

// The page is cut into pieces where the cases differ. The title follows this piece because the
// plain and the label report have different ones.
const char* const kHead = "<html>\n<head>\n";
const char* const kStyleAndBody =
    "<style type=\"text/css\">\ntable.gridtable {\nfont-family: verdana,arial,sans-serif;\nfont-size:11px;\n"
    "color:#333333;\nborder-width: 1px;\nborder-color: #666666;\nborder-collapse: collapse;\n}\n"
    "table.gridtable th {\nborder-width: 1px;\npadding: 8px;\nborder-style: solid;\nborder-color: #666666;\n"
    "background-color: #dedede;\n}\ntable.gridtable td {\nborder-width: 1px;\npadding: 8px;\n"
    "border-style: solid;\nborder-color: #666666;\nbackground-color: #ffffff;\n}\n</style>\n</head>\n<body>\n";
// Ends after the heading row with the table still open. A case adds its rows, or none for an empty
// report, and then the closing tag itself. The line break before the '>' of the table tag is part
// of the expected bytes.
const char* const kSummaryHead = "<h1>Summary of results</h1>\n<table class=\"gridtable\"\n><tr>\n <th> Formula </th>\n"
                                 " <th> Score </th>\n <th> Backbone Formula </th>\n <th> Average error</th>\n"
                                 " <th> Max error </th>\n</tr>\n";
// In the backbone text '&', '<', '"' and '>' turn into entities, and the Latin-1 byte 0xE9 turns
// into the numeric one, since 0xE9 is 233.
const char* const kSummaryRows = "<tr>\n <td>C2H5O1</td>\n <td>0.998765</td>\n <td>C1C2O1</td>\n <td>2.5</td>\n"
                                 " <td>5</td>\n</tr>\n"
                                 "<tr>\n <td>C1H3</td>\n <td>1.5e-07</td>\n <td>A&amp;B&lt;&quot;&#233;&quot;&gt;</td>\n"
                                 " <td>100</td>\n <td>1.23457e+06</td>\n</tr>\n";
// Four label values give the columns M0 to M3. The values are sums of powers of two, so they are
// exact as doubles and print without rounding noise.
const char* const kMidTable = "<h2>MIDs</h2>\n<table class=\"gridtable\"\n><tr>\n<th>M0</th>\n<th>M1</th>\n"
                              "<th>M2</th>\n<th>M3</th>\n</tr>\n<tr>\n <td>0.5</td>\n <td>0.25</td>\n"
                              " <td>0.125</td>\n <td>0.125</td>\n</tr>\n</table>\n";

// The two fragment sections; `url` is the folder's URL as the page must give
// it, so the pictures follow.
std::string fragmentSections(const std::string& url)
{
    // A fragment picture is named by the molecule's base name followed by the fragment's number
    // from 1. C2H6O11.png is therefore C2H6O1 plus 1 and not a formula with eleven oxygens.
    return "<h2>C2H5O1</h2>\n<table class=\"gridtable\">\n<tr>\n <th> Formula </th>\n <th> Score </th>\n"
           " <th> Backbone Formula </th>\n<th>M0</th>\n<th>M1</th>\n<th>M2</th>\n <th> Average error</th>\n"
           " <th> Max error </th>\n</tr>\n<tr>\n <td>C2H5O1</td>\n <td>0.998765</td>\n <td>C1C2O1</td>\n"
           " <td>100</td>\n <td>2.5</td>\n <td>-5</td>\n <td>2.5</td>\n <td>5</td>\n</tr>\n</table>\n"
           "<p><img src=\"" + url + "/C2H6O11.png\" width=\"300\" height=\"300\" ></p>\n"
           "<h2>C1H3</h2>\n<table class=\"gridtable\">\n<tr>\n <th> Formula </th>\n <th> Score </th>\n"
           " <th> Backbone Formula </th>\n<th>M0</th>\n <th> Average error</th>\n <th> Max error </th>\n</tr>\n"
           "<tr>\n <td>C1H3</td>\n <td>1.5e-07</td>\n <td>A&amp;B&lt;&quot;&#233;&quot;&gt;</td>\n <td>100</td>\n"
           " <td>100</td>\n <td>1.23457e+06</td>\n</tr>\n</table>\n"
           "<p><img src=\"" + url + "/C2H6O12.png\" width=\"300\" height=\"300\" ></p>\n";
}

// Runs three reports through one awkwardly named folder and compares the whole page, the pictures
// it links to and the folder's listing.
TEST(ReportPage, ByteForByteForPlainLabelAndEmptyReports)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Blank, '&', '#', '%', '"' and u-umlaut in the folder name.
    const QString folder = base.path() + QString::fromUtf8("/a b&#%\"\xc3\xbc");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string url =
        "file://" + QUrl::fromLocalFile(base.path()).toString(QUrl::FullyEncoded).mid(7).toStdString() +
        "/a%20b&amp;%23%25%22%C3%BC";
    // Two blanks stand before the '>' here, but one in the fragment pictures. The comparison is by
    // bytes, so the difference matters.
    const std::string molecule = "<p><img src=\"" + url + "/C2H6O1.png\" width=\"300\" height=\"300\"  ></p>\n";

    // The label flag selects generateLabelReport with four values, and the empty flag replaces the
    // two fragments by an empty list.
    const struct {
        const char* name;
        bool label;
        bool empty;
        std::string expected;
    } cases[] = {
        {"plain", false, false,
         kHead + std::string("<title>Blubb</title>\n") + kStyleAndBody + molecule + kSummaryHead + kSummaryRows +
             "</table>\n" + fragmentSections(url) + "</body>\n</html>\n"},
        {"label", true, false,
         kHead + std::string("<title>Fragment report</title>\n") + kStyleAndBody + molecule + kSummaryHead +
             kSummaryRows + "</table>\n" + kMidTable + fragmentSections(url) + "</body>\n</html>\n"},
        {"empty", false, true,
         kHead + std::string("<title>Blubb</title>\n") + kStyleAndBody + molecule + kSummaryHead +
             "</table>\n</body>\n</html>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the folder. Without this clearing, the fragment pictures of the label
        // case would still be there when the empty case compares the listing.
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + "/" + name);
        outputReport report(ethanol(), c.empty ? boost::make_shared<ResultList>() : twoFragments());
        const bool written = c.label ? report.generateLabelReport(folder, {0.5, 0.25, 0.125, 0.125})
                                     : report.generateReport(folder);
        EXPECT_TRUE(written) << report.failures().join("; ").toStdString();
        EXPECT_EQ(report.getBaseName(), "C2H6O1");
        const std::string page = readFile(folder + "/C2H6O1.html");
        EXPECT_EQ(page, c.expected);

        // Follows the page's own picture links back to files. This shows that the encoded URLs
        // really lead to the pictures, which the text comparison alone cannot show.
        const QStringList pictures = pictureFiles(page);
        // One picture of the molecule, plus one for each of the two fragments.
        EXPECT_EQ(pictures.size(), c.empty ? 1 : 3);
        for (const QString& file : pictures)
            EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        QStringList expectedFiles = {"C2H6O1.html", "C2H6O1.png", "report.pdf"};
        if (!c.empty)
            expectedFiles << "C2H6O11.png" << "C2H6O12.png";
        // The listing below comes sorted by name, so the expected names must be sorted before the
        // two can be compared.
        expectedFiles.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expectedFiles);
        // With a start position of 0, rfind can match at the very beginning only, so this tests
        // for the PDF signature at the start of the file.
        EXPECT_TRUE(readFile(folder + "/report.pdf").rfind("%PDF-", 0) == 0);
    }
}

// Alanine 2TMS with backbone MOL atoms 1, 2, 3 and 8, calculated at m/z
// 116 with cut size 3 on OUF00104.
boost::shared_ptr<ResultList> alanineResults(const boost::shared_ptr<moleculeStructure>& mol)
{
    // Indices count from 0, so atoms 1, 2, 3 and 8 become 0, 1, 2 and 7. This changes the caller's
    // molecule, and it must happen before the calculation that uses the backbone.
    mol->setBackbone({0, 1, 2, 7});
    std::vector<std::pair<float, int> > peaks;
    // EXPECT rather than ASSERT, because the fatal macros return without a value and so cannot
    // stand in a function that returns a list.
    EXPECT_TRUE(fixtures::readMassbankPeaks(std::string(TEST_DATA_DIR) + "/massbank/MSBNK-Osaka_Univ-OUF00104.txt",
                                            fixtures::MassBankMz::Exact, peaks));
    structureCalculator calc(mol, fixtures::spectrumOf(peaks), 116, 3);
    calc.runCalculation();
    EXPECT_FALSE(calc.hasFailed());
    return calc.getResults();
}

// Gives an empty string when the program is not found on the search path, which the caller uses to
// skip the PDF checks.
QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

TEST(ReportFiles, AlanineReportGoesWhollyIntoTheChosenFolder)
{
    auto mol = viewstest::molFromData("alanine_2TMS.mol");
    auto results = alanineResults(mol);
    // With at least two results, the numbering of the fragment pictures is tested beyond the
    // first.
    ASSERT_GT(results->size(), 1u);
    QTemporaryDir folder, workingDir;
    const QString previous = QDir::currentPath();
    // An empty directory becomes the working directory, so that a file written under a relative
    // name would land there and be noticed below.
    ASSERT_TRUE(QDir::setCurrent(workingDir.path()));

    outputReport report(mol, results);
    const bool written = report.generateReport(folder.path());
    // Restored before the result is asserted. A failed ASSERT leaves the test at once, and the
    // process would stay in a directory that is about to be deleted.
    QDir::setCurrent(previous);
    ASSERT_TRUE(written) << report.failures().join("; ").toStdString();

    EXPECT_TRUE(QDir(workingDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QStringList expected = {"C9H23N1O2Si2.png", "C9H23N1O2Si2.html", "report.pdf"};
    // Fragment pictures are numbered from 1 up to and including the number of results.
    for (std::size_t n = 1; n <= results->size(); ++n)
        expected << QString("C9H23N1O2Si2%1.png").arg(n);
    expected.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);

    const std::string page = readFile(folder.filePath("C9H23N1O2Si2.html"));
    EXPECT_NE(page.find("<tr>\n <td>C5H14N1Si1</td>\n <td>"), std::string::npos);
    // Ties the formula to its backbone within one row while leaving the score open, so a small
    // change in scoring does not break the test.
    const QRegularExpression row(QStringLiteral("<tr>\n <td>C5H14N1Si1</td>\n <td>[^<]*</td>\n <td>N1C2C3</td>\n"));
    EXPECT_TRUE(row.match(QString::fromLatin1(page.c_str())).hasMatch());

    const QString pdf = folder.filePath("report.pdf");
    // Skipping ends the test here. The checks above have already run, and a failure among them
    // still counts.
    if (tool("pdftotext").isEmpty() || tool("pdfimages").isEmpty())
        GTEST_SKIP() << "poppler-utils missing: the PDF's text and pictures are not checked";
    QProcess text;
    // The "-" sends the extracted text to standard output instead of a file beside the PDF.
    text.start(tool("pdftotext"), {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString pdfText = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pdfText.contains("C5H14N1Si1"));
    EXPECT_TRUE(pdfText.contains("N1C2C3"));
    EXPECT_TRUE(pdfText.contains("Summary of results"));
    QProcess images;
    images.start(tool("pdfimages"), {"-list", pdf});
    ASSERT_TRUE(images.waitForFinished(60000));
    // Two header lines, then one line per picture.
    const QStringList lines = QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The molecule's picture accounts for the extra one: with five results, six pictures and thus
    // eight lines are expected.
    EXPECT_EQ(lines.size() - 2, static_cast<int>(results->size()) + 1);
}

TEST(ReportFiles, FilesThatCannotBeWrittenAreNamedAndTheOldPdfStays)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath("report.pdf");
    {
        // The inner block closes and flushes the file before the report runs, so the old content
        // is really on disk.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    // A folder where the page and the first fragment picture should go.
    ASSERT_TRUE(QDir(folder.path()).mkdir("C2H6O1.html"));
    // A directory of the same name makes opening the file for writing fail, without depending on
    // permissions or the user running the test.
    ASSERT_TRUE(QDir(folder.path()).mkdir("C2H6O11.png"));
    outputReport report(ethanol(), twoFragments());
    EXPECT_FALSE(report.generateReport(folder.path()));
    const QString failures = report.failures().join('\n');
    // A failure entry starts with the file name and a colon, and the reason follows.
    EXPECT_TRUE(failures.contains("C2H6O11.png: ")) << failures.toStdString();
    EXPECT_TRUE(failures.contains("C2H6O1.html: ")) << failures.toStdString();
    // One failed picture must not stop the following ones: the second fragment's picture is
    // written and is not among the failures.
    EXPECT_FALSE(failures.contains("C2H6O12.png"));
    EXPECT_TRUE(QFileInfo(folder.filePath("C2H6O12.png")).isFile());
    // Once a picture or the page has failed, the earlier PDF must keep its content.
    EXPECT_EQ(readFile(pdf), "old report");

    // A folder that does not exist: every file is named, nothing appears.
    outputReport nowhere(ethanol(), twoFragments());
    EXPECT_FALSE(nowhere.generateReport(folder.filePath("missing")));
    // Three pictures and the page make four entries. With an entry for report.pdf there would be
    // five.
    EXPECT_EQ(nowhere.failures().size(), 4) << nowhere.failures().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("missing")));
}

TEST(ReportFiles, APdfThatCannotReplaceTheOldOneIsNamedAndLeavesNoTemporaryFile)
{
    QTemporaryDir folder;
    // The pictures and the page can be written here and just the last step is blocked, so exactly
    // one failure is expected.
    ASSERT_TRUE(QDir(folder.path()).mkdir("report.pdf"));
    outputReport report(ethanol(), twoFragments());
    EXPECT_FALSE(report.generateReport(folder.path()));
    // Fatal, because the next check reads the first entry of the list.
    ASSERT_EQ(report.failures().size(), 1);
    EXPECT_TRUE(report.failures()[0].startsWith("report.pdf: "));
    // The filter counts files and leaves out directories, so the blocking report.pdf itself is not
    // counted.
    EXPECT_EQ(QDir(folder.path()).entryList(QStringList() << "*.pdf", QDir::Files).size(), 0);
}

TEST(ReportFiles, AMoleculeWithoutAtomsWritesNothing)
{
    QTemporaryDir folder;
    // The fragments are valid on purpose: the refusal must come from the empty molecule and not
    // from an empty result list.
    outputReport report(boost::make_shared<moleculeStructure>(), twoFragments());
    EXPECT_FALSE(report.generateReport(folder.path()));
    EXPECT_FALSE(report.failures().isEmpty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Picture positions by the report's own formula, computed here.
QPointF picturePosition(const moleculeStructure& mol, viewstest::Graph::Node n)
{
    // 300 by 300 is the picture size. These arguments must stay in step with the report's drawing,
    // or the later checks look at the wrong pixels.
    return viewstest::screenPosition(mol, n, 300, 300, 20);
}

// The corner is truncated to whole pixels after the shift. An atom at (150.7, 80.2) gets the
// corner (140, 70), and the box covers x 140 to 159 and y 70 to 89.
QRect fragmentBox(const QPointF& p) { return QRect(int(p.x() - 10), int(p.y() - 10), 20, 20); }

// Ink on the four edges of a 20 x 20 box, corners left out.
double edgeInk(const QImage& image, const QRect& box, Ink ink)
{
    // Gives a share that the tests read with two thresholds: below 0.3 counts as no box, above 0.6
    // as a drawn box.
    return viewstest::outlineShare(image, box, ink, 19, 3);
}

TEST(ReportPictures, MoleculeShowsHeavyAtomsInTheirColoursAndNoHydrogen)
{
    auto mol = viewstest::molFromData("alanine_2TMS.mol");
    const reportPicture pictures(mol);
    const QImage image = pictures.moleculeImage();
    EXPECT_EQ(image.size(), QSize(300, 300));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    // Gathered in the pass over the atoms and needed by the pixel scan afterwards, which must know
    // every silicon position first.
    QVector<QRect> siliconBoxes;
    for (viewstest::Graph::NodeIt n(*mol->getGraph()); n != lemon::INVALID; ++n) {
        const std::string symbol = (*mol->getAtomSymbols())[n];
        const QPointF p = picturePosition(*mol, n);
        if (symbol == "Si")
            siliconBoxes << viewstest::boxAt(p);
        const Ink ink = elementInk(symbol);
        if (symbol != "H") {
            EXPECT_GT(viewstest::countInk(image, viewstest::textArea(p), ink), 3) << symbol;
        }
    }
    // A hydrogen would show as a magenta "H": magenta belongs to silicon.
    int strayMagenta = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            // The boxes are widened by two pixels on each side so that the rim of a silicon label
            // is not taken for a stray letter.
            if (viewstest::inkOf(image.pixel(x, y)) == Ink::Magenta &&
                std::none_of(siliconBoxes.begin(), siliconBoxes.end(),
                             [x, y](const QRect& b) { return b.adjusted(-2, -2, 2, 2).contains(x, y); }))
                ++strayMagenta;
        }
    }
    EXPECT_EQ(strayMagenta, 0);
}

// Share of white samples along a bond between the two 20 x 20 boxes: about
// half for a dotted line, none for a solid one.
double gapShare(const QImage& image, const QPointF& a, const QPointF& b)
{
    // Widening the boxes keeps their outlines out of the samples. For atoms 40 pixels apart on a
    // horizontal line, about 16 pixels remain between the boxes.
    const QRect boxA = fragmentBox(a).adjusted(-2, -2, 2, 2);
    const QRect boxB = fragmentBox(b).adjusted(-2, -2, 2, 2);
    int gaps = 0, samples = 0;
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // Quarter-pixel steps hit a pixel several times, so no pixel on the line is jumped over and
    // the share follows the length of the gaps.
    for (double s = 0; s <= length; s += 0.25) {
        const QPoint p = (a + (b - a) * (s / length)).toPoint();
        if (boxA.contains(p) || boxB.contains(p))
            continue;
        ++samples;
        gaps += viewstest::inkOf(image.pixel(p)) == Ink::White;
    }
    // When the boxes cover the whole bond nothing is sampled and the result is 0. That reads as a
    // solid line, so a cut bond this short would fail the dotted check.
    return samples ? double(gaps) / samples : 0.0;
}

TEST(ReportPictures, FragmentBoxesTheAtomsOutsideAndDotsTheCutBonds)
{
    auto mol = viewstest::molFromData("alanine_2TMS.mol");
    auto results = alanineResults(mol);
    // Searched by formula and backbone together, since the position in the list depends on the
    // scoring and a formula alone need not be unique.
    const auto top = std::find_if(results->begin(), results->end(), [](const resultFragment& r) {
        return *r.formula == "C5H14N1Si1" && r.backboneAtoms == "N1C2C3";
    });
    // Fatal, because the iterator is dereferenced from here on.
    ASSERT_NE(top, results->end());
    const QImage image = reportPicture(mol).fragmentImage(*top);

    // The component map gives the atom's component number, and the atom belongs to the fragment if
    // that number is among the fragment's ids. The map is keyed by the nodes of the molecule that
    // was calculated, so the same molecule must be used for the lookup.
    const auto inside = [&](viewstest::Graph::Node n) {
        return std::find(top->componentIds->begin(), top->componentIds->end(), (*top->componentMap)[n]) !=
               top->componentIds->end();
    };
    int boxedOutside = 0, outside = 0, bareInside = 0, insideCount = 0;
    for (viewstest::Graph::NodeIt n(*mol->getGraph()); n != lemon::INVALID; ++n) {
        if (viewstest::isHydrogen(*mol, n))
            continue;
        const std::string symbol = (*mol->getAtomSymbols())[n];
        const Ink ink = elementInk(symbol);
        const double edge = edgeInk(image, fragmentBox(picturePosition(*mol, n)), ink);
        // A comparison adds 0 or 1 to the counters. A share between 0.3 and 0.6 counts neither as
        // bare nor as boxed and so uses up the single exception allowed below.
        if (inside(n)) {
            ++insideCount;
            bareInside += edge < 0.3;
        } else {
            ++outside;
            boxedOutside += edge > 0.6;
        }
    }
    // Boxes may overlap a neighbour's, so most, not all, edges are clean.
    EXPECT_GT(insideCount, 3);
    EXPECT_GE(bareInside, insideCount - 1);
    EXPECT_GE(boxedOutside, outside - 1);

    // A bond with one end inside is dotted: many short runs of ink; one
    // with both ends inside is solid.
    int dottedBonds = 0, solidBonds = 0;
    for (viewstest::Graph::EdgeIt e(*mol->getGraph()); e != lemon::INVALID; ++e) {
        const auto u = mol->getGraph()->u(e), v = mol->getGraph()->v(e);
        if (viewstest::isHydrogen(*mol, u) || viewstest::isHydrogen(*mol, v))
            continue;
        const double gaps = gapShare(image, picturePosition(*mol, u), picturePosition(*mol, v));
        // Bonds with both ends outside fall through both branches and are not checked.
        if (inside(u) != inside(v)) {
            // A short visible stretch holds only two or three dots; solid
            // bonds show no gap at all.
            EXPECT_GT(gaps, 0.1);
            ++dottedBonds;
        } else if (inside(u) && inside(v)) {
            EXPECT_LT(gaps, 0.05);
            ++solidBonds;
        }
    }
    // Guards against a loop that met no bond of a kind and so passed without testing anything.
    EXPECT_GT(dottedBonds, 0);
    EXPECT_GT(solidBonds, 0);
}

TEST(ReportPictures, ScaleZeroDrawsEveryAtomInTheCentre)
{
    // Both atoms lie on one point, so the drawing has no extent from which a scale could be
    // derived.
    auto mol = viewstest::fromLists({{"C", {0, 0}}, {"O", {0, 0}}}, {{{1, 2}, 2}});
    outputReport report(mol, twoFragments());
    // The scale reported for a molecule without extent is 1, which keeps the positions finite.
    EXPECT_EQ(report.getScale(), 1.0);
    const QImage image = reportPicture(mol).moleculeImage();
    // The box spans pixels 135 to 164 and so surrounds the picture's centre at 150.
    EXPECT_GT(viewstest::countInk(image, QRect(135, 135, 30, 30), Ink::Red), 3);
    // The left 120 columns must be entirely white, 36000 pixels, so nothing was drawn away from
    // the centre on that side.
    EXPECT_EQ(viewstest::countInk(image, QRect(0, 0, 120, 300), Ink::White), 120 * 300);
}

TEST(ReportPictures, AResultOfAnotherMoleculeHighlightsNothing)
{
    auto alanine = viewstest::molFromData("alanine_2TMS.mol");
    auto results = alanineResults(alanine);
    ASSERT_FALSE(results->empty());
    auto small = ethanol();
    // The result's component map belongs to alanine's graph, so ethanol's nodes have no meaning in
    // it. The picture must treat them as outside the fragment instead of looking them up.
    const QImage image = reportPicture(small).fragmentImage(results->front());
    for (viewstest::Graph::NodeIt n(*small->getGraph()); n != lemon::INVALID; ++n) {
        if (viewstest::isHydrogen(*small, n))
            continue;
        // An atom outside the fragment has a box, so a box around each heavy atom shows that none
        // was highlighted.
        EXPECT_GT(edgeInk(image, fragmentBox(picturePosition(*small, n)), elementInk((*small->getAtomSymbols())[n])),
                  0.6);
    }
}

} // namespace
