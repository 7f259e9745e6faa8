/*
 * Opens library text files and guards access to the current item: startField empties the item and
 * fieldText hands it out trimmed, each throwing ParserException when the caller's state flags are
 * not set.
 */
#include "gcms/library/RecordText.h"

#include "gcms/model/Exceptions.h"

#include <filesystem>

namespace gcms {
namespace recordtext {

bool openForReading(const std::string& path, std::ifstream& stream)
{
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        stream.open(path.c_str(), std::ios::in | std::ios::binary);
    return stream.is_open();
}

void startField(bool recordValid, std::string& name, std::string& value, bool& fieldValid)
{
    // Emptied before the check, so a throw leaves no stale item behind.
    name.clear();
    value.clear();
    fieldValid = false;
    if (!recordValid)
        throw ParserException("Invalid record. Did you call nextRecord()?");
}

std::string fieldText(bool recordValid, bool fieldValid, const std::string& text)
{
    if (!recordValid || !fieldValid)
        throw ParserException("Invalid field. Did you call nextField() and nextRecord()?");
    return trimmed(text);
}

} // namespace recordtext
} // namespace gcms
