/*
 * Reads the element table as text and answers valence questions about formulas from it.
 * readElementTableRows checks the rows, readElementProperties reduces them to a map by symbol, and
 * the two calculating functions join that map with atom counts by symbol.
 */
#include "fragments/elementTable.h"

#include "fragments/tableFields.h"

std::vector<elementTableRow> readElementTableRows(std::istream& in)
{
    std::vector<elementTableRow> rows;
    elementTableRow row;
    std::string fields[5];
    // Fields are read as strings first, so each can be checked as a whole before its row is kept;
    // a rejected field ends the reading and the part-filled row is not stored.
    while (in >> row.symbol >> fields[0] >> fields[1] >> fields[2] >> fields[3] >> fields[4]) {
        if (!wholeNumberField(fields[0], row.massNumber) || !realNumberField(fields[1], row.exactMass)
            || !realNumberField(fields[2], row.abundance) || !wholeNumberField(fields[3], row.valence)
            || !realNumberField(fields[4], row.electronegativity))
            break;
        rows.push_back(row);
    }
    return rows;
}

void readElementProperties(std::istream& in, elementPropertyMap& properties)
{
    for (const elementTableRow& row : readElementTableRows(in))
        properties[row.symbol] = std::make_pair(row.valence, row.electronegativity);
}

std::size_t countAtomsWithValence(const elementPropertyMap& properties, const elementCountMap& counts,
                                  int valence)
{
    std::size_t n = 0;
    for (const auto& element : properties) {
        if (static_cast<int>(element.second.first) != valence)
            continue;
        const auto it = counts.find(element.first);
        if (it != counts.end())
            n += it->second;
    }
    return n;
}

float ringsPlusDoubleBonds(const elementPropertyMap& properties, const elementCountMap& counts)
{
    // Twice (r - 1) is a whole number; summing it exactly keeps large
    // formulas free of rounding before the final halving.
    double twiceExcess = 0.0;
    for (const auto& element : counts) {
        const auto it = properties.find(element.first);
        if (it == properties.end())
            continue;
        // With valences 4 and 1, C2H6 gives 2 * 2 + 6 * (-1) = -2, and (-2 + 2) / 2 = 0; empty
        // counts give 1.
        twiceExcess += static_cast<double>(element.second) * (static_cast<double>(it->second.first) - 2.0);
    }
    return static_cast<float>((twiceExcess + 2.0) * 0.5);
}
