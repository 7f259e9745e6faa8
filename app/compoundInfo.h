#ifndef APP_COMPOUNDINFO_H
#define APP_COMPOUNDINFO_H

#include "fragments/labelSelection.h"
#include "fragments/resultFragment.h"
#include "gcms/model/ReducedFragment.h"

#include <QMetaType>
#include <QString>
#include <QTabWidget>

#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>
#include <string>
#include <vector>

// resultSelected() carries a copy; queued connections and signal spies need
// the type registered.
Q_DECLARE_METATYPE(resultFragment)

class FragmentResultModel;
class midresultmodel;
class QSortFilterProxyModel;
class QTableView;
class Ui_TabWidget;

// The "Compound Info" panel: tab "Compound Info" with name, formula, the
// library search controls, the calculation button and the fragment list
// that chooses the target m/z; tab "Result" with the candidate fragments,
// sortable (best score first until the user sorts otherwise); tab "MIDs"
// with the label MIDs of the target fragment.
class compoundInfo : public QTabWidget {
    Q_OBJECT

public:
    compoundInfo(const QString& title, QWidget* parent = nullptr);
    ~compoundInfo() override;

    // The current fragment entry's m/z rounded to a whole number, halves
    // upward (73.5 gives 74); 0 when the list is empty.
    int getTargetMass() const;
    // 1 for a search by name, 2 by formula.
    int getSearchMode() const;
    QString getName() const;
    QString getFormula() const;

    // One entry per cluster in list order, showing its main m/z ("%.9g");
    // the first becomes current.
    void setFragmentList(const std::list<reducedFragment>& fragments);
    void setResults(const boost::shared_ptr<std::vector<resultFragment> >& results);
    const boost::shared_ptr<std::vector<resultFragment> >& getResults() const;
    // `fragmentMasses`: the main m/z of every cluster of the measured
    // spectrum truncated, in ascending order, as the selections' MIDs are.
    void setMIDs(const std::vector<labelSelection>& selections, const std::vector<int>& fragmentMasses);

signals:
    void calcButtonClicked();
    void searchLibraryClicked();
    void resultSelected(resultFragment fragment);

private slots:
    void tableClicked(const QModelIndex& index);
    void setNewName(boost::shared_ptr<std::string> name);
    void setNewFormula(boost::shared_ptr<std::string> formula);

private:
    friend class mainWindow;

    QString title;
    FragmentResultModel* resultModel;
    midresultmodel* midModel;
    std::unique_ptr<Ui_TabWidget> ui;
    std::unique_ptr<QSortFilterProxyModel> sortProxy;
    QTableView* midView;
};

#endif
