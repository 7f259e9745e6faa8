#include "gcms/library/NistMSLParser.h"

#include "gcms/model/Exceptions.h"

#include <filesystem>

namespace gcms {

namespace {

std::string trimmed(const std::string& text)
{
    const char* set = "\n\r\t ";
    const std::size_t begin = text.find_first_not_of(set);
    if (begin == std::string::npos)
        return std::string();
    const std::size_t end = text.find_last_not_of(set);
    return text.substr(begin, end - begin + 1);
}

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
    // A folder opens as a stream that reads nothing, which would import as an
    // empty library.
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        stream.open(path.c_str(), std::ios::in | std::ios::binary);
    if (!stream.is_open())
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
    fieldName.clear();
    fieldValue.clear();
    fieldValid = false;
    if (!recordValid)
        throw ParserException("Invalid record. Did you call nextRecord()?");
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
    if (!recordValid || !fieldValid)
        throw ParserException("Invalid field. Did you call nextField() and nextRecord()?");
    return trimmed(fieldName);
}

std::string nistMSLParser::getFieldValue()
{
    if (!recordValid || !fieldValid)
        throw ParserException("Invalid field. Did you call nextField() and nextRecord()?");
    return trimmed(fieldValue);
}

} // namespace gcms
