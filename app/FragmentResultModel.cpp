/*
 * Presents a shared list of candidate fragments to Qt views as a table. Row counts and cell values
 * are read from the list on demand, so the model keeps no copy of them. Replacing the list happens
 * inside a model reset, which tells attached views and proxies to drop their old indexes.
 */
#include "app/FragmentResultModel.h"

#include "app/tableModelSupport.h"

FragmentResultModel::FragmentResultModel(QObject* parent)
    : QAbstractTableModel(parent),
      results(new ResultList()),
      headers({"Formula", "Score", "Backbone Atoms", " Average error", "Max error", "Cut size",
               "Even Electron Ion"})
{
}

int FragmentResultModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(results->size());
}

int FragmentResultModel::columnCount(const QModelIndex&) const
{
    return headers.size();
}

QVariant FragmentResultModel::data(const QModelIndex& index, int role) const
{
    // Only the row is checked against the list; a column outside 0 to 6 reaches the default case
    // and gives an empty value too.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return tableCellAlignment;
    if (role != Qt::DisplayRole)
        return QVariant();
    const resultFragment& fragment = (*results)[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0:
        return QString::fromLatin1(fragment.formula->c_str());
    case 1:
        return fragment.score;
    case 2:
        return QString::fromLatin1(fragment.backboneAtoms.c_str());
    case 3:
        return fragment.averageError;
    case 4:
        return fragment.maxError;
    case 5:
        return QString::fromLatin1(fragment.cutSize.c_str());
    case 6:
        return QString::fromLatin1(fragment.evenElectron.c_str());
    default:
        return QVariant();
    }
}

QVariant FragmentResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return tableHeaderData(*this, headers, section, orientation, role);
}

void FragmentResultModel::setResults(const boost::shared_ptr<ResultList>& list)
{
    beginResetModel();
    // results is never null after this, which rowCount, data and getFragment rely on when they
    // dereference it.
    results = list ? list : boost::shared_ptr<ResultList>(new ResultList());
    endResetModel();
}

resultFragment& FragmentResultModel::getFragment(int row)
{
    // The reference points into the shared list, so it must not outlive that list.
    return (*results)[static_cast<std::size_t>(row)];
}
