/*
 * Feeds a table view from a shared hit list, reading cells straight from the list when asked, so
 * no cell text is stored here. The list pointer is never null: the constructor and the setter both
 * put an empty list in the place of a null one, and the other methods dereference it without a
 * test. A new list has to come in through the setter, as that is what tells attached views to
 * start over.
 */
#include "app/nistResultModel.h"

#include "app/tableModelSupport.h"

#include <string>

namespace {

// A null text gives a null QString, which a view shows as an empty cell.
QString latin1(const boost::shared_ptr<std::string>& text)
{
    return text ? QString::fromLatin1(text->data(), static_cast<int>(text->size())) : QString();
}

} // namespace

nistResultModel::nistResultModel(QObject* parent)
    : nistResultModel(nistResultList(), parent)
{
}

nistResultModel::nistResultModel(const nistResultList& list, QObject* parent)
    : QAbstractTableModel(parent),
      hits(list ? list : nistResultList(new nistResultList::element_type())),
      headers({"Name", "Formula", "Retention Time", " Retention Index", "Synonyms"})
{
}

int nistResultModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(hits->size());
}

int nistResultModel::columnCount(const QModelIndex&) const
{
    return headers.size();
}

QVariant nistResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return tableCellAlignment;
    // A null entry keeps its row, blank, so model rows and list positions stay equal.
    const boost::shared_ptr<nistResult>& hit = (*hits)[static_cast<std::size_t>(index.row())];
    if (role != Qt::DisplayRole || !hit)
        return QVariant();
    switch (index.column()) {
    case 0:
        return latin1(hit->name);
    case 1:
        return latin1(hit->formula);
    case 2:
        return hit->rt;
    case 3:
        return hit->ri;
    case 4:
        return latin1(hit->synonyms);
    default:
        return QVariant();
    }
}

QVariant nistResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return tableHeaderData(*this, headers, section, orientation, role);
}

void nistResultModel::setResults(const nistResultList& list)
{
    beginResetModel();
    hits = list ? list : nistResultList(new nistResultList::element_type());
    endResetModel();
}

int nistResultModel::getCompId(int row) const
{
    return (*hits)[static_cast<std::size_t>(row)]->compId;
}
