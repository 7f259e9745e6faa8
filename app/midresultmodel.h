#ifndef APP_MIDRESULTMODEL_H
#define APP_MIDRESULTMODEL_H

#include "fragments/labelSelection.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

// The label MID of one fragment (the target mass) from every labelled
// spectrum added: one row per label selection, columns "Fragment Mass", "#D"
// and M0 ... Mn, where n is the largest tracer-atom count of the selections
// whose tracer matches the molecule (0 when none does). Cells beyond a row's
// MID show "-"; a MID {-1} carries no label information.
//
// Example: one matching selection with 3 tracer atoms whose MID at the
// target is {0.1, 0.2, 0.3, 0.4} gives the row 245, "-", 0.1, 0.2, 0.3, 0.4.
class midresultmodel : public QAbstractTableModel {
public:
    explicit midresultmodel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The MID shown for a selection is the one at the last position of
    // `targetMass` in `fragmentMasses`; when no fragment mass equals the
    // target (a target rounded up from 147.6 while the cluster's mass is
    // 147), at `fallbackPosition`, the position of the chosen cluster. A
    // selection holding no MID there shows as one without label
    // information.
    void setMIDs(const std::vector<labelSelection>& selections, const std::vector<int>& fragmentMasses,
                 int targetMass, int fallbackPosition = 0);

private:
    QStringList headers;
    std::vector<labelSelection> selections;
    std::vector<std::vector<double> > rowMIDs;
    std::vector<int> tracerAtomCounts;
    int maxTracerCount;
    int targetMass;
};

#endif
