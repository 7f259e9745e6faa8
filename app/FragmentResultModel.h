#ifndef APP_FRAGMENTRESULTMODEL_H
#define APP_FRAGMENTRESULTMODEL_H

#include "fragments/resultFragment.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include <vector>

// The candidate fragments of a calculation as a table of seven columns:
// "Formula", "Score", "Backbone Atoms", " Average error", "Max error",
// "Cut size", "Even Electron Ion". Numbers reach the view as doubles, so a
// sort proxy orders 0.9 < 0.95 < 0.99; texts sort as texts ("10" before "2").
// Rows keep the order of the list handed in; views sort through a proxy and
// map their rows back before calling getFragment().
class FragmentResultModel : public QAbstractTableModel {
public:
    typedef std::vector<resultFragment> ResultList;

    explicit FragmentResultModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shares the list (the caller must not change it afterwards) and resets
    // the model. A null pointer shows an empty table.
    void setResults(const boost::shared_ptr<ResultList>& list);
    const boost::shared_ptr<ResultList>& getResults() const { return results; }
    // `row` is a model row, 0 <= row < rowCount().
    resultFragment& getFragment(int row);

private:
    boost::shared_ptr<ResultList> results;
    QStringList headers;
};

#endif
