/*
 * Both public functions go through showBox, which runs its own event loop and returns only after
 * the user has closed the box.
 */
#include "app/messageBoxes.h"

#include <QMessageBox>

namespace {

void showBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void showWarning(const QString& text)
{
    showBox(QMessageBox::Warning, QStringLiteral("WARNING"), text);
}

void showInformation(const QString& text)
{
    showBox(QMessageBox::Information, QStringLiteral("Information"), text);
}
