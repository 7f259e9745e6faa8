#ifndef FRAGMENTS_ELEMENTTABLE_H
#define FRAGMENTS_ELEMENTTABLE_H

// The element table (":/isotopes_mirel.csv"), one reader for every class
// that needs it. Rows: symbol, mass number, exact mass, abundance %,
// valence, electronegativity.

#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct elementTableRow {
    std::string symbol;
    unsigned int massNumber = 0;
    double exactMass = 0.0;
    double abundance = 0.0;
    unsigned int valence = 0;
    double electronegativity = 0.0;
};

// symbol -> (valence, electronegativity)
typedef std::map<std::string, std::pair<unsigned int, double> > elementPropertyMap;
// symbol -> number of atoms
typedef std::map<std::string, std::size_t> elementCountMap;

// Rows in the order read, up to the first incomplete row or the first field
// that is not a whole value of its column; a failed stream gives none.
std::vector<elementTableRow> readElementTableRows(std::istream& in);

// Adds those rows to `properties`; a later row of a symbol replaces an
// earlier one.
void readElementProperties(std::istream& in, elementPropertyMap& properties);

// Atoms of `counts` whose element has that valence; elements the table
// lacks never count.
std::size_t countAtomsWithValence(const elementPropertyMap& properties, const elementCountMap& counts,
                                  int valence);

// 1 + sum over atoms of (valence - 2) / 2; elements the table lacks are
// passed over.
float ringsPlusDoubleBonds(const elementPropertyMap& properties, const elementCountMap& counts);

#endif
