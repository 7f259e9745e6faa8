// The table models of the result, MID and library-hit tables: headers, cell
// types (numbers sort as numbers), alignment, the MID rows chosen for a
// target mass, and the rows of library hits.

#include "app/FragmentResultModel.h"
#include "app/midresultmodel.h"
#include "app/nistResultModel.h"

#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace {

// What a MID cell shows when it has no number to give.
const QVariant dash(QStringLiteral("-"));

// The two error values are fixed but differ, so swapped error columns would be noticed. The
// formula is written through a pointer that a new resultFragment already provides.
resultFragment fragment(const std::string& formula, double score, const std::string& cut,
                        const std::string& backbone = "C1")
{
    resultFragment r;
    *r.formula = formula;
    r.score = score;
    r.cutSize = cut;
    r.backboneAtoms = backbone;
    r.averageError = 1.5;
    r.maxError = 3.25;
    r.evenElectron = "Yes";
    return r;
}

// The loop follows columnCount(), so comparing the list also checks the number of columns.
QStringList horizontalHeaders(const QAbstractItemModel& model)
{
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    return headers;
}

// Reads the display values in the model's own row order; given a proxy, it returns them as sorted.
QVariantList column(const QAbstractItemModel& model, int c)
{
    QVariantList cells;
    for (int r = 0; r < model.rowCount(); ++r)
        cells << model.data(model.index(r, c));
    return cells;
}

TEST(FragmentResultModel, EmptyTableShowsTheSevenHeaders)
{
    FragmentResultModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(horizontalHeaders(model),
              QStringList({"Formula", "Score", "Backbone Atoms", " Average error", "Max error", "Cut size",
                           "Even Electron Ion"}));
    // Columns run from 0 to 6, so 7 is the first one past the end.
    EXPECT_FALSE(model.headerData(7, Qt::Horizontal).isValid());
}

TEST(FragmentResultModel, CellsNumbersAlignmentAndRowNumbers)
{
    FragmentResultModel model;
    auto list = boost::make_shared<std::vector<resultFragment> >();
    list->push_back(fragment("C5H14N1Si1", 0.9999, "1", "N1C2C3"));
    model.setResults(list);
    ASSERT_EQ(model.rowCount(), 1);
    // The variants carry their types, so the numeric columns must deliver doubles, while the cut
    // size is a string even though it looks like a number.
    const QVariantList row = {QString("C5H14N1Si1"), 0.9999, QString("N1C2C3"), 1.5, 3.25, QString("1"),
                              QString("Yes")};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(model.data(model.index(0, c)), row[c]) << c;
        // The alignment is compared as the plain integer of Qt's flags and is the same for text
        // and number columns.
        EXPECT_EQ(model.data(model.index(0, c), Qt::TextAlignmentRole).toInt(), 130) << c;
        EXPECT_FALSE(model.data(model.index(0, c), Qt::ToolTipRole).isValid()) << c;
    }
    EXPECT_EQ(model.data(model.index(0, 1)).userType(), QMetaType::Double);
    EXPECT_EQ(model.data(model.index(0, 5)).userType(), QMetaType::QString);
    EXPECT_EQ(model.headerData(0, Qt::Vertical), QVariant(0));
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
    // Equal addresses mean that the model hands out the element of the list it was given, not a
    // copy.
    EXPECT_EQ(&model.getFragment(0), &(*list)[0]);
    EXPECT_EQ(model.getResults(), list);
}

// The proxy compares by the type of the cells. The rows are added out of order in all three
// columns, so an unsorted table would not pass. As text, "10" comes before "2" because '1' is less
// than '2', and "C10" comes before "C2" for the same reason.
TEST(FragmentResultModel, ScoreSortsAsNumbersCutSizeAsText)
{
    FragmentResultModel model;
    auto list = boost::make_shared<std::vector<resultFragment> >();
    list->push_back(fragment("C2", 0.95, "2"));
    list->push_back(fragment("C10", 0.9, "10"));
    list->push_back(fragment("C3", 0.99, "3"));
    model.setResults(list);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);

    proxy.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(column(proxy, 1), (QVariantList{0.9, 0.95, 0.99}));
    proxy.sort(5, Qt::AscendingOrder);
    EXPECT_EQ(column(proxy, 5), (QVariantList{"10", "2", "3"}));
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(column(proxy, 0), (QVariantList{"C10", "C2", "C3"}));
}

// One call of setMIDs() and the table expected from it. Entry i of fragmentMasses belongs to entry
// i of each selection's mids. The fallback is such an index, not a mass, and is used when no mass
// equals the target.
struct MidCase {
    const char* name;
    std::vector<labelSelection> selections;
    std::vector<int> fragmentMasses;
    int target;
    int fallback;
    QStringList headers;
    std::vector<QVariantList> rows;
};

// GoogleTest finds this function through the type's namespace and prints the case name instead of
// the raw bytes.
void PrintTo(const MidCase& c, std::ostream* out)
{
    *out << c.name;
}

// The number of tracer atoms matters for the width of the table: a matching selection with n of
// them asks for the columns M0 to Mn. The atoms are simply numbered from 0.
labelSelection selection(std::vector<std::vector<double> > mids, int tracers, bool matches)
{
    labelSelection s;
    s.mids = std::move(mids);
    s.atoms.assign(static_cast<std::size_t>(tracers), 0);
    for (int i = 0; i < tracers; ++i)
        s.atoms[static_cast<std::size_t>(i)] = i;
    s.tracerMatchesMolecule = matches;
    return s;
}

class MidTable : public ::testing::TestWithParam<MidCase> {};

TEST_P(MidTable, RowsAndColumns)
{
    const MidCase& c = GetParam();
    midresultmodel model;
    // The target is looked up among the masses and the later of two equal ones wins: with 73 and
    // 73 the index is 1, giving 0.3 and 0.7. Each selection then adds one row with its MID at that
    // index.
    model.setMIDs(c.selections, c.fragmentMasses, c.target, c.fallback);
    EXPECT_EQ(horizontalHeaders(model), c.headers);
    EXPECT_EQ(model.columnCount(), c.headers.size());
    // The expected rows are indexed below, so a different row count has to stop the test first.
    ASSERT_EQ(model.rowCount(), static_cast<int>(c.rows.size()));
    for (int r = 0; r < model.rowCount(); ++r) {
        QVariantList cells;
        for (int col = 0; col < model.columnCount(); ++col)
            cells << model.data(model.index(r, col));
        EXPECT_EQ(cells, c.rows[static_cast<std::size_t>(r)]) << "row " << r;
        EXPECT_EQ(model.headerData(r, Qt::Vertical), QVariant(r));
        EXPECT_EQ(model.data(model.index(r, 0), Qt::TextAlignmentRole).toInt(), 130);
    }
}

// The smallest table: the MID part has at least M0, even without a matching selection.
const QStringList threeColumns = {"Fragment Mass", "#D", "M0"};

// Matching selections set the width and show a dash under "#D"; others show the length of their
// MID there and are cut to the width. One matching tracer gives M0 and M1, so a non-matching MID
// of 0.2, 0.3, 0.5 appears as 3, 0.2, 0.3. Short MIDs are filled up with dashes, and a missing one
// counts as a single -1. With target 148 and fallback 1, the second MID is used, but the row still
// shows 148.
INSTANTIATE_TEST_SUITE_P(
    Labels, MidTable,
    ::testing::Values(
        MidCase{"no_labelled_spectrum", {}, {73, 147}, 147, 0, threeColumns, {}},
        MidCase{"matching_three_tracers_fill_four_columns",
                {selection({{1.0}, {0.1, 0.2, 0.3, 0.4}}, 3, true)},
                {73, 147},
                147,
                0,
                {"Fragment Mass", "#D", "M0", "M1", "M2", "M3"},
                {{147, dash, 0.1, 0.2, 0.3, 0.4}}},
        MidCase{"non_matching_shows_mid_length",
                {selection({{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2}}, 2, false)},
                {245},
                245,
                0,
                threeColumns,
                {{245, 9, 0.1}}},
        MidCase{"no_label_information",
                {selection({{-1.0}}, 2, true)},
                {245},
                245,
                0,
                {"Fragment Mass", "#D", "M0", "M1", "M2"},
                {{245, dash, -1.0, dash, dash}}},
        MidCase{"only_matching_selections_widen",
                {selection({{0.5, 0.5}}, 1, true), selection({{0.2, 0.3, 0.5}}, 6, false)},
                {245},
                245,
                0,
                {"Fragment Mass", "#D", "M0", "M1"},
                {{245, dash, 0.5, 0.5}, {245, 3, 0.2, 0.3}}},
        MidCase{"target_twice_takes_the_later",
                {selection({{0.9, 0.1}, {0.3, 0.7}}, 1, true)},
                {73, 73},
                73,
                0,
                {"Fragment Mass", "#D", "M0", "M1"},
                {{73, dash, 0.3, 0.7}}},
        // A selection made for a spectrum with fewer clusters.
        MidCase{"missing_mid_counts_as_none",
                {selection({{0.9, 0.1}}, 1, true), selection({{0.8, 0.2}, {0.6, 0.4}}, 1, true)},
                {73, 147},
                147,
                0,
                {"Fragment Mass", "#D", "M0", "M1"},
                {{147, dash, -1.0, dash}, {147, dash, 0.6, 0.4}}},
        // m/z 147.6 rounds to 148, while the cluster's mass is 147.
        MidCase{"no_equal_mass_uses_the_chosen_cluster",
                {selection({{0.9, 0.1}, {0.6, 0.4}, {0.5, 0.5}}, 1, true)},
                {73, 147, 218},
                148,
                1,
                {"Fragment Mass", "#D", "M0", "M1"},
                {{148, dash, 0.6, 0.4}}}),
    [](const ::testing::TestParamInfo<MidCase>& info) { return std::string(info.param.name); });

// A new model, on which setMIDs() was never called, has the same headers as one given no
// selections.
TEST(MidTable, BeforeAnySelectionShowsThreeColumns)
{
    midresultmodel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(horizontalHeaders(model), threeColumns);
}

// The numbers differ from row to row: retention times 12.5 to 14.5, indices 1043 to 1045 and ids
// 10 to 30. An id can therefore not be mistaken for a row number.
nistResultList threeHits()
{
    nistResultList hits(new nistResultList::element_type());
    const char* names[] = {"Toluene", "Benzoic acid", "Caf\xe9ine"};
    for (int i = 0; i < 3; ++i) {
        auto hit = boost::make_shared<nistResult>();
        *hit->name = names[i];
        *hit->formula = "C7H8";
        *hit->synonyms = "Methylbenzene;Toluol";
        hit->rt = 12.5 + i;
        hit->ri = 1043 + i;
        hit->compId = 10 * (i + 1);
        hits->push_back(hit);
    }
    return hits;
}

TEST(NistResultModel, RowsOfHitsWithTheirColumns)
{
    nistResultModel model(threeHits());
    EXPECT_EQ(horizontalHeaders(model),
              QStringList({"Name", "Formula", "Retention Time", " Retention Index", "Synonyms"}));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant("Toluene"));
    // Library texts are Latin-1.
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QString::fromUtf8("Caf\xc3\xa9ine"));
    EXPECT_EQ(model.data(model.index(0, 1)), QVariant("C7H8"));
    // Row 1 gives 12.5 + 1 = 13.5 here, and 1043 + 1 = 1044 in the next column, expected as a
    // double.
    EXPECT_EQ(model.data(model.index(1, 2)), QVariant(13.5));
    EXPECT_EQ(model.data(model.index(1, 3)), QVariant(1044.0));
    EXPECT_EQ(model.data(model.index(0, 4)), QVariant("Methylbenzene;Toluol"));
    EXPECT_EQ(model.data(model.index(0, 4), Qt::TextAlignmentRole).toInt(), 130);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(model.headerData(r, Qt::Vertical), QVariant(r));
        EXPECT_EQ(model.getCompId(r), 10 * (r + 1));
    }
    // A null list is accepted and empties the table.
    model.setResults(nistResultList());
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
