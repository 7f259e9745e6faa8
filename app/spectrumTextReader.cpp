/*
 * Parses a text spectrum into two parallel vectors, m/z and intensity. readSpectrumFile opens the
 * file and hands the stream to readSpectrumText, which uses up the first line to choose a
 * separator and passes the rest to one of the two pair readers. These append to local vectors that
 * are swapped into the caller's only at the end, so an exception on the way leaves the caller's
 * data as it was.
 */
#include "app/spectrumTextReader.h"

#include "gcms/library/TextNumbers.h"
#include "gcms/model/Exceptions.h"

#include <QFile>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <string>

namespace {

[[noreturn]] void refuse(int line, const std::string& token, const char* why)
{
    const std::string message =
        "line " + std::to_string(line) + ": '" + token + "' " + why;
    throw gcms::ParserException(message.c_str());
}

// An infinite or NaN m/z fails this comparison too, so the later cast to float has a defined
// result.
bool fitsFloat(double mz)
{
    return std::fabs(mz) <= static_cast<double>(FLT_MAX);
}

// Truncation of a finite value that lies within the int range.
bool fitsInt(double intensity)
{
    // Truncating before comparing accepts 2147483647.9, which becomes 2147483647, and refuses
    // 2147483648. NaN fails both comparisons.
    const double t = std::trunc(intensity);
    return t >= static_cast<double>(INT_MIN) && t <= static_cast<double>(INT_MAX);
}

void readSeparatedPairs(std::istream& in, char separator, std::vector<int>& intensities,
                        std::vector<float>& ions)
{
    std::string line;
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        // The file is opened in binary mode, so the CR of a CR LF ending is still here and would
        // otherwise stick to the last intensity.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t pos = 0;
        while (pos < line.size()) {
            if (line[pos] == ' ') {
                ++pos;
                continue;
            }
            // With no further blank, find gives npos and the minimum turns it into the line's end.
            const std::size_t end = std::min(line.find(' ', pos), line.size());
            const std::string token = line.substr(pos, end - pos);
            pos = end;
            std::cout << token << '\n';

            const std::size_t split = token.find(separator);
            if (split == std::string::npos)
                refuse(lineNumber, token, separator == ':' ? "holds no ':' between m/z and intensity"
                                                           : "holds no ',' between m/z and intensity");
            double mz = 0.0, intensity = 0.0;
            if (!gcms::textnum::parseDouble(token.substr(0, split), mz))
                refuse(lineNumber, token, "has an m/z that is not a number");
            if (!gcms::textnum::parseDouble(token.substr(split + 1), intensity))
                refuse(lineNumber, token, "has an intensity that is not a number");
            // Tested before the range checks, so a pair with intensity 0 is skipped even if its
            // m/z would not fit. The negated form also skips NaN.
            if (!(intensity > 0.0))
                continue;
            if (!fitsFloat(mz))
                refuse(lineNumber, token, "has an m/z beyond the range of the spectrum");
            if (!fitsInt(intensity))
                refuse(lineNumber, token, "has an intensity beyond the 32-bit range");
            ions.push_back(static_cast<float>(mz));
            intensities.push_back(static_cast<int>(intensity));
        }
    }
}

void readBlankSeparatedPairs(std::istream& in, std::vector<int>& intensities, std::vector<float>& ions)
{
    // Keeps '.' as the decimal point when the global locale uses a comma.
    in.imbue(std::locale::classic());
    double mz = 0.0, intensity = 0.0;
    while (in >> mz >> intensity) {
        if (!fitsFloat(mz) || !fitsInt(intensity)) {
            // Complete pairs are never skipped in this form, so the number stored so far plus one
            // is the position of the failing pair.
            const std::string pair = std::to_string(ions.size() + 1);
            throw gcms::ParserException(
                ("pair " + pair + " lies beyond the range of m/z or of 32-bit intensities").c_str());
        }
        ions.push_back(static_cast<float>(mz));
        intensities.push_back(static_cast<int>(intensity));
    }
}

} // namespace

void readSpectrumText(std::istream& in, std::vector<int>& intensities, std::vector<float>& ions)
{
    std::string first;
    std::getline(in, first);
    char separator = ' ';
    if (first.find(':') != std::string::npos)
        separator = ':';
    else if (first.find(',') != std::string::npos)
        separator = ',';

    std::vector<int> values;
    std::vector<float> mzs;
    if (separator == ' ')
        readBlankSeparatedPairs(in, values, mzs);
    else
        readSeparatedPairs(in, separator, values, mzs);
    std::cout.flush();
    // End of file and unparsable text also stop the readers, but only a real read error sets
    // badbit.
    if (in.bad())
        throw gcms::IOException("the file could not be read to its end");
    intensities.swap(values);
    ions.swap(mzs);
}

void readSpectrumFile(const QString& path, std::vector<int>& intensities, std::vector<float>& ions)
{
    std::ifstream in(QFile::encodeName(path).constData(), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        const std::string cause = std::strerror(errno);
        throw gcms::IOException(("the file cannot be opened (" + cause + ")").c_str());
    }
    readSpectrumText(in, intensities, ions);
}
