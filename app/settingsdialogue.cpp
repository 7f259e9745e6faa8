#include "app/settingsdialogue.h"

#include "ui_settingsdialogue.h"

#include <QSignalBlocker>

settingsdialogue::settingsdialogue(QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogSettings())
{
    ui->setupUi(this);
    for (int size = 3; size <= 5; ++size)
        ui->comboBox_cutSize->addItem(QString::number(size), size);
    ui->comboBox_cutSize->setCurrentIndex(0);

    // Made after the items exist, so filling the box passes nothing on.
    connect(ui->pushButton_libraryPath, &QPushButton::clicked, this, &settingsdialogue::libPathButtonClicked);
    connect(ui->comboBox_cutSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { emit maxCutsizeChanged(ui->comboBox_cutSize->itemText(index)); });
}

settingsdialogue::~settingsdialogue() = default;

void settingsdialogue::setLibraryPathText(const QString& path)
{
    ui->lineEdit_libraryPath->setText(path);
}

void settingsdialogue::setCutSize(int cutSize)
{
    // The calculation cuts up to three bonds for any size below 4 and up to
    // four for any above, so a size the box lacks shows as its nearest entry.
    const int index = ui->comboBox_cutSize->findData(qBound(3, cutSize, 5));
    if (index < 0)
        return;
    const QSignalBlocker blocker(ui->comboBox_cutSize);
    ui->comboBox_cutSize->setCurrentIndex(index);
}
