#include "app/compoundInfo.h"

#include "app/FragmentResultModel.h"
#include "app/appResources.h"
#include "app/massNumbers.h"
#include "app/midresultmodel.h"
#include "ui_compoundInfo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <algorithm>


compoundInfo::compoundInfo(const QString& title_, QWidget* parent)
    : QTabWidget(parent), title(title_), ui(new Ui_TabWidget())
{
    initAppResources();
    ui->setupUi(this);

    resultModel = new FragmentResultModel(this);
    midModel = new midresultmodel(this);

    QHBoxLayout* midLayout = new QHBoxLayout(ui->tab_MIDs);
    midView = new QTableView(ui->tab_MIDs);
    midLayout->addWidget(midView);
    midView->setModel(midModel);
    midView->resizeColumnsToContents();
    midView->setSelectionBehavior(QAbstractItemView::SelectRows);

    sortProxy.reset(new QSortFilterProxyModel());
    sortProxy->setSourceModel(resultModel);
    ui->tableView_result->setModel(sortProxy.get());
    ui->tableView_result->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView_result->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableView_result->resizeColumnsToContents();
    ui->tableView_result->setSortingEnabled(true);
    // Best candidates first; the proxy keeps whatever order the user picks
    // next across new result lists.
    ui->tableView_result->sortByColumn(1, Qt::DescendingOrder);

    // Sized again for every fragment list: the box is first shown empty, and
    // an m/z may take nine digits ("73.0999985").
    ui->comboBox_fragmentList->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    ui->toolButton_StartLibrarySearch->setIcon(QIcon(":/icons/database.png"));
    ui->toolButton_StartCalculation->setIcon(QIcon(":/icons/run.png"));

    connect(ui->toolButton_StartLibrarySearch, &QToolButton::clicked, this, &compoundInfo::searchLibraryClicked);
    connect(ui->toolButton_StartCalculation, &QToolButton::clicked, this, &compoundInfo::calcButtonClicked);
    connect(ui->lineEdit_formula, &QLineEdit::returnPressed, this, &compoundInfo::searchLibraryClicked);
    connect(ui->lineEdit_name, &QLineEdit::returnPressed, this, &compoundInfo::searchLibraryClicked);
    connect(ui->tableView_result, &QTableView::clicked, this, &compoundInfo::tableClicked);
}

compoundInfo::~compoundInfo()
{
    // The proxy has no parent; the view must let go of it first.
    ui->tableView_result->setModel(nullptr);
}

int compoundInfo::getTargetMass() const
{
    const int index = ui->comboBox_fragmentList->currentIndex();
    if (index < 0)
        return 0;
    return roundedMass(ui->comboBox_fragmentList->itemData(index).toFloat());
}

int compoundInfo::getSearchMode() const
{
    if (ui->radioButton_name->isChecked())
        return 1;
    if (ui->radioButton_formula->isChecked())
        return 2;
    return 0;
}

QString compoundInfo::getName() const
{
    return ui->lineEdit_name->text();
}

QString compoundInfo::getFormula() const
{
    return ui->lineEdit_formula->text();
}

void compoundInfo::setFragmentList(const std::list<reducedFragment>& fragments)
{
    QComboBox* box = ui->comboBox_fragmentList;
    box->clear();
    for (const reducedFragment& fragment : fragments) {
        const float mz = fragment.getFrag();
        box->addItem(QString::asprintf("%.*g", 9, static_cast<double>(mz)), QVariant(mz));
    }
}

void compoundInfo::setResults(const boost::shared_ptr<std::vector<resultFragment> >& results)
{
    resultModel->setResults(results);
    // Sized to the new cells, not only to the headers of the empty table. A
    // backbone of every atom (no backbone chosen) runs to hundreds of pixels
    // and would push the errors and cut size out of view: that column keeps a
    // readable width; its header still widens it by hand.
    QTableView* table = ui->tableView_result;
    table->resizeColumnsToContents();
    const int backboneColumn = 2;
    const int widest = std::max(table->horizontalHeader()->sectionSizeHint(backboneColumn),
                                table->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('C'))));
    if (table->columnWidth(backboneColumn) > widest)
        table->setColumnWidth(backboneColumn, widest);
}

const boost::shared_ptr<std::vector<resultFragment> >& compoundInfo::getResults() const
{
    return resultModel->getResults();
}

void compoundInfo::setMIDs(const std::vector<labelSelection>& selections, const std::vector<int>& fragmentMasses)
{
    // Where no fragment mass equals the rounded target, the chosen entry's
    // own cluster: the first whose truncated m/z is the entry's.
    int chosen = 0;
    const int index = ui->comboBox_fragmentList->currentIndex();
    if (index >= 0) {
        const float mz = ui->comboBox_fragmentList->itemData(index).toFloat();
        for (std::size_t k = 0; k < fragmentMasses.size(); ++k)
            if (fragmentMasses[k] == truncatedMass(mz)) {
                chosen = static_cast<int>(k);
                break;
            }
    }
    midModel->setMIDs(selections, fragmentMasses, getTargetMass(), chosen);
    midView->resizeColumnsToContents();
}

void compoundInfo::tableClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QModelIndex source = sortProxy->mapToSource(index);
    if (!source.isValid())
        return;
    emit resultSelected(resultModel->getFragment(source.row()));
}

void compoundInfo::setNewName(boost::shared_ptr<std::string> name)
{
    ui->lineEdit_name->setText(name ? QString::fromLatin1(name->c_str()) : QString());
}

void compoundInfo::setNewFormula(boost::shared_ptr<std::string> formula)
{
    ui->lineEdit_formula->setText(formula ? QString::fromLatin1(formula->c_str()) : QString());
}
