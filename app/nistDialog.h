#ifndef APP_NISTDIALOG_H
#define APP_NISTDIALOG_H

#include "gcms/library/NistResult.h"

#include <QDialog>

#include <memory>

class nistResultModel;
class Ui_LibrarySearchResult;

// The hits of a library search, one row each; Ok emits the compound id of
// the current row (after the dialog has closed), Cancel emits nothing.
class nistDialog : public QDialog {
    Q_OBJECT

public:
    explicit nistDialog(QWidget* parent = nullptr);
    ~nistDialog() override;

    // Shows the hits and makes row 0 selected and current.
    void setResults(const nistResultList& hits);

signals:
    void newIDFromNist(int compId);

private slots:
    void okButtonClicked();

private:
    std::unique_ptr<Ui_LibrarySearchResult> ui;
    nistResultModel* model;
};

#endif
