/*
 * Presents the label selections as a read-only table, one row per selection, all for the same
 * fragment mass. Data enters through setMIDs, which turns the mass into a cluster position, picks
 * each selection's MID there and sizes the columns, all within one model reset. The other methods
 * only read that prepared state, so selections and rowMIDs must keep the same length and order.
 */
#include "app/midresultmodel.h"

#include "app/tableModelSupport.h"

#include <algorithm>

midresultmodel::midresultmodel(QObject* parent)
    : QAbstractTableModel(parent), headers({"Fragment Mass", "#D", "M0"}), maxTracerCount(0), targetMass(0)
{
}

int midresultmodel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(selections.size());
}

int midresultmodel::columnCount(const QModelIndex&) const
{
    // Mass, "#D" and M0 up to the largest tracer count: a count of 2 gives five columns, ending
    // with M2.
    return maxTracerCount + 3;
}

QVariant midresultmodel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return tableCellAlignment;
    if (role != Qt::DisplayRole)
        return QVariant();
    const std::size_t row = static_cast<std::size_t>(index.row());
    const std::vector<double>& mid = rowMIDs[row];
    if (index.column() == 0)
        return targetMass;
    if (index.column() == 1) {
        if (selections[row].tracerMatchesMolecule || mid.size() == 1)
            return QStringLiteral("-");
        return static_cast<int>(mid.size());
    }
    // Column 2 is M0. A MID with two values fills columns 2 and 3 and shows a dash from column 4
    // on.
    const std::size_t k = static_cast<std::size_t>(index.column() - 2);
    if (k < mid.size())
        return mid[k];
    return QStringLiteral("-");
}

QVariant midresultmodel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return tableHeaderData(*this, headers, section, orientation, role);
}

Qt::ItemFlags midresultmodel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index);
}

void midresultmodel::setMIDs(const std::vector<labelSelection>& newSelections,
                             const std::vector<int>& fragmentMasses, int newTargetMass, int fallbackPosition)
{
    beginResetModel();
    selections = newSelections;
    targetMass = newTargetMass;

    // A fallback of -1 becomes 0, as the cast would otherwise turn it into a huge index.
    std::size_t position = static_cast<std::size_t>(std::max(fallbackPosition, 0));
    const auto last = std::find(fragmentMasses.rbegin(), fragmentMasses.rend(), targetMass);
    // The search runs backward, so among equal masses the last wins: 147 in {73, 147, 147} gives 3
    // - 0 - 1 = 2.
    if (last != fragmentMasses.rend())
        position = static_cast<std::size_t>(fragmentMasses.rend() - last - 1);

    rowMIDs.clear();
    tracerAtomCounts.clear();
    maxTracerCount = 0;
    for (const labelSelection& selection : selections) {
        // Selections outlive the spectrum they were made for; one with fewer
        // clusters has nothing at this position.
        if (position < selection.mids.size())
            rowMIDs.push_back(selection.mids[position]);
        else
            rowMIDs.push_back(std::vector<double>(1, -1.0));
        const int count = static_cast<int>(selection.atoms.size());
        tracerAtomCounts.push_back(count);
        if (selection.tracerMatchesMolecule)
            maxTracerCount = std::max(maxTracerCount, count);
    }

    headers = QStringList({"Fragment Mass", "#D"});
    // Inclusive, because n tracer atoms allow n + 1 label states; this keeps the headers in step
    // with columnCount.
    for (int k = 0; k <= maxTracerCount; ++k)
        headers << QStringLiteral("M%1").arg(k);
    endResetModel();
}
