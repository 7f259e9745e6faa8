#ifndef APP_NISTRESULTMODEL_H
#define APP_NISTRESULTMODEL_H

#include "gcms/library/NistResult.h"

#include <QAbstractTableModel>
#include <QStringList>

// Library search hits as a table: "Name", "Formula", "Retention Time",
// " Retention Index", "Synonyms". Texts of the library are Latin-1.
class nistResultModel : public QAbstractTableModel {
public:
    explicit nistResultModel(QObject* parent = nullptr);
    nistResultModel(const nistResultList& hits, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shares the hits and resets the model; a null list shows no rows.
    void setResults(const nistResultList& hits);
    // Compound id of the hit in a model row, 0 <= row < rowCount().
    int getCompId(int row) const;

private:
    nistResultList hits;
    QStringList headers;
};

#endif
