/*
 * Holds the process-wide analysis parameters with their start values and moves most of them to and
 * from one binary block. Two pointer tables fix the order of the double fields for writing and
 * reading alike, so the two directions stay in step. Writing ends with a checksum over three
 * settings and the range count. Reading parses into locals, then assigns, then compares the
 * checksum, and the file functions only add opening and closing around the same block code.
 */
#include "gcms/model/GCMSSettings.h"

#include "gcms/model/BinaryIO.h"
#include "gcms/model/Exceptions.h"

#include <cmath>
#include <fstream>

namespace gcms {

double GCMSSettings::spare1 = 10.0;
double GCMSSettings::spare2 = -10.0;
double GCMSSettings::spare3 = 20.0;
double GCMSSettings::centroidIntensityFraction = 0.5;
double GCMSSettings::spare4 = 10.0;
double GCMSSettings::spare5 = -5.0;
double GCMSSettings::spare6 = 30.0;
double GCMSSettings::derivativeStartThreshold = 10.0;
double GCMSSettings::derivativeEndThreshold = -5.0;
double GCMSSettings::spare7 = 20.0;
double GCMSSettings::signalToNoiseThreshold = 20.0;
double GCMSSettings::deconvolutionParameter = 1.0;
std::uint32_t GCMSSettings::peakMaximumResolution = 10;
std::uint32_t GCMSSettings::minPeaksPerComponent = 10;
double GCMSSettings::riSigma = 20.0;
double GCMSSettings::forwardSimilarityWeight = 0.5;
double GCMSSettings::reverseSimilarityWeight = 0.5;
double GCMSSettings::factor_mz = 2.0;
double GCMSSettings::factor_intensity = 0.6;
double GCMSSettings::unmatchedPeakWeight = 1.0;
float GCMSSettings::librarySearchBinWidth = 0.3f;
bool GCMSSettings::useRIWeight = true;
bool GCMSSettings::spareFlag = true;
bool GCMSSettings::useSpectralScore = true;
double GCMSSettings::quantIonMinDistance = 0.5;
double GCMSSettings::quantIonMaxPeakQuality = 1.0;
std::set<std::pair<float, float>> GCMSSettings::quantIonExclusionRanges;

// writeBlock() and read() do not touch the fields from here on, so loading a file leaves them at
// their current values.
std::int32_t GCMSSettings::reducedSearchMinHits = 3;
std::int32_t GCMSSettings::reducedSearchFragmentCount = 5;
double GCMSSettings::sqlSearchMinScore = 0.8;
bool GCMSSettings::modelPeakFlag = true;
std::set<std::pair<float, float>> GCMSSettings::libraryIonExclusionRanges;
double GCMSSettings::componentIonIntensityFraction = 0.0;

namespace {

const char* const kInvalid = "Invalid file";

// The twelve leading f64 settings, in block order.
double* const kLeading[] = {
    &GCMSSettings::spare1, &GCMSSettings::spare2, &GCMSSettings::spare3,
    &GCMSSettings::centroidIntensityFraction, &GCMSSettings::spare4, &GCMSSettings::spare5,
    &GCMSSettings::spare6, &GCMSSettings::derivativeStartThreshold, &GCMSSettings::derivativeEndThreshold,
    &GCMSSettings::spare7, &GCMSSettings::signalToNoiseThreshold, &GCMSSettings::deconvolutionParameter,
};

// The six f64 settings that follow the two u32 settings. Reordering either table changes the file
// layout, and the compiler will not notice.
double* const kSearch[] = {
    &GCMSSettings::riSigma, &GCMSSettings::forwardSimilarityWeight, &GCMSSettings::reverseSimilarityWeight,
    &GCMSSettings::factor_mz, &GCMSSettings::factor_intensity, &GCMSSettings::unmatchedPeakWeight,
};

const std::size_t kLeadingCount = sizeof(kLeading) / sizeof(kLeading[0]);
const std::size_t kSearchCount = sizeof(kSearch) / sizeof(kSearch[0]);

// With the start values and no ranges this gives 10.0 + 0.5 + 10.0 + 0 = 20.5. Reader and writer
// share the function because the sums are compared exactly, so even the order of the additions has
// to match.
double checksum(double spare1, double forward, double start, std::uint32_t rangeCount)
{
    return spare1 + forward + start + static_cast<double>(rangeCount);
}

// Without ranges the block is 96 + 8 + 48 + 4 + 3 + 16 + 4 + 8 = 187 bytes, and each range adds 8.
// The stream is not tested here; write() and save() do that afterwards.
void writeBlock(std::ostream& out)
{
    for (double* field : kLeading)
        binio::write<double>(out, *field);
    binio::write<std::uint32_t>(out, GCMSSettings::peakMaximumResolution);
    binio::write<std::uint32_t>(out, GCMSSettings::minPeaksPerComponent);
    for (double* field : kSearch)
        binio::write<double>(out, *field);
    binio::write<float>(out, GCMSSettings::librarySearchBinWidth);
    binio::write<bool>(out, GCMSSettings::useRIWeight);
    binio::write<bool>(out, GCMSSettings::spareFlag);
    binio::write<bool>(out, GCMSSettings::useSpectralScore);
    binio::write<double>(out, GCMSSettings::quantIonMinDistance);
    binio::write<double>(out, GCMSSettings::quantIonMaxPeakQuality);
    // One count serves both the block and the checksum, so the reader can repeat the sum from what
    // it has read.
    const auto count = static_cast<std::uint32_t>(GCMSSettings::quantIonExclusionRanges.size());
    binio::write<std::uint32_t>(out, count);
    for (const auto& range : GCMSSettings::quantIonExclusionRanges) {
        binio::write<float>(out, range.first);
        binio::write<float>(out, range.second);
    }
    binio::write<double>(out, checksum(GCMSSettings::spare1, GCMSSettings::forwardSimilarityWeight,
                                       GCMSSettings::derivativeStartThreshold, count));
}

} // namespace

void GCMSSettings::write(std::ostream& out)
{
    writeBlock(out);
    // One test after the whole block is enough, because a stream that has failed stays failed.
    if (!out)
        throw GCMSSettingsException("Error writing settings.");
}

void GCMSSettings::read(std::istream& in)
{
    // Everything is read before anything is set, so a block that ends early
    // leaves the settings as they were.
    double leading[kLeadingCount];
    for (double& v : leading)
        v = binio::read<double>(in);
    const std::uint32_t resolution = binio::read<std::uint32_t>(in);
    const std::uint32_t minPeaks = binio::read<std::uint32_t>(in);
    double search[kSearchCount];
    for (double& v : search)
        v = binio::read<double>(in);
    const float binWidth = binio::read<float>(in);
    const bool riWeight = binio::read<bool>(in);
    const bool flag = binio::read<bool>(in);
    const bool spectralScore = binio::read<bool>(in);
    const double minDistance = binio::read<double>(in);
    const double maxQuality = binio::read<double>(in);
    std::uint32_t count = 0;
    // Tests all the fixed fields above at once, before the count is used. A range takes 2 * 4 = 8
    // bytes.
    if (!in || !binio::readCount(in, count, 2 * sizeof(float)))
        throw GCMSSettingsException(kInvalid);
    std::set<std::pair<float, float>> ranges;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float low = binio::read<float>(in);
        const float high = binio::read<float>(in);
        if (!in)
            throw GCMSSettingsException(kInvalid);
        // A NaN bound would break the ordering of the set.
        if (std::isnan(low) || std::isnan(high))
            throw GCMSSettingsException(kInvalid);
        // Equal pairs collapse in the set, while count keeps the stored number. The checksum below
        // needs that number: three stored ranges with one repeated leave two in the set but still
        // add 3.
        ranges.emplace(low, high);
    }
    // Last read of the block, and the last point at which a failure leaves the settings alone. If
    // one of the three summed settings is NaN, the comparison at the end fails whatever is stored
    // here, since NaN equals nothing.
    const double stored = binio::read<double>(in);
    if (!in)
        throw GCMSSettingsException(kInvalid);

    for (std::size_t i = 0; i < kLeadingCount; ++i)
        *kLeading[i] = leading[i];
    peakMaximumResolution = resolution;
    minPeaksPerComponent = minPeaks;
    for (std::size_t i = 0; i < kSearchCount; ++i)
        *kSearch[i] = search[i];
    librarySearchBinWidth = binWidth;
    useRIWeight = riWeight;
    spareFlag = flag;
    useSpectralScore = spectralScore;
    quantIonMinDistance = minDistance;
    quantIonMaxPeakQuality = maxQuality;
    // Swapping allocates nothing, so the assignments cannot stop half way.
    quantIonExclusionRanges.swap(ranges);

    // A complete block with a wrong checksum keeps its values: the caller is
    // told, and the block is what the file holds.
    if (stored != checksum(spare1, forwardSimilarityWeight, derivativeStartThreshold, count))
        throw GCMSSettingsException(kInvalid);
}

void GCMSSettings::save(const char* fileName)
{
    std::ofstream out;
    // Opening with trunc drops the previous contents before the new block is written, so a failure
    // after this point does not bring the old file back.
    if (fileName)
        out.open(fileName, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
    if (out.is_open())
        writeBlock(out);
    // Closing first: the block sits in the file buffer until then.
    out.close();
    // Covers a null name and a failed open too: close() on a file that is not open sets failbit,
    // so these cases end in the same exception as a failed write.
    if (!out)
        throw GCMSSettingsException("Error writing to file.");
}

void GCMSSettings::load(const char* fileName)
{
    // A null name is treated like a file that cannot be opened: the current settings stay.
    if (!fileName)
        return;
    std::ifstream in(fileName, std::ios_base::in | std::ios_base::binary);
    if (!in.is_open())
        return;
    // Once the file is open, errors are no longer passed over: an empty or damaged file throws
    // from read().
    read(in);
}

} // namespace gcms
