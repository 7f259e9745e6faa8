#include "app/nistDialog.h"

#include "app/nistResultModel.h"
#include "ui_nistDialog.h"

nistDialog::nistDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_LibrarySearchResult())
{
    ui->setupUi(this);
    model = new nistResultModel(this);
    ui->tableView_result->setModel(model);
    ui->tableView_result->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView_result->setSelectionMode(QAbstractItemView::SingleSelection);
    // After the form's accept(): the dialog is hidden when the id goes out.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &nistDialog::okButtonClicked);
}

nistDialog::~nistDialog() = default;

void nistDialog::setResults(const nistResultList& hits)
{
    model->setResults(hits);
    // Wide enough for the headers (" Retention Index") and the hits in view.
    ui->tableView_result->resizeColumnsToContents();
    ui->tableView_result->selectRow(0);
}

void nistDialog::okButtonClicked()
{
    const int row = ui->tableView_result->currentIndex().row();
    if (row < 0 || row >= model->rowCount())
        return;
    emit newIDFromNist(model->getCompId(row));
}
