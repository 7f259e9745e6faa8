// The spectrum text reader: the separator chosen by line 1, the two token
// forms, which pairs are kept, CR LF, numbers whatever the locale, and the
// inputs that abandon a file (leaving the caller's vectors untouched).

#include "app/spectrumTextReader.h"

#include "gcms/model/Exceptions.h"
#include "support/CommaLocale.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The m/z value comes first and the intensity second, the reverse of the order in which the reader
// takes its two vectors.
typedef std::vector<std::pair<float, int> > Pairs;

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct ReaderCase {
    const char* name;
    const char* text;
    Pairs expected;
};

// GoogleTest finds this function through the type's namespace and prints the case's name instead
// of its raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

Pairs read(const std::string& text)
{
    std::istringstream in(text);
    std::vector<int> intensities;
    std::vector<float> ions;
    readSpectrumText(in, intensities, ions);
    // The loop below indexes both vectors by the number of ions, so they must have the same
    // length.
    EXPECT_EQ(intensities.size(), ions.size());
    Pairs pairs;
    for (std::size_t i = 0; i < ions.size(); ++i)
        pairs.emplace_back(ions[i], intensities[i]);
    return pairs;
}

class ReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, GivesThePairsInFileOrder)
{
    EXPECT_EQ(read(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    SpectrumText, ReaderCases,
    ::testing::Values(
        ReaderCase{"comma_pairs_on_one_line", "m/z,intensity\n41,120 42,75\n", {{41, 120}, {42, 75}}},
        ReaderCase{"zero_intensity_adds_nothing", "m/z,intensity\n41,120\n44,0\n", {{41, 120}}},
        ReaderCase{"colon_wins_over_comma", "m/z:int, counts\n41:120 42:75\n", {{41, 120}, {42, 75}}},
        ReaderCase{"colon_lines_and_runs_of_blanks", "mz:int\n41:120   42:75\n\n43:1000  \n",
                   {{41, 120}, {42, 75}, {43, 1000}}},
        ReaderCase{"last_line_without_line_end", "mz:int\n41:120 42:75", {{41, 120}, {42, 75}}},
        ReaderCase{"crlf_line_ends", "mz:int\r\n41:120 42:75\r\n43:1000\r\n", {{41, 120}, {42, 75}, {43, 1000}}},
        ReaderCase{"crlf_blank_form", "m/z intensity\r\n41 120\r\n42 75\r\n", {{41, 120}, {42, 75}}},
        ReaderCase{"exponent_intensity", "mz:int\n43:1e3\n", {{43, 1000}}},
        ReaderCase{"intensity_truncated", "mz:int\n43:12.9\n", {{43, 12}}},
        ReaderCase{"half_kept_as_zero", "mz:int\n43:0.5\n", {{43, 0}}},
        ReaderCase{"negative_skipped_with_separator", "mz:int\n43:-5 44:7\n", {{44, 7}}},
        ReaderCase{"huge_negative_skipped_before_conversion", "mz:int\n43:-3e9 44:7\n", {{44, 7}}},
        ReaderCase{"signs_and_decimal_mz", "mz:int\n+73.5:+120\n", {{73.5f, 120}}},
        ReaderCase{"blank_form_odd_count", "m/z intensity\n41 120 42", {{41, 120}}},
        ReaderCase{"blank_form_keeps_negative", "m/z intensity\n43 -5\n", {{43, -5}}},
        ReaderCase{"blank_form_any_white_space", "x\n41\t120\n42\n75\n", {{41, 120}, {42, 75}}},
        ReaderCase{"blank_form_stops_at_text", "x\n41 120 abc 42 75\n", {{41, 120}}},
        ReaderCase{"blank_form_truncates", "x\n43 12.9\n", {{43, 12}}},
        ReaderCase{"header_only", "mz:int\n", {}},
        ReaderCase{"empty_file", "", {}},
        ReaderCase{"unsorted_kept_in_file_order", "mz:int\n73:5 41:9\n", {{73, 5}, {41, 9}}}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// The last field is a piece of the message that must appear, not the whole message.
struct RefusedCase {
    const char* name;
    const char* text;
    const char* where;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedCases : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCases, AbandonTheFileAndNameTheLineAndToken)
{
    std::istringstream in(GetParam().text);
    // Filled beforehand so that a partial result would show. In the first case 41:120 is read
    // correctly before the bad token, and it must not reach the caller either.
    std::vector<int> intensities{7};
    std::vector<float> ions{7.0f};
    try {
        readSpectrumText(in, intensities, ions);
        FAIL() << "no exception";
    } catch (const gcms::ParserException& e) {
        EXPECT_NE(e.getMessage().find(GetParam().where), std::string::npos) << e.getMessage();
    }
    EXPECT_EQ(intensities, std::vector<int>{7});
    EXPECT_EQ(ions, std::vector<float>{7.0f});
}

INSTANTIATE_TEST_SUITE_P(
    SpectrumText, RefusedCases,
    ::testing::Values(
        RefusedCase{"token_without_separator", "mz:int\n41:120\n42:75 43\n", "line 3: '43'"},
        RefusedCase{"comma_where_colon_is_separator", "a:b,c\n41,120\n", "line 2: '41,120'"},
        RefusedCase{"intensity_not_a_number", "mz:int\n43:abc\n", "'43:abc'"},
        RefusedCase{"mz_not_a_number", "mz:int\n4x:12\n", "'4x:12'"},
        RefusedCase{"number_read_in_part", "mz:int\n43:12x\n", "'43:12x'"},
        RefusedCase{"empty_intensity", "mz:int\n43:\n", "'43:'"},
        RefusedCase{"nan_is_no_number", "mz:int\n43:nan\n", "'43:nan'"},
        RefusedCase{"infinity_is_no_number", "mz:int\ninf:12\n", "'inf:12'"},
        RefusedCase{"tab_does_not_separate", "mz:int\n41:120\t42:75\n", "line 2"},
        RefusedCase{"intensity_beyond_32_bits", "mz:int\n43:3e9\n", "'43:3e9'"},
        RefusedCase{"mz_beyond_float", "mz:int\n1e39:5\n", "'1e39:5'"},
        RefusedCase{"blank_form_intensity_beyond_32_bits", "x\n41 120 43 3e9\n", "pair 2"},
        RefusedCase{"blank_form_negative_beyond_32_bits", "x\n43 -3e9\n", "pair 1"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(SpectrumText, DecimalPointIsADotWhateverTheLocale)
{
    // New streams copy the global locale, so it is replaced before the reader runs.
    const std::locale previous = std::locale::global(commalocale::commaLocale());
    const Pairs separated = read("mz:int\n73.5:12.9\n");
    // 1.000 must be 1; where the dot groups thousands, it could be taken for 1000.
    const Pairs blank = read("x\n73.5 12.9 1.000 5\n");
    // Put back before the checks, so that a failure cannot leave the comma locale to the following
    // tests.
    std::locale::global(previous);
    EXPECT_EQ(separated, (Pairs{{73.5f, 12}}));
    EXPECT_EQ(blank, (Pairs{{73.5f, 12}, {1.0f, 5}}));
}

TEST(SpectrumFile, ReadsAPathWithNonAsciiLetters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name is given as UTF-8 bytes, so the test does not depend on the encoding of the source
    // file.
    const QString folder = dir.filePath(QString::fromUtf8("Spektren \xc3\xbc\xc3\x9f"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QString::fromUtf8("/Alanin \xc3\xa4.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mz:int\r\n73:999 74:80\r\n");
    // Closing flushes the text to disk before the reader opens the same path.
    file.close();

    std::vector<int> intensities;
    std::vector<float> ions;
    readSpectrumFile(path, intensities, ions);
    EXPECT_EQ(ions, (std::vector<float>{73, 74}));
    EXPECT_EQ(intensities, (std::vector<int>{999, 80}));
}

TEST(SpectrumFile, MissingFileIsAnErrorNotAnEmptySpectrum)
{
    QTemporaryDir dir;
    std::vector<int> intensities{1};
    std::vector<float> ions{1.0f};
    try {
        readSpectrumFile(dir.filePath("missing.csv"), intensities, ions);
        FAIL() << "no exception";
    } catch (const gcms::IOException& e) {
        EXPECT_NE(e.getMessage().find("cannot be opened"), std::string::npos) << e.getMessage();
    }
    // The earlier value is still there, so the failed call has not cleared the caller's vector.
    EXPECT_EQ(ions.size(), 1u);
}

} // namespace
