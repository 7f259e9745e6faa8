// The MSL text form of the in-memory library.

#include "gcms/library/LibraryFiles.h"
#include "gcms/library/LibrarySearch.h"
#include "gcms/library/RecordText.h"
#include "gcms/library/TextNumbers.h"

#include "gcms/model/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>

namespace gcms {

using textnum::isBlank;

namespace {

// Tests ASCII digits alone, so the active locale plays no part and a negative char from a
// non-ASCII byte is simply no digit.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Changes a to z and leaves other bytes as they are, so keys match without regard to ASCII case
// while the bytes of UTF-8 text stay intact.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string upperCase(std::string text)
{
    for (char& c : text)
        c = upper(c);
    return text;
}

// `key` in upper case.
bool startsWithKey(const std::string& line, const char* key)
{
    std::size_t k = 0;
    // The length test comes before line[k] is read, so a line shorter than the key fails without
    // reading past its end. Keys are passed with their colon, which keeps NAME: from matching a
    // feature line such as NAME_GMB:.
    for (; key[k]; ++k)
        if (k >= line.size() || upper(line[k]) != key[k])
            return false;
    return true;
}

// "\d+\.?\d*" at p; the position behind it, or null.
const char* number(const char* p, const char* end)
{
    // A leading digit is required, so ".5" and "-3" give null. "12." is taken whole, while "1e5"
    // ends behind the 1 because exponents are not part of the pattern.
    if (p == end || !isDigit(*p))
        return nullptr;
    while (p != end && isDigit(*p))
        ++p;
    if (p != end && *p == '.')
        ++p;
    while (p != end && isDigit(*p))
        ++p;
    return p;
}

// One group "\(\s*(\d+\.?\d*)\s+(\d+\.?\d*)\s*\)" starting at the '(' at p.
bool matchGroup(const char* p, const char* end, const char*& ion, const char*& ionEnd,
                const char*& value, const char*& valueEnd, const char*& after)
{
    // The caller guarantees that p stands on a '(', so this step needs no end check. On failure
    // some of the output pointers may already be set, so they have meaning only when true is
    // returned.
    ++p;
    while (p != end && isBlank(*p))
        ++p;
    ion = p;
    ionEnd = number(p, end);
    if (!ionEnd)
        return false;
    p = ionEnd;
    // At least one blank must part the two numbers. "(73 999)" gives the ion 73 and the value 999,
    // with `after` just behind the ')'.
    if (p == end || !isBlank(*p))
        return false;
    while (p != end && isBlank(*p))
        ++p;
    value = p;
    valueEnd = number(p, end);
    if (!valueEnd)
        return false;
    p = valueEnd;
    while (p != end && isBlank(*p))
        ++p;
    // A third number in the group ends the match here, because after the second number only blanks
    // and the ')' are accepted.
    if (p == end || *p != ')')
        return false;
    after = p + 1;
    return true;
}

// What one record collects until it is finished.
struct TextRecord {
    bool named = false;
    // RI, RT and resolution stay text until the record is finished, so a later line of the same
    // key replaces the earlier one. The preset "1.0" is the bin width of a record without a
    // RESOLUTION: line.
    std::string name, ri, rt, resolution = "1.0";
    std::set<float> quantificationIons;
    std::vector<float> ions;
    std::vector<int> intensities;
    // Keys in upper case; a key seen again gets ";" and the value appended.
    std::map<std::string, std::string> features;
    // True until the record's first non-blank line. It tells a run of blank lines, which is passed
    // over silently, from a record without a name, which is reported.
    bool empty = true;
    std::size_t firstLineNumber = 0;
    std::string firstLine;
};

void appendFixed(std::string& out, double value, int decimals, std::size_t width)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                 decimals);
    const std::size_t n = std::size_t(r.ptr - buffer);
    // The width is a minimum: shorter text is padded on the left, longer text is written in full.
    // 73.05 with 6 decimals and width 10 becomes "73.050000", nine characters, with one space
    // before it.
    if (n < width)
        out.append(width - n, ' ');
    out.append(buffer, n);
}

void appendInteger(std::string& out, long long value, std::size_t width)
{
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::size_t n = std::size_t(r.ptr - buffer);
    if (n < width)
        out.append(width - n, ' ');
    out.append(buffer, n);
}

// Written to the error stream for each compound that falls back. The export then goes on with that
// compound's binned peaks.
const char* const kCentroidFallback =
    "ERROR: Error getting centroid compound for MSL export. Using binned compound.";

} // namespace

template <typename T, typename V>
std::string LibrarySearch<T, V>::trim(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    // Stops at `begin`, so text made up of blanks alone yields an empty string instead of running
    // past the front.
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

namespace {

template <typename N>
bool readLeading(N& value, const std::string& text)
{
    std::istringstream in(text);
    // The classic locale fixes '.' as the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    // Reading goes into a local so that the caller's value stays untouched on failure. An int read
    // from "12.5" gives 12, since extraction stops at the point.
    N v;
    if (!(in >> v))
        return false;
    value = v;
    return true;
}

} // namespace

template <typename T, typename V>
bool LibrarySearch<T, V>::fromString(double& value, const std::string& text)
{
    return readLeading(value, text);
}

template <typename T, typename V>
bool LibrarySearch<T, V>::fromString(float& value, const std::string& text)
{
    return readLeading(value, text);
}

template <typename T, typename V>
bool LibrarySearch<T, V>::fromString(int& value, const std::string& text)
{
    return readLeading(value, text);
}

template <typename T, typename V>
LibrarySearch<T, V>* LibrarySearch<T, V>::importMSL(const char* file)
{
    const std::string path = file ? file : "";
    std::ifstream in;
    if (!recordtext::openForReading(path, in))
        throw IOException("Error opening library file.");
    const std::string source = "Initial import from" + path;

    std::vector<std::unique_ptr<LibraryCompoundType> > read;
    TextRecord record;
    std::string pendingGroup; // a '(' group open at the end of a line

    // Turns the collected record into a compound. It moves the peak vectors out of the record, so
    // both callers replace the record with a new one right after it.
    auto finish = [&]() {
        double rt = -1, ri = -1;
        float width = 1.0f;
        if (!fromString(rt, record.rt))
            rt = -1;
        if (!fromString(ri, record.ri))
            ri = -1;
        if (!fromString(width, record.resolution))
            width = 1.0f;
        // The count is taken before the vectors are moved from, because the NUM PEAKS check below
        // still needs it.
        const std::size_t groups = record.ions.size();
        // RT is in minutes in the file and is multiplied by 60000 here; the export divides by the
        // same factor. 1.5 becomes 90000, and a missing or unreadable RT, held as -1, becomes
        // -60000.
        std::unique_ptr<LibraryCompoundType> c(new LibraryCompoundType(
            rt * 60000, new std::vector<int>(std::move(record.intensities)),
            new std::vector<float>(std::move(record.ions)), width, source));
        c->setName(record.name);
        c->setRI(ri);
        c->setQuantificationIons(record.quantificationIons);
        for (const auto& feature : record.features) {
            // The declared count serves as a check and is not stored as a feature, since the
            // export writes a NUM PEAKS line of its own. The test for a negative number comes
            // before the conversion to an unsigned type.
            if (feature.first == "NUM PEAKS") {
                int declared = 0;
                if (!fromString(declared, feature.second) || declared < 0
                    || std::size_t(declared) != groups)
                    std::cout << "WARNING: Record \"" << record.name << "\" of the library file "
                              << "gives NUM PEAKS " << feature.second << " but holds " << groups
                              << " peaks; the peaks it holds are imported." << std::endl;
                continue;
            }
            c->setFeature(feature.first, feature.second);
            // A value other than "NA" becomes the compound's name, and the text of the NAME: line
            // is kept as the feature NAME_GMB.
            if (feature.first == "MST N" && feature.second != "NA") {
                c->setFeature("NAME_GMB", record.name);
                c->setName(feature.second);
            }
        }
        read.push_back(std::move(c));
    };
    // Runs at each blank line and once at the end of the file. An open peak group is discarded
    // with the record, so a group cannot continue across a blank line.
    auto endBlock = [&]() {
        if (record.named)
            finish();
        else if (!record.empty)
            std::cout << "WARNING: Dropping a record without a NAME: line; it starts at line "
                      << record.firstLineNumber << " of the library file: \"" << record.firstLine
                      << "\"" << std::endl;
        record = TextRecord();
        pendingGroup.clear();
    };

    std::string raw;
    std::size_t lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        std::string line = trim(raw);
        if (line.empty()) {
            endBlock();
            continue;
        }
        if (record.empty) {
            record.empty = false;
            record.firstLineNumber = lineNumber;
            record.firstLine = line;
        }
        bool peaks = false;
        if (!pendingGroup.empty()) {
            // The group goes on here unless the line starts an item of its own.
            if (!(upper(line[0]) >= 'A' && upper(line[0]) <= 'Z')) {
                line = pendingGroup + " " + line;
                peaks = true;
            }
            pendingGroup.clear();
        }
        if (!peaks && startsWithKey(line, "NAME:")) {
            // A second NAME: line also closes the record, so records need no blank line between
            // them. Lines that came before the first NAME: stay with the record, because it was
            // not yet named.
            if (record.named) {
                finish();
                record = TextRecord();
                record.empty = false;
                record.firstLineNumber = lineNumber;
                record.firstLine = line;
            }
            record.named = true;
            record.name = trim(line.substr(5));
        } else if (!peaks && startsWithKey(line, "RI:")) {
            record.ri = line.substr(3);
        } else if (!peaks && startsWithKey(line, "RT:")) {
            record.rt = line.substr(3);
        } else if (!peaks && startsWithKey(line, "QUANTIFICATION:")) {
            const char* p = line.data();
            const char* const end = p + line.size();
            // Picks out numbers wherever they stand, so the kind of separator does not matter:
            // "73.0000", a tab and "147.0000" give the ions 73 and 147. Other characters, signs
            // included, are skipped, and the set drops duplicates.
            while (p != end) {
                const char* e = number(p, end);
                if (!e) {
                    ++p;
                    continue;
                }
                float ion = 0;
                const auto r = std::from_chars(p, e, ion);
                if (r.ec == std::errc())
                    record.quantificationIons.insert(ion);
                p = e;
            }
        } else if (!peaks && startsWithKey(line, "RESOLUTION:")) {
            record.resolution = line.substr(11);
        } else if (peaks || line[0] == '(') {
            const char* p = line.data();
            const char* const end = p + line.size();
            const char* lastOpen = nullptr;
            while (p != end) {
                if (*p != '(') {
                    ++p;
                    continue;
                }
                lastOpen = p;
                const char *ion, *ionEnd, *value, *valueEnd, *after;
                // Text that forms no group is skipped one character at a time, so the valid groups
                // behind it are still read.
                if (!matchGroup(p, end, ion, ionEnd, value, valueEnd, after)) {
                    ++p;
                    continue;
                }
                float x = 0;
                int v = 0;
                // The characters are known to be digits with at most one point, so this fails only
                // for a number out of range, which ends the whole import. An intensity of "12.5"
                // passes and is stored as 12, because the integer parse stops at the point.
                if (std::from_chars(ion, ionEnd, x).ec != std::errc()
                    || std::from_chars(value, valueEnd, v).ec != std::errc())
                    throw IOException("Error in library file.");
                record.ions.push_back(x);
                record.intensities.push_back(v);
                p = after;
                lastOpen = nullptr;
            }
            // `lastOpen` is still set only when the last '(' of the line did not match. In "(73
            // 999) (147" no ')' follows it, so "(147" waits for the next line; in "(1 2 3)" the
            // ')' is there and the group is dropped.
            if (lastOpen && std::find(lastOpen, end, ')') == end)
                pendingGroup.assign(lastOpen, end);
        } else {
            // A feature: "^([^\d:]+):\s*(.+)".
            const std::size_t colon = line.find(':');
            // The line is already trimmed, so a key without a value has its colon last and is
            // skipped here. Later colons belong to the value.
            if (colon == std::string::npos || colon == 0 || colon + 1 >= line.size())
                continue;
            bool digit = false;
            for (std::size_t k = 0; k < colon; ++k)
                digit = digit || isDigit(line[k]);
            if (digit)
                continue;
            const std::string key = upperCase(line.substr(0, colon));
            const std::string value = trim(line.substr(colon + 1));
            auto found = record.features.find(key);
            if (found == record.features.end())
                record.features.emplace(key, value);
            else
                found->second += ";" + value;
        }
    }
    // The loop ends in the same way at the end of the file and on a read error. This test keeps a
    // partly read library from being returned as complete.
    if (in.bad())
        throw IOException("Error in library file.");
    // The last record needs no blank line behind it.
    endBlock();

    std::cout << "Imported " << read.size() << " library compounds." << std::endl;
    std::vector<LibraryCompoundType*> list;
    list.reserve(read.size());
    for (auto& c : read)
        list.push_back(c.get());
    // The pointers in `read` give up ownership only after the constructor has returned. If it
    // throws, they still destroy the compounds. The caller owns the returned library.
    LibrarySearch* library = new LibrarySearch(list, true);
    for (auto& c : read)
        c.release();
    return library;
}

template <typename T, typename V>
void LibrarySearch<T, V>::exportMSL(const char* file, int mode) const
{
    const std::vector<LibraryCompoundType*>& list = compounds;
    // The callback writes to the temporary path it is given and reports failure by throwing, so an
    // unfinished text does not replace the target.
    libraryfiles::replaceFile(
        file ? std::string(file) : std::string(),
        [&list, mode](const std::string& temporary) {
            // Binary mode keeps '\n' as a single byte on every platform.
            std::ofstream out(temporary.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
            if (!out.is_open())
                throw IOException("Error opening library file for writing.");
            std::string text;
            for (const LibraryCompoundType* c : list) {
                text.clear();
                text += "NAME:";
                text += c->getName();
                text += "\nRI:";
                appendFixed(text, c->getRI(), 4, 0);
                text += "\nRT:";
                appendFixed(text, c->getRT() / 60000.0, 4, 0);
                text += '\n';
                for (const auto& feature : c->getFeatures()) {
                    std::size_t begin = 0;
                    // Runs at least once, so a feature with an empty value still gets its line.
                    // "a;b" gives one line for a and one for b, both under the same key.
                    while (true) {
                        const std::size_t end = feature.second.find(';', begin);
                        text += feature.first;
                        text += ": ";
                        text.append(feature.second, begin,
                                    end == std::string::npos ? std::string::npos : end - begin);
                        text += '\n';
                        if (end == std::string::npos)
                            break;
                        begin = end + 1;
                    }
                }
                // The line is left open here; the next section, or the record's closing newlines,
                // ends it. With a mode outside 0 to 2 the record stops after this line and has no
                // peaks.
                text += "QUANTIFICATION:";
                for (float ion : c->getQuantificationIons()) {
                    appendFixed(text, ion, 4, 0);
                    text += '\t';
                }

                // The compound whose peaks the mode writes, and its widths.
                std::unique_ptr<CompoundType> derived;
                // Mode 0 writes the stored compound itself. In the other cases `peaks` points into
                // `derived`, which must therefore live until the record's text is built.
                const CompoundType* peaks = c;
                bool binnedFallback = false;
                if (mode == 1 || mode == 2) {
                    try {
                        derived.reset(c->getCentroidCompound());
                        // No centroids (no peaks, or all at m/z 0): the copy the
                        // centroiding returns then is no centroided compound.
                        binnedFallback = !derived || !derived->isCentroided();
                        if (!binnedFallback && mode == 1)
                            derived.reset(derived->getBinnedCompound(1.0f));
                    } catch (const GCMSScanException&) {
                        binnedFallback = true;
                    } catch (const std::exception&) {
                        binnedFallback = true;
                    }
                }
                if (binnedFallback) {
                    std::cerr << kCentroidFallback << std::endl;
                    // Starts again from the stored compound. This call stands outside the try
                    // block, so an exception from it ends the export.
                    derived.reset(c->getBinnedCompound(1.0f));
                }
                if (derived)
                    peaks = derived.get();
                const std::vector<V>& ions = *peaks->getIons();
                const std::vector<T> relative = peaks->getRelativeIntensities();
                // The shorter length bounds the loop, so both vectors can be indexed by k.
                const std::size_t n = std::min(ions.size(), relative.size());
                // After a fallback there are no centroid widths, and mode 2 then writes 0.00 for
                // every peak.
                const std::vector<double>* widths = binnedFallback ? nullptr
                                                                   : peaks->getCentroidCounts();
                // Mode 2 writes no RESOLUTION line, so the import would use its preset of 1.0 for
                // such a record.
                if (mode == 0 || mode == 1) {
                    text += "\nRESOLUTION:";
                    appendFixed(text, peaks->getBinWidth(), 4, 0);
                }
                if (mode >= 0 && mode <= 2) {
                    text += "\nNUM PEAKS:";
                    appendInteger(text, (long long)n, 0);
                    for (std::size_t k = 0; k < n; ++k) {
                        // Breaks the line before peaks 0, 5, 10 and so on. Peak lines thus begin
                        // with '(', the character by which the import recognises them.
                        if (k % 5 == 0)
                            text += '\n';
                        text += '(';
                        // For a peak at 73 with relative intensity 999, mode 1 writes "(  73  999)
                        // " and mode 0 writes "( 73.000000  999) ".
                        if (mode == 1) {
                            appendFixed(text, double(ions[k]), 0, 4);
                        } else {
                            appendFixed(text, double(ions[k]), 6, 10);
                        }
                        text += ' ';
                        if (mode == 2) {
                            const double width =
                                widths && k < widths->size() ? (*widths)[k] : 0.0;
                            appendFixed(text, width, 2, 5);
                            text += ' ';
                        }
                        appendInteger(text, (long long)relative[k], 4);
                        text += ") ";
                    }
                }
                // The first newline ends the record's last line and the second makes the blank
                // line that separates records.
                text += "\n\n";
                out << text;
            }
            out << "\n\n";
            // Closing flushes the buffered text, so the test must come after it. A failed write
            // earlier leaves the stream in its failed state, so this one test covers the whole
            // file.
            out.close();
            if (!out)
                throw IOException("Error writing data to library file.");
        },
        "Error opening library file for writing.", "Error writing data to library file.");
}

// These member templates are defined in a source file, so other translation units can link only to
// the type pairs instantiated here. A new pair needs its own use of the macro.
#define GCMS_INSTANTIATE_MSL(T, V)                                                              \
    template LibrarySearch<T, V>* LibrarySearch<T, V>::importMSL(const char*);                 \
    template void LibrarySearch<T, V>::exportMSL(const char*, int) const;                      \
    template std::string LibrarySearch<T, V>::trim(const std::string&);                        \
    template bool LibrarySearch<T, V>::fromString(double&, const std::string&);                \
    template bool LibrarySearch<T, V>::fromString(float&, const std::string&);                 \
    template bool LibrarySearch<T, V>::fromString(int&, const std::string&);

GCMS_INSTANTIATE_MSL(int, float)

#undef GCMS_INSTANTIATE_MSL

} // namespace gcms
