/*
 * Checks the contents of the two embedded isotope tables and how NaturalMIDCalculator turns table
 * text, files and resources into per-element lists of mass and abundance. The first group of tests
 * splits the raw tables with small helpers that do not use the calculator, so a parsing error in
 * the calculator cannot hide an error in the data. The later tests feed it short texts, a test
 * file and missing sources. Output captures and the global locale are process-wide state, so a
 * test that changes them ends the change before it finishes.
 */
#include "fragments/NaturalMIDCalculator.h"

#include "fragments/Resources.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using tools::MIDCalculatorException;
using tools::NaturalMIDCalculator;

namespace {

// Returns a value, so it cannot use the ASSERT macros, which need a void function. After a failed
// read the test goes on with whatever text holds, and the caller's own checks must cope with that.
std::string embeddedText(const char* path)
{
    std::string text;
    EXPECT_TRUE(readEmbeddedTable(path, text)) << path;
    return text;
}

// Splits strictly at tabs and keeps empty fields, so a doubled or trailing tab changes the field
// count instead of passing unnoticed. A final line end adds no row. An empty line gives one empty
// field, so row[0] exists for whatever line was read.
std::vector<std::vector<std::string> > splitRows(const std::string& text)
{
    std::vector<std::vector<std::string> > rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::string::size_type start = 0;
        for (;;) {
            const std::string::size_type tab = line.find('\t', start);
            // On the last field tab is npos, and the huge count that results is cut off at the end
            // of the line by substr.
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

double number(const std::string& field)
{
    std::istringstream in(field);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // The whole field must be consumed: 1.5x yields 1.5 but leaves the x for peek. The stream
    // state is tested first because peek on a stream already at its end may set the fail bit.
    EXPECT_TRUE(in && in.peek() == std::char_traits<char>::eof()) << field;
    return value;
}

// Elements of atomic number 1 to 83, in order.
const std::vector<std::string> kElements1To83 = {
    "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl",
    "Ar", "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
    "Se", "Br", "Kr", "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In",
    "Sn", "Sb", "Te", "I", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb",
    "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl",
    "Pb", "Bi"};

TEST(EmbeddedTables, LoadWithTheirExactSizeAndLayout)
{
    const std::string isotopes = embeddedText(":/isotopes.csv");
    const std::string elements = embeddedText(":/isotopes_mirel.csv");
    // Exact byte counts catch changes that parsing would hide. Line ends converted to CR LF, for
    // instance, would add one byte per row, 215 in this table.
    EXPECT_EQ(isotopes.size(), 4037u);
    EXPECT_EQ(elements.size(), 462u);
    for (const std::string* text : {&isotopes, &elements}) {
        // Stops the test on an empty text, since back() needs at least one character.
        ASSERT_FALSE(text->empty());
        EXPECT_EQ(text->back(), '\n');
        EXPECT_EQ(text->find('\r'), std::string::npos);
        EXPECT_EQ(text->find("\n\n"), std::string::npos);
        EXPECT_EQ(text->find(' '), std::string::npos);
    }
    const auto isotopeRows = splitRows(isotopes);
    const auto elementRows = splitRows(elements);
    EXPECT_EQ(isotopeRows.size(), 215u);
    EXPECT_EQ(elementRows.size(), 19u);
    for (const auto& row : isotopeRows)
        EXPECT_EQ(row.size(), 4u) << row[0];
    for (const auto& row : elementRows)
        EXPECT_EQ(row.size(), 6u) << row[0];
}

TEST(EmbeddedTables, IsotopeRowsGroupedByAtomicNumberAndMassNumber)
{
    std::vector<std::string> expectedOrder;
    for (const std::string& e : kElements1To83)
        if (e != "Rb" && e != "Tc" && e != "I" && e != "Pm" && e != "Hf" && e != "Re")
            expectedOrder.push_back(e);
    expectedOrder.push_back("U");

    // Gets one entry per run of equal symbols. An element whose rows were split into two runs
    // would be listed twice and fail the comparison with expectedOrder.
    std::vector<std::string> order;
    unsigned long lastMassNumber = 0;
    for (const auto& row : splitRows(embeddedText(":/isotopes.csv"))) {
        const unsigned long massNumber = std::stoul(row[1]);
        if (order.empty() || order.back() != row[0]) {
            order.push_back(row[0]);
        } else {
            // Mass numbers are compared within one element only, as a new element may start below
            // the last number of the one before. The strict comparison also rejects a repeated
            // isotope.
            EXPECT_GT(massNumber, lastMassNumber) << row[0];
        }
        lastMassNumber = massNumber;
    }
    EXPECT_EQ(order, expectedOrder);
}

TEST(EmbeddedTables, CalculatorReadsTheIsotopeTable)
{
    // Loading reports an unreadable resource on stdout, so silence is part of the expected result.
    testing::internal::CaptureStdout();
    const NaturalMIDCalculator calc = NaturalMIDCalculator::fromEmbeddedTable();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    std::set<std::string> expected(kElements1To83.begin(), kElements1To83.end());
    for (const char* missing : {"Rb", "Tc", "I", "Pm", "Hf", "Re"})
        expected.erase(missing);
    expected.insert("U");
    const std::list<std::string> elements = calc.getElements();
    // The set comparison ignores order and duplicates; the two checks after it cover those. The
    // count is 83 elements less the 6 missing ones, plus U: 78.
    EXPECT_EQ(std::set<std::string>(elements.begin(), elements.end()), expected);
    EXPECT_TRUE(std::is_sorted(elements.begin(), elements.end()));
    EXPECT_EQ(elements.size(), 78u);

    std::size_t isotopes = 0;
    for (const auto& element : calc.getTable()) {
        EXPECT_FALSE(element.first.empty());
        isotopes += element.second.size();
        EXPECT_TRUE(std::is_sorted(element.second.begin(), element.second.end())) << element.first;
    }
    EXPECT_EQ(isotopes, 215u);

    // Values that differ from current reference data on purpose.
    const auto& table = calc.getTable();
    // The lists are sorted by mass, so front() is the lightest isotope and back() the heaviest.
    // Abundances are stored as fractions: 98.9184 percent for C becomes 0.989184.
    EXPECT_DOUBLE_EQ(table.at("Sn").front().first, 111.05);
    EXPECT_DOUBLE_EQ(table.at("Sn").front().second, 0.009);
    EXPECT_DOUBLE_EQ(table.at("C").front().second, 0.989184);
    EXPECT_DOUBLE_EQ(table.at("Cl").front().first, 34.968853);
    EXPECT_DOUBLE_EQ(table.at("He").front().second, 1.3e-6);
    EXPECT_DOUBLE_EQ(table.at("U").back().first, 238.02891);
    double cadmium = 0.0;
    for (const auto& iso : table.at("Cd"))
        cadmium += iso.second;
    // The Cd fractions add up to 0.0967 and not to 1, which shows that the calculator keeps the
    // abundances of the rows and does not scale an element to a total of 1. The tolerance allows
    // for rounding in the sum.
    EXPECT_NEAR(cadmium, 0.0967, 1e-15);
}

TEST(EmbeddedTables, ElementTableAgreesWithTheIsotopeTable)
{
    const std::map<std::string, std::pair<unsigned, double> > properties = {
        {"H", {1, 2.2}}, {"C", {4, 2.5}}, {"N", {3, 3.07}}, {"O", {2, 3.5}},
        {"Si", {4, 1.74}}, {"Cl", {1, 3.16}}, {"S", {2, 2.0}}, {"P", {5, 2.19}}};
    // (symbol, mass number) -> (exact mass, percent) in the isotope table.
    std::map<std::pair<std::string, std::string>, std::pair<double, double> > isotopeRows;
    std::map<std::string, int> lightestNominal;
    for (const auto& row : splitRows(embeddedText(":/isotopes.csv"))) {
        isotopeRows[{row[0], row[1]}] = {number(row[2]), number(row[3])};
        // Takes the first row of a symbol as its lightest isotope, which relies on the ascending
        // mass numbers checked in the grouping test.
        if (!lightestNominal.count(row[0]))
            lightestNominal[row[0]] = static_cast<int>(std::lround(number(row[2])));
    }

    std::set<std::string> seen;
    std::map<std::string, int> lightestInElementTable;
    for (const auto& row : splitRows(embeddedText(":/isotopes_mirel.csv"))) {
        ASSERT_EQ(row.size(), 6u);
        seen.insert(row[0]);
        // A symbol outside the eight listed makes at() throw and fails the test. Together with the
        // final count of eight in seen, this fixes the exact set of elements.
        const auto& expected = properties.at(row[0]);
        EXPECT_EQ(std::stoul(row[4]), expected.first) << row[0];
        EXPECT_DOUBLE_EQ(number(row[5]), expected.second) << row[0];
        if (!lightestInElementTable.count(row[0]))
            lightestInElementTable[row[0]] = static_cast<int>(std::lround(number(row[2])));

        // Three rows do not match the isotope row of their own key and are compared with fixed
        // values instead. The two that check an abundance take it from Cl 37 and P 31. Their
        // masses still round as needed: 35.453 gives 35, like 34.968853.
        const std::string key = row[0] + " " + row[1];
        if (key == "Cl 35") {
            EXPECT_DOUBLE_EQ(number(row[2]), 35.453);
        } else if (key == "Cl 36") {
            EXPECT_DOUBLE_EQ(number(row[2]), 36.0);
            EXPECT_DOUBLE_EQ(number(row[3]), isotopeRows.at({"Cl", "37"}).second);
        } else if (key == "P 15") {
            EXPECT_DOUBLE_EQ(number(row[2]), 31.0);
            EXPECT_DOUBLE_EQ(number(row[3]), isotopeRows.at({"P", "31"}).second);
        } else {
            const auto it = isotopeRows.find({row[0], row[1]});
            // Must stop the test here, because the lines below dereference the iterator.
            ASSERT_NE(it, isotopeRows.end()) << key;
            EXPECT_DOUBLE_EQ(number(row[2]), it->second.first) << key;
            EXPECT_DOUBLE_EQ(number(row[3]), it->second.second) << key;
        }
    }
    EXPECT_EQ(seen.size(), 8u);
    // The deviating rows still give the isotope table's nominal masses.
    for (const auto& e : lightestInElementTable)
        EXPECT_EQ(e.second, lightestNominal.at(e.first)) << e.first;
}

// Two elements with two isotopes each, abundances in percent. Wrap it in std::string before
// passing it on: the constructor taking a const char* expects a file path, not table text.
const char* const kBase = "C\t12\t12\t98.9184\nC\t13\t13.0034\t1.0816\nCl\t35\t34.968853\t75.77\nCl\t37\t36.966\t24.23\n";

TEST(TableReading, LayoutVariantsGiveTheSameRows)
{
    const NaturalMIDCalculator reference{std::string(kBase)};
    ASSERT_EQ(reference.getTable().size(), 2u);
    ASSERT_EQ(reference.getTable().at("Cl").size(), 2u);
    EXPECT_DOUBLE_EQ(reference.getTable().at("Cl").back().second, 0.2423);

    // In order: no final line end, CR LF, blanks instead of tabs (one of them doubled), shuffled
    // rows, and an exponent of three digits. The tables must be equal to the last bit.
    const std::vector<std::string> variants = {
        "C\t12\t12\t98.9184\nC\t13\t13.0034\t1.0816\nCl\t35\t34.968853\t75.77\nCl\t37\t36.966\t24.23",
        "C\t12\t12\t98.9184\r\nC\t13\t13.0034\t1.0816\r\nCl\t35\t34.968853\t75.77\r\nCl\t37\t36.966\t24.23\r\n",
        "C 12 12 98.9184\nC 13 13.0034 1.0816\nCl  35 34.968853 75.77\nCl 37 36.966 24.23\n",
        // Out of mass order, and elements interleaved.
        "Cl\t37\t36.966\t24.23\nC\t13\t13.0034\t1.0816\nCl\t35\t34.968853\t75.77\nC\t12\t12\t98.9184\n",
        "C\t12\t12\t9.89184E+001\nC\t13\t13.0034\t1.0816\nCl\t35\t34.968853\t75.77\nCl\t37\t36.966\t24.23\n",
    };
    for (const std::string& text : variants)
        EXPECT_EQ(NaturalMIDCalculator(text).getTable(), reference.getTable()) << text;
}

TEST(TableReading, UnreadableRowEndsTheTable)
{
    // Each text holds one good C row, then a row that must end the reading
    // (nothing of it, nor of the O row after it, may enter the table).
    const std::vector<std::string> badRows = {
        "H\t1\t1.007825\tabc\n",
        "H\t1\t1.007825\t99.9844x\n", // trailing garbage in the last field
        "H\t1.5\t1.007825\t99.9844\n", // mass number with a fraction
        "H\t-1\t1.007825\t99.9844\n",  // negative mass number
        "H\t1\t1,007825\t99.9844\n",   // decimal comma
        "H\t1\tnan\t99.9844\n",
        "H\t1\t1.007825\n",              // short row
    };
    for (const std::string& bad : badRows) {
        // The O row is valid by itself, so its absence shows that reading stops at the bad row
        // rather than skipping it. After the short row, a reader running on over the line end
        // would take O as the missing field.
        const NaturalMIDCalculator calc{"C\t12\t12\t98.9184\n" + bad + "O\t16\t15.9949\t99.758\n"};
        EXPECT_EQ(calc.getElements(), std::list<std::string>{"C"}) << bad;
        ASSERT_EQ(calc.getTable().at("C").size(), 1u) << bad;
        EXPECT_DOUBLE_EQ(calc.getTable().at("C").front().second, 0.989184) << bad;
    }
    EXPECT_TRUE(NaturalMIDCalculator{std::string()}.isEmpty());
    EXPECT_TRUE(NaturalMIDCalculator{std::string("\n")}.isEmpty());
}

TEST(TableReading, EqualMassesSortByAbundance)
{
    // The second column runs against the third on purpose: the row numbered 3 has mass 4 and must
    // come first, so sorting goes by mass and not by mass number.
    const NaturalMIDCalculator calc{std::string("X 2 5 30\nX 1 5 10\nX 3 4 60\n")};
    const NaturalMIDCalculator::IsotopeList expected = {{4, 0.6}, {5, 0.1}, {5, 0.3}};
    EXPECT_EQ(calc.getTable().at("X"), expected);
}

TEST(TableReading, DecimalPointIsIndependentOfTheGlobalLocale)
{
    // A stream takes the global locale when it is constructed, so both the text and the file must
    // be read before the old locale is put back.
    const std::locale previous = std::locale::global(commalocale::commaLocale());
    const NaturalMIDCalculator fromText{std::string(kBase)};
    NaturalMIDCalculator fromFile{std::string()};
    fromFile.load(TEST_DATA_DIR "/isotopes/fractions.tsv", false);
    // Restored before the checks, so that the reference table below is parsed under the usual
    // locale and later tests are not affected.
    std::locale::global(previous);

    EXPECT_EQ(fromText.getTable(), NaturalMIDCalculator(std::string(kBase)).getTable());
    EXPECT_DOUBLE_EQ(fromFile.getTable().at("Cl").front().first, 34.968853);
}

TEST(TableLoading, FileWithFractionsOrPercent)
{
    const char* path = TEST_DATA_DIR "/isotopes/fractions.tsv";
    NaturalMIDCalculator calc{std::string()};
    calc.load(path, false);
    // CR LF, blanks, out-of-order rows and no final line end read like the
    // embedded table's rows.
    const NaturalMIDCalculator embedded = NaturalMIDCalculator::fromEmbeddedTable();
    // Fractions written out and percent / 100 may differ in the last bit.
    for (const char* symbol : {"C", "Cl"}) {
        const auto& read = calc.getTable().at(symbol);
        const auto& reference = embedded.getTable().at(symbol);
        // The loop below tests only the end of the first list, so equal sizes are needed to keep
        // the second iterator in range.
        ASSERT_EQ(read.size(), reference.size()) << symbol;
        for (auto a = read.begin(), b = reference.begin(); a != read.end(); ++a, ++b) {
            EXPECT_EQ(a->first, b->first) << symbol;
            EXPECT_DOUBLE_EQ(a->second, b->second) << symbol;
        }
    }

    const NaturalMIDCalculator percent(path);
    // The path constructor reads abundances as percent, so the file's fraction 0.7577 is divided
    // by 100 once more.
    EXPECT_DOUBLE_EQ(percent.getTable().at("Cl").front().second, 0.007577);
    // Loads into a calculator that already holds the table. Equality with a freshly built one
    // shows that load replaces the old rows and does not add to them.
    calc.load(path, true);
    EXPECT_EQ(calc.getTable(), percent.getTable());
}

TEST(TableLoading, MissingFileEmptiesTheTable)
{
    // Starts with a filled table, so that isEmpty() at the end proves the failed load cleared it.
    NaturalMIDCalculator calc{std::string(kBase)};
    const std::string path = TEST_DATA_DIR "/isotopes/no_such_table.tsv";
    std::string message;
    testing::internal::CaptureStderr();
    try {
        calc.load(path.c_str(), true);
    } catch (const MIDCalculatorException& e) {
        message = e.getMessage();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No such file: " + path + "\n");
    // Also fails when nothing was thrown, since message would then still be empty.
    EXPECT_EQ(message, "No such file: " + path);
    EXPECT_TRUE(calc.isEmpty());

    testing::internal::CaptureStderr();
    EXPECT_THROW(NaturalMIDCalculator{path.c_str()}, MIDCalculatorException);
    // Ends the capture and drops the text; Google Test allows one stderr capture at a time.
    testing::internal::GetCapturedStderr();
}

TEST(TableLoading, MissingResourceIsReportedAndLeavesNoTable)
{
    testing::internal::CaptureStdout();
    const NaturalMIDCalculator calc = NaturalMIDCalculator::fromEmbeddedTable(":/no_such_table.csv");
    // Unlike a missing file, a missing resource does not throw. The message names it without the
    // leading :/ and the extension, and the exception comes only when a calculation needs the
    // empty table.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File no_such_table not read\n");
    EXPECT_TRUE(calc.isEmpty());
    testing::internal::CaptureStderr();
    EXPECT_THROW(calc.calculateMID("C", 3), MIDCalculatorException);
    testing::internal::GetCapturedStderr();
}

} // namespace
