/*
 * Reads an SD file one record at a time. nextRecord() buffers the lines up to the $$$$ mark, and
 * the other readers work on that buffer: readAtoms() and readBonds() locate the V2000 counts line
 * and parse the rows below it, while nextField() moves a cursor over the data items. A bad number
 * in the structure is printed to standard output under a tag and clears recordValid, after which
 * both structure readers return empty lists until the next record is read. Both also rewind the
 * cursor, so field reading starts again from the top after them.
 */
#include "gcms/library/SdfParser.h"

#include "gcms/library/RecordText.h"
#include "gcms/library/TextNumbers.h"
#include "gcms/model/Exceptions.h"
#include "gcms/model/V2000Fields.h"

#include <boost/regex.hpp>

#include <algorithm>

#include <iostream>

namespace {

using gcms::recordtext::trimmed;

// Returns a reference, so the fallback has to be a static object that outlives the call.
const std::string& fieldOrEmpty(const std::vector<std::string>& fields, std::size_t i)
{
    static const std::string empty;
    return i < fields.size() ? fields[i] : empty;
}

void reportField(const char* tag, const std::string& text)
{
    std::cout << tag << text << std::endl;
}

// The expression is compiled once. It must match the whole line, and "> <MW>" yields the name MW.
const boost::regex& headerExpression()
{
    static const boost::regex expression("\\s*>\\s*<(.*)>");
    return expression;
}

const std::size_t kCountsSearchLines = 8;

} // namespace

sdfParser::sdfParser(const char* fileName)
    : path(fileName ? fileName : ""), fieldCursor(0), recordValid(false), fieldValid(false)
{
    if (!gcms::recordtext::openForReading(path, stream))
        throw gcms::ParserException("Error opening file.");
}

sdfParser::~sdfParser()
{
    close();
}

void sdfParser::close()
{
    if (stream.is_open())
        stream.close();
}

// A record counts only when its $$$$ line is found; lines left at the end of the file without one
// are discarded and the result is false.
bool sdfParser::nextRecord()
{
    lines.clear();
    fieldCursor = 0;
    fieldValid = false;
    fieldName.clear();
    fieldValue.clear();
    if (!stream.is_open()) {
        recordValid = false;
        return false;
    }
    std::string line;
    while (std::getline(stream, line)) {
        // getline leaves the carriage return of Windows line ends in place.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (trimmed(line) == "$$$$") {
            recordValid = true;
            return true;
        }
        lines.push_back(line);
    }
    lines.clear();
    recordValid = false;
    return false;
}

// Finds the counts line by its V2000 ending, which tolerates a header block with a line too few or
// too many. Without a match it falls back to index 3, the fourth line, even if the record is
// shorter, so callers must compare the result with lines.size() first.
std::size_t sdfParser::countsLine() const
{
    const std::size_t n = std::min(lines.size(), kCountsSearchLines);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string t = trimmed(lines[i]);
        if (t.size() >= 5 && t.compare(t.size() - 5, 5, "V2000") == 0)
            return i;
    }
    return 3;
}

bool sdfParser::readCounts(const char* atomTag, const char* bondTag, long& atoms, long& bonds)
{
    std::vector<std::string> fields;
    const std::string& line = lines[countsLine()];
    gcms::v2000::splitAtBlanks(line, fields);
    int joined[2] = {0, 0};
    // Tried before the blank-separated fields because counts may touch: 100 atoms and 105 bonds
    // written as "100105" would otherwise be read as one number.
    if (gcms::v2000::joinedColumns(line, joined, 2)) {
        atoms = joined[0];
        bonds = joined[1];
        return true;
    }
    const std::string& a = fieldOrEmpty(fields, 0);
    if (!gcms::textnum::parseInteger(a, atoms) || atoms < 0) {
        reportField(atomTag, a);
        recordValid = false;
        return false;
    }
    const std::string& b = fieldOrEmpty(fields, 1);
    if (!gcms::textnum::parseInteger(b, bonds) || bonds < 0) {
        reportField(bondTag, b);
        recordValid = false;
        return false;
    }
    return true;
}

sdfParser::AtomList sdfParser::readAtoms()
{
    AtomList atoms;
    fieldCursor = 0;
    if (!recordValid || lines.size() <= countsLine())
        return atoms;
    long atomCount = 0, bondCount = 0;
    if (!readCounts("1.0 ", "1.1 ", atomCount, bondCount))
        return AtomList();
    // A molecule of one atom has no bond; its atom is still a structure.
    if (atomCount == 0)
        return atoms;
    const std::size_t first = countsLine() + 1;
    std::vector<std::string> fields;
    // Stops at the end of the record as well, so a count larger than the rows present yields a
    // shorter list and no error. With the counts at index 3 and 3 atoms, rows 4 to 6 are read.
    for (std::size_t i = first; i < lines.size() && i < first + std::size_t(atomCount); ++i) {
        gcms::v2000::splitAtBlanks(lines[i], fields);
        double x = 0.0, y = 0.0;
        const bool xRead = gcms::textnum::parseDouble(fieldOrEmpty(fields, 0), x);
        const bool yRead = xRead && gcms::textnum::parseDouble(fieldOrEmpty(fields, 1), y);
        // Splitting at blanks fails when wide coordinates run together, so the row gets a second
        // try by columns before the first bad field is reported. Four fields are needed because
        // the symbol follows x, y and z; z itself is not parsed.
        if (!xRead || !yRead || fields.size() < 4) {
            std::string symbol;
            if (gcms::v2000::atomColumns(lines[i], x, y, symbol)) {
                atoms.push_back(std::make_pair(symbol, std::make_pair(x, y)));
                continue;
            }
            if (!xRead)
                reportField("1.2 ", fieldOrEmpty(fields, 0));
            else if (!yRead)
                reportField("1.3 ", fieldOrEmpty(fields, 1));
            else
                reportField("1.4 ", std::string());
            recordValid = false;
            return AtomList();
        }
        atoms.push_back(std::make_pair(fields[3], std::make_pair(x, y)));
    }
    return atoms;
}

sdfParser::BondList sdfParser::readBonds()
{
    BondList bonds;
    fieldCursor = 0;
    if (!recordValid || lines.size() <= countsLine())
        return bonds;
    long atomCount = 0, bondCount = 0;
    if (!readCounts("2.0 ", "2.2 ", atomCount, bondCount))
        return BondList();
    if (atomCount == 0 || bondCount == 0)
        return bonds;
    // Bond rows follow the atom rows: with the counts at index 3 and 5 atoms, the first bond is at
    // index 9. The atom count is read afresh, so readAtoms() need not have run.
    const std::size_t first = countsLine() + 1 + std::size_t(atomCount);
    std::vector<std::string> fields;
    static const char* const tags[3] = {"2.3 ", "2.4 ", "2.5 "};
    for (std::size_t i = first; i < lines.size() && i < first + std::size_t(bondCount); ++i) {
        gcms::v2000::splitAtBlanks(lines[i], fields);
        int v[3] = {0, 0, 0};
        // Comes before the split fields, since touching atom numbers such as "100101" would parse
        // without an error as a single number.
        if (gcms::v2000::joinedColumns(lines[i], v, 3)) {
            bonds.push_back(std::make_pair(std::make_pair(v[0], v[1]), v[2]));
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (!gcms::textnum::parseInteger(fieldOrEmpty(fields, k), v[k])) {
                reportField(tags[k], fieldOrEmpty(fields, k));
                recordValid = false;
                return BondList();
            }
        }
        bonds.push_back(std::make_pair(std::make_pair(v[0], v[1]), v[2]));
    }
    return bonds;
}

// Collects one data item per call, skipping lines ahead of the first header. The loop relies on
// fieldValid being false after startField(); otherwise the first header met would end the call at
// once.
bool sdfParser::nextField()
{
    gcms::recordtext::startField(recordValid, fieldName, fieldValue, fieldValid);
    boost::smatch match;
    for (; fieldCursor < lines.size(); ++fieldCursor) {
        const std::string line = trimmed(lines[fieldCursor]);
        // Only a line that starts with '>' can be a header; spare the regex.
        if (!line.empty() && line[0] == '>' && boost::regex_match(line, match, headerExpression())) {
            // The cursor stays on this header, so the next call begins with it.
            if (fieldValid)
                return true; // this header starts the next call's item
            fieldName = match[1];
            fieldValid = true;
            continue;
        }
        if (fieldValid) {
            // Each line is added trimmed and with its own newline, blank ones included: "18.02"
            // followed by a blank line gives "18.02\n\n".
            fieldValue += line;
            fieldValue += '\n';
        }
    }
    // The last item has no header after it and ends with the record; false means that no header
    // was left.
    return fieldValid;
}

std::string sdfParser::getFieldName()
{
    return gcms::recordtext::fieldText(recordValid, fieldValid, fieldName);
}

std::string sdfParser::getFieldValue()
{
    return gcms::recordtext::fieldText(recordValid, fieldValid, fieldValue);
}
