#ifndef TESTS_LIBRARY_LIBRARYTESTSUPPORT_H
#define TESTS_LIBRARY_LIBRARYTESTSUPPORT_H

// Scratch folders, fixture files and direct SQL look-ups for the library tests.

#include "gcms/library/LibrarySearch.h"
#include "gcms/model/Exceptions.h"
#include "gcms/model/GCMSSettings.h"
#include "gcms/model/GzStream.h"
#include "gcms/model/LibraryCompound.h"
#include "support/CapturedOutput.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <locale>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace libtest {

inline std::string dataPath(const std::string& relative)
{
    return std::string(TEST_DATA_DIR) + "/" + relative;
}

// A fresh folder per test, removed afterwards.
class ScratchDir {
public:
    ScratchDir()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("gcms_library_") + (info ? info->test_suite_name() : "x")
                           + "_" + (info ? info->name() : "y") + "_" + std::to_string(getpid());
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ScratchDir() { std::filesystem::remove_all(dir); }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
        return file(name);
    }
    std::string gunzip(const std::string& source, const std::string& name) const
    {
        igzstream in(source.c_str());
        std::ostringstream text;
        text << in.rdbuf();
        return write(name, text.str());
    }

private:
    std::filesystem::path dir;
};

// A separate connection for checking what the library wrote.
class Db {
public:
    explicit Db(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path;
        sqlite3_busy_timeout(db, 10000);
    }
    ~Db() { sqlite3_close(db); }
    sqlite3* get() const { return db; }

    // All rows as texts ("NULL" for a null column).
    std::vector<std::vector<std::string> > rows(const std::string& sql) const
    {
        std::vector<std::vector<std::string> > result;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
            return result;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(st);
        return result;
    }
    std::string value(const std::string& sql) const
    {
        const auto r = rows(sql);
        return r.empty() || r[0].empty() ? std::string("<no row>") : r[0][0];
    }
    long long count(const std::string& sql) const { return std::stoll(value(sql)); }
    int exec(const std::string& sql) const
    {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db = nullptr;
};

// One SDF record: a chain of `atoms` carbon atoms, the name, an optional
// retention index (none when negative) and the peak lines as given.
inline std::string sdfRecord(const std::string& name, const std::vector<std::string>& peaks,
                             double ri = -1, int atoms = 2)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << name << "\n  generated\n\n";
    char counts[64];
    std::snprintf(counts, sizeof counts, "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n", atoms,
                  atoms - 1);
    s << counts;
    for (int i = 0; i < atoms; ++i)
        s << "    " << i << ".0000    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n";
    for (int i = 1; i < atoms; ++i)
        s << "  " << i << "  " << i + 1 << "  1  0  0  0  0\n";
    s << "M  END\n>  <NAME>\n" << name << "\n\n";
    if (ri >= 0)
        s << ">  <ESTIMATED KOVATS RI>\n" << ri << "\n\n";
    s << ">  <MASS SPECTRAL PEAKS>\n";
    for (const std::string& p : peaks)
        s << p << "\n";
    s << "\n$$$$\n";
    return s.str();
}

// A MOL block in strict V2000 columns whose counts, and some bond lines'
// atom numbers, fill their three-character columns and so run together: a
// ring of `atoms` carbon atoms (100 or more) with one chord from atom 1 to
// the middle one; atom 2 lies at (-1000, -1000.5), whose coordinates fill
// their ten-character columns. `atomList` and `bondList` receive what the
// block holds.
inline std::string wideMolBlock(int atoms,
                                std::vector<std::pair<std::string, std::pair<double, double> > >&
                                    atomList,
                                std::vector<std::pair<std::pair<int, int>, int> >& bondList)
{
    atomList.clear();
    bondList.clear();
    for (int i = 1; i <= atoms; ++i)
        atomList.push_back({i == 1 ? "N" : "C", i == 2 ? std::make_pair(-1000.0, -1000.5)
                                                       : std::make_pair(i * 0.5, -0.25 * i)});
    for (int i = 1; i <= atoms; ++i)
        bondList.push_back({{i, i % atoms + 1}, i % 2 + 1});
    bondList.push_back({{1, atoms / 2}, 1});

    std::string s = "Wide\n  generated\n\n";
    char line[96];
    std::snprintf(line, sizeof line, "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n", atoms,
                  int(bondList.size()));
    s += line;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(4);
    for (const auto& a : atomList)
        out << std::setw(10) << a.second.first << std::setw(10) << a.second.second
            << std::setw(10) << 0.0 << ' ' << std::left << std::setw(3) << a.first << std::right
            << " 0  0  0  0  0  0  0  0  0  0\n";
    s += out.str();
    for (const auto& b : bondList) {
        std::snprintf(line, sizeof line, "%3d%3d%3d  0  0  0  0\n", b.first.first,
                      b.first.second, b.second);
        s += line;
    }
    return s + "M  END\n";
}

// The message of the exception of the family that `f` throws.
inline std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const gcms::GCMSScanException& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

// What f returns, run with standard output captured; what it wrote goes to
// `out` when given.
template <typename F>
auto quietly(F f, std::string* out = nullptr) -> decltype(f())
{
    decltype(f()) result{};
    const std::string text = captured::stdoutOf([&] { result = f(); });
    if (out)
        *out = text;
    return result;
}

// A number as text, '.' as the decimal point.
inline double num(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    return v;
}

// The records of msl/tms_library.msl as read here, independently of the
// library's readers: every "KEY:value" line (value without leading blanks)
// and every "(m/z intensity)" group.
struct TmsRecord {
    std::map<std::string, std::string> items;
    std::vector<std::pair<double, double> > peaks;
};

inline std::vector<TmsRecord> readTmsLibrary()
{
    std::vector<TmsRecord> records;
    std::ifstream in(dataPath("msl/tms_library.msl"));
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            open = false;
            continue;
        }
        if (!open) {
            records.emplace_back();
            open = true;
        }
        if (line[0] == '(') {
            std::istringstream groups(line);
            groups.imbue(std::locale::classic());
            char opening, closing;
            double mz, intensity;
            while (groups >> opening >> mz >> intensity >> closing)
                records.back().peaks.push_back({mz, intensity});
            continue;
        }
        const std::size_t colon = line.find(':');
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        records.back().items[line.substr(0, colon)] = value;
    }
    return records;
}

// The compounds of an in-memory library in library order.
inline std::vector<gcms::LibraryCompound<int, float>*>
inLibraryOrder(const gcms::LibrarySearch<int, float>& lib)
{
    std::vector<gcms::LibraryCompound<int, float>*> result;
    std::unique_ptr<gcms::Library<int, float>::LibraryIterator> it(lib.createIterator());
    if (lib.size() == 0)
        return result;
    do
        result.push_back(it->getCompound());
    while (it->next());
    return result;
}

inline std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

typedef std::vector<std::pair<float, int> > Peaks;

// The ions and values of raw peaks, in new vectors for a compound to own.
inline void splitPeaks(const Peaks& peaks, std::vector<int>*& values, std::vector<float>*& ions)
{
    values = new std::vector<int>();
    ions = new std::vector<float>();
    for (const auto& p : peaks) {
        ions->push_back(p.first);
        values->push_back(p.second);
    }
}

// A library compound from raw peaks; retention time in milliseconds, as the
// data model keeps it.
inline gcms::LibraryCompound<int, float>* libraryCompound(const std::string& name, double ri,
                                                          const Peaks& peaks, double rt = -1,
                                                          const std::string& source = "test")
{
    std::vector<int>* values = nullptr;
    std::vector<float>* ions = nullptr;
    splitPeaks(peaks, values, ions);
    gcms::LibraryCompound<int, float>* c =
        new gcms::LibraryCompound<int, float>(rt, values, ions, 1.0f, source);
    c->setName(name);
    c->setRI(ri);
    return c;
}

// A measured compound from raw peaks.
inline gcms::Compound<int, float>* compound(const std::string& name, double ri, const Peaks& peaks,
                                            double rt = -1)
{
    std::vector<int>* values = nullptr;
    std::vector<float>* ions = nullptr;
    splitPeaks(peaks, values, ions);
    gcms::Compound<int, float>* c = new gcms::Compound<int, float>(rt, values, ions, 1.0f);
    c->setName(name);
    c->setRI(ri);
    return c;
}

// Restores the search settings a test changes.
class SearchSettings {
public:
    SearchSettings()
        : useRIWeight(gcms::GCMSSettings::useRIWeight),
          useSpectralScore(gcms::GCMSSettings::useSpectralScore)
    {
    }
    ~SearchSettings()
    {
        gcms::GCMSSettings::useRIWeight = useRIWeight;
        gcms::GCMSSettings::useSpectralScore = useSpectralScore;
    }

private:
    bool useRIWeight, useSpectralScore;
};

} // namespace libtest

#endif
