#ifndef APP_TABLEMODELSUPPORT_H
#define APP_TABLEMODELSUPPORT_H

// What the shell's table models answer alike: every cell right-aligned and
// vertically centred, horizontal header texts from a list, rows numbered
// from 0.

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

const int tableCellAlignment = int(Qt::AlignRight | Qt::AlignVCenter);

inline QVariant tableHeaderData(const QAbstractTableModel& model, const QStringList& headers, int section,
                                Qt::Orientation orientation, int role)
{
    if (role != Qt::DisplayRole)
        return model.QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section;
    if (section < 0 || section >= headers.size())
        return QVariant();
    return headers.at(section);
}

#endif
