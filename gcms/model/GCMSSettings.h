#ifndef GCMS_MODEL_GCMSSETTINGS_H
#define GCMS_MODEL_GCMSSETTINGS_H

#include <cstdint>
#include <istream>
#include <ostream>
#include <set>
#include <utility>

namespace gcms {

// Process-wide analysis parameters, read directly by the code that needs
// them. They change only when a settings block is read; nothing locks them,
// so read() and load() must not run while other threads use the library.
class GCMSSettings {
public:
    GCMSSettings() = delete;

    // Persisted, in block order.
    static double spare1;
    static double spare2;
    static double spare3;
    static double centroidIntensityFraction;
    static double spare4;
    static double spare5;
    static double spare6;
    static double derivativeStartThreshold;
    static double derivativeEndThreshold;
    static double spare7;
    static double signalToNoiseThreshold;
    static double deconvolutionParameter;
    static std::uint32_t peakMaximumResolution;
    static std::uint32_t minPeaksPerComponent;
    static double riSigma;
    static double forwardSimilarityWeight;
    static double reverseSimilarityWeight;
    static double factor_mz;
    static double factor_intensity;
    static double unmatchedPeakWeight;
    static float librarySearchBinWidth;
    static bool useRIWeight;
    static bool spareFlag;
    static bool useSpectralScore;
    static double quantIonMinDistance;
    static double quantIonMaxPeakQuality;
    static std::set<std::pair<float, float>> quantIonExclusionRanges;

    // Not persisted.
    static std::int32_t reducedSearchMinHits;
    static std::int32_t reducedSearchFragmentCount;
    static double sqlSearchMinScore;
    static bool modelPeakFlag;
    static std::set<std::pair<float, float>> libraryIonExclusionRanges;
    // Share of a component's largest intensity below which the deconvolution
    // drops an ion.
    static double componentIonIntensityFraction;

    // The block: settings in the order above, little-endian, booleans as one
    // byte, the ranges as a u32 count and (low, high) f32 pairs, then the f64
    // checksum spare1 + forwardSimilarityWeight + derivativeStartThreshold +
    // count. 187 bytes without ranges. A failed stream after writing throws
    // GCMSSettingsException "Error writing settings.".
    static void write(std::ostream& out);
    // GCMSSettingsException "Invalid file" on a checksum mismatch (the values
    // of the block are kept then), and also on a block that ends early or
    // holds a range that is not a number (then nothing is changed).
    static void read(std::istream& in);
    // GCMSSettingsException "Error writing to file." when the file cannot be
    // created or written.
    static void save(const char* fileName);
    // A file that cannot be opened changes nothing and is not reported.
    static void load(const char* fileName);
};

} // namespace gcms

#endif
