#ifndef GCMS_LIBRARY_RECORDTEXT_H
#define GCMS_LIBRARY_RECORDTEXT_H

// What the record readers of the library's text formats share: trimming, the
// opening of the file, and the checks around the current record's items.
// Internal to gcms/library.

#include <fstream>
#include <string>

namespace gcms {
namespace recordtext {

// Without leading and trailing line feeds, carriage returns, tabs and blanks.
inline std::string trimmed(const std::string& text)
{
    const char* set = "\n\r\t ";
    const std::size_t begin = text.find_first_not_of(set);
    if (begin == std::string::npos)
        return std::string();
    const std::size_t end = text.find_last_not_of(set);
    return text.substr(begin, end - begin + 1);
}

// Opens `path` for binary reading; false when it cannot be read. A folder
// counts as unreadable: it opens as a stream that reads nothing, which would
// import as an empty library.
bool openForReading(const std::string& path, std::ifstream& stream);

// Clears the item before the search for the next one; ParserException
// "Invalid record. Did you call nextRecord()?" without a current record.
void startField(bool recordValid, std::string& name, std::string& value, bool& fieldValid);

// `text` (the current item's name or value) trimmed; ParserException
// "Invalid field. Did you call nextField() and nextRecord()?" without a
// current item.
std::string fieldText(bool recordValid, bool fieldValid, const std::string& text);

} // namespace recordtext
} // namespace gcms

#endif
