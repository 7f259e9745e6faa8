#ifndef GCMS_LIBRARY_NISTMSLPARSER_H
#define GCMS_LIBRARY_NISTMSLPARSER_H

// Reader of MSL text libraries: records of "key:value" items separated by
// blank lines. An item starts at a line that, trimmed, begins with a letter
// and holds a colon; its key is the text before the first colon, its value
// the rest of that line and every following line that starts no item (the
// peak list). Both layouts in use read alike:
//
//     NAME:Alanine 2TMS              Name: Alanine 2TMS
//     NUM PEAKS:3                    Num Peaks: 3
//     (73 999) (116 480)             73 999; 116 480;
//     (147 120)                      147 120;
//
// A run of blank lines is one separator and the end of the file ends the
// last record. Only the current record is held in memory. Line ends may be LF
// or CR LF.

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace gcms {

class nistMSLParser {
public:
    // ParserException "Error opening file." when the file cannot be read.
    explicit nistMSLParser(const char* fileName);
    virtual ~nistMSLParser();

    nistMSLParser(const nistMSLParser&) = delete;
    nistMSLParser& operator=(const nistMSLParser&) = delete;

    // Moves to the next record; false at the end of the file.
    bool nextRecord();
    // Next item of the current record; ParserException "Invalid record. Did
    // you call nextRecord()?" without a current record.
    bool nextField();
    // Trimmed key and value of the current item; ParserException "Invalid
    // field. Did you call nextField() and nextRecord()?" without one.
    std::string getFieldName();
    std::string getFieldValue();

    bool isRecordValid() const { return recordValid; }
    // 1-based number of the current record in the file.
    std::size_t getRecordNumber() const { return recordNumber; }
    void close();

private:
    std::string path;
    std::ifstream stream;
    std::vector<std::string> lines; // trimmed lines of the current record
    std::size_t fieldCursor;
    std::size_t recordNumber;
    bool recordValid;
    std::string fieldName;
    std::string fieldValue;
    bool fieldValid;
};

} // namespace gcms

#endif
