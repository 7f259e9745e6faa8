#ifndef APP_SETTINGSDIALOGUE_H
#define APP_SETTINGSDIALOGUE_H

#include <QDialog>
#include <QString>

#include <memory>

class Ui_DialogSettings;

// Library file and maximum cut size. The dialog stores nothing: "..." and a
// new cut-size entry ("3", "4" or "5") are passed on at once through the
// signals, before Ok or Cancel, which only close it.
class settingsdialogue : public QDialog {
    Q_OBJECT

public:
    explicit settingsdialogue(QWidget* parent = nullptr);
    ~settingsdialogue() override;

    void setLibraryPathText(const QString& path);
    // Shows a stored cut size without passing it on; sizes below 3 show as
    // "3", above 5 as "5".
    void setCutSize(int cutSize);

signals:
    void libPathButtonClicked();
    void maxCutsizeChanged(QString text);

private:
    std::unique_ptr<Ui_DialogSettings> ui;
};

#endif
