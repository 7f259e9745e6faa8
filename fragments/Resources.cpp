/*
 * Reads tables compiled into the program through Qt's resource paths, registering them once, on
 * first use.
 */
#include "fragments/Resources.h"

#include <QFile>
#include <QString>
#include <QTextStream>

#include <iostream>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this function at global scope.
static void registerTables()
{
    Q_INIT_RESOURCE(tables);
}

void initFragmentResources()
{
    static const bool done = [] {
        registerTables();
        return true;
    }();
    (void)done;
}

bool readEmbeddedTable(const char* path, std::string& text)
{
    initFragmentResources();
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("ISO-8859-1");
    // Latin-1 maps each byte to one character and back, so non-ASCII bytes survive the round trip.
    text = stream.readAll().toLatin1().toStdString();
    return true;
}

std::string embeddedTableText(const char* path, const std::string& missingNote)
{
    std::string text;
    if (!readEmbeddedTable(path, text)) {
        std::cout << missingNote << std::endl;
        text.clear();
    }
    return text;
}
