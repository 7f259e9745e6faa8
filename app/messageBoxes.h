#ifndef APP_MESSAGEBOXES_H
#define APP_MESSAGEBOXES_H

// The main window's message boxes: no parent, application modal, one Ok
// button; "WARNING" with the warning icon for refused requests and
// failures, "Information" with the information icon for outcomes.

#include <QString>

void showWarning(const QString& text);
void showInformation(const QString& text);

#endif
