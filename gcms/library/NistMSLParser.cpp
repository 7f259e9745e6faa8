#include "gcms/library/NistMSLParser.h"

#include "gcms/library/RecordText.h"
#include "gcms/model/Exceptions.h"

namespace gcms {

using recordtext::trimmed;

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Position of the colon that ends an item's key, npos for a line that starts
// no item. Names hold colons too ("1-Octacosanol (1OH-C28:0) TMS"), so the
// first colon ends the key.
std::size_t keyEnd(const std::string& line)
{
    if (line.empty() || !isLetter(line[0]))
        return std::string::npos;
    return line.find(':');
}

} // namespace

nistMSLParser::nistMSLParser(const char* fileName)
    : path(fileName ? fileName : ""), fieldCursor(0), recordNumber(0), recordValid(false),
      fieldValid(false)
{
    if (!recordtext::openForReading(path, stream))
        throw ParserException("Error opening file.");
}

nistMSLParser::~nistMSLParser()
{
    close();
}

void nistMSLParser::close()
{
    if (stream.is_open())
        stream.close();
}

bool nistMSLParser::nextRecord()
{
    lines.clear();
    fieldCursor = 0;
    fieldValid = false;
    fieldName.clear();
    fieldValue.clear();
    recordValid = false;
    if (!stream.is_open())
        return false;
    std::string line;
    while (std::getline(stream, line)) {
        std::string text = trimmed(line);
        if (text.empty()) {
            if (lines.empty())
                continue; // blank lines before the record, or more than one between records
            break;
        }
        lines.push_back(std::move(text));
    }
    if (lines.empty())
        return false;
    ++recordNumber;
    recordValid = true;
    return true;
}

bool nistMSLParser::nextField()
{
    recordtext::startField(recordValid, fieldName, fieldValue, fieldValid);
    for (; fieldCursor < lines.size(); ++fieldCursor) {
        const std::string& line = lines[fieldCursor];
        const std::size_t colon = keyEnd(line);
        if (colon != std::string::npos) {
            if (fieldValid)
                return true; // this line starts the next call's item
            fieldName = line.substr(0, colon);
            fieldValue.assign(line, colon + 1, std::string::npos);
            fieldValue += '\n';
            fieldValid = true;
            continue;
        }
        if (fieldValid) {
            fieldValue += line;
            fieldValue += '\n';
        }
    }
    return fieldValid;
}

std::string nistMSLParser::getFieldName()
{
    return recordtext::fieldText(recordValid, fieldValid, fieldName);
}

std::string nistMSLParser::getFieldValue()
{
    return recordtext::fieldText(recordValid, fieldValid, fieldValue);
}

} // namespace gcms
