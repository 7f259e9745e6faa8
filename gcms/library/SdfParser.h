#ifndef GCMS_LIBRARY_SDFPARSER_H
#define GCMS_LIBRARY_SDFPARSER_H

// Reader of structure-data files as spectral-library exports write them:
// records of a MOL block and data items ("> <NAME>" headers followed by value
// lines), each ended by a "$$$$" line. Only the current record is held in
// memory. Line ends may be LF or CR LF.

#include <cstddef>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

class sdfParser {
public:
    typedef std::vector<std::pair<std::string, std::pair<double, double> > > AtomList;
    typedef std::vector<std::pair<std::pair<int, int>, int> > BondList;

    // gcms::ParserException "Error opening file." when the file cannot be read.
    explicit sdfParser(const char* fileName);
    ~sdfParser();

    sdfParser(const sdfParser&) = delete;
    sdfParser& operator=(const sdfParser&) = delete;

    // Moves to the next record ended by "$$$$"; false when there is none (text
    // after the last "$$$$" is never a record).
    bool nextRecord();

    // Atoms (symbol, (x, y)) and bonds ((first, second), type) of the current
    // record in file order, 1-based atom numbers. A zero atom count yields no
    // structure, a zero bond count no bonds (a one-atom molecule keeps its
    // atom). Fields that fill their V2000 columns and so run together (100
    // atoms and more) are read by those columns. A number that does not parse
    // prints a tagged line to standard output, yields an empty list and makes
    // the record invalid.
    AtomList readAtoms();
    BondList readBonds();

    // Next data item of the current record; ParserException "Invalid record.
    // Did you call nextRecord()?" when the record is not valid.
    bool nextField();
    // Trimmed name and value of the current item; ParserException "Invalid
    // field. Did you call nextField() and nextRecord()?" without one.
    std::string getFieldName();
    std::string getFieldValue();

    // False before the first record, after the last one and after a malformed
    // structure block.
    bool isRecordValid() const { return recordValid; }
    void close();

private:
    // Index of the counts line: the first of the leading lines ending in
    // "V2000" (some exports put a blank line after "$$$$"), else line 3.
    std::size_t countsLine() const;
    // Reads the counts; false (after the tagged message) on a malformed field.
    bool readCounts(const char* atomTag, const char* bondTag, long& atoms, long& bonds);

    std::string path;
    std::ifstream stream;
    std::vector<std::string> lines; // lines of the current record, "$$$$" excluded
    std::size_t fieldCursor;
    bool recordValid;
    std::string fieldName;
    std::string fieldValue;
    bool fieldValid;
};

#endif
