#ifndef GCMS_RAWDATA_GCMSANALYZER_H
#define GCMS_RAWDATA_GCMSANALYZER_H

// From the raw data of one run to deconvolved compounds. analyze() runs a
// peak detector over the chromatogram of every ion (and can align the maxima
// of peaks of neighbouring ions); deconvolute() sorts peaks into time bins of
// 1/r scan (r = GCMSSettings::peakMaximumResolution) by their interpolated
// maxima, finds components (co-eluting peaks) where the Mexican-hat filtered
// bin totals rise above 5, builds each component's model peak from its
// sharpest clean peaks, fits every peak as a straight baseline plus a scaled
// model, and turns each component into a Compound: the fitted intensities at
// the model's apex, one peak description per ion, the model peak, retention
// time and index.
//
// The run must be a GCMSDiskScan (its data mode and calibration are read);
// it is not owned. The analyser owns its detector; compounds go to the
// caller, who deletes them.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/Compound.h"
#include "gcms/model/Peak.h"
#include "gcms/model/ProgressListener.h"
#include "gcms/rawdata/AbstractPeakDetector.h"
#include "gcms/rawdata/GCMSDiskScan.h"
#include "gcms/rawdata/GCMSScan.h"

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace gcms {

// One time bin of 1/r scan: its peaks and the sum of their apex values.
struct PeakBin {
    std::list<Peak<int, float>*> peaks;
    double sum = 0.0;
    std::uint32_t index = 0;
    std::int32_t reserved = -1;
};

// Co-eluting peaks: the bins first .. last and their peaks.
struct PeakComponent {
    PeakComponent(std::uint64_t first_, std::uint64_t last_, const std::vector<Peak<int, float>*>& peaks_)
        : first(first_), last(last_), peaks(peaks_)
    {
    }
    std::uint64_t first;
    std::uint64_t last;
    std::vector<Peak<int, float>*> peaks;
};

// The summed traces of a component's model peaks, one value per scan from
// first to last; apex is the first scan of the largest sum.
struct ModelPeak {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t apex = 0;
    std::vector<double> values;
    // PeakException "ModelPeakException: No such scan." outside first .. last.
    double valueAt(std::uint32_t scan) const;
};

// Peaks of adjacent ions gathered while their maxima are aligned.
struct PeakGroup {
    std::list<Peak<int, float>*> peaks;
    float ion = 0.0f;
    std::uint64_t maxScan = 0;
    bool done = false;
};

class GCMSAnalyzer {
public:
    typedef Peak<int, float> PeakType;

    // Reads the run's noise factor into the analyser and the detector.
    // GCMSAnalyzerException when the run is not a GCMSDiskScan (the
    // detector is deleted then).
    GCMSAnalyzer(GCMSScan<int, float>* run, AbstractPeakDetector<int, float>* detector);
    ~GCMSAnalyzer();
    GCMSAnalyzer(const GCMSAnalyzer&) = delete;
    GCMSAnalyzer& operator=(const GCMSAnalyzer&) = delete;

    void setMinPeaksPerComponent(std::uint64_t count) { minPeaksPerComponent = count; }
    std::uint64_t getMinPeaksPerComponent() const { return minPeaksPerComponent; }
    void addProgressListener(ProgressListener* listener) { progressListeners.insert(listener); }
    void removeProgressListener(ProgressListener* listener) { progressListeners.erase(listener); }

    // Detects the peaks of every ion chromatogram; listeners hear of ions 0,
    // 100, 200, ... and finally of all, and may cancel at those calls (then
    // false, with the peaks found so far). With reorder, and a run not in
    // data mode 2, the maxima are aligned afterwards. A run noise factor of 0
    // or NaN (noise not analysed) would reject every peak:
    // GCMSAnalyzerException.
    bool analyze(bool reorder, const float& scanWindow, const float& ionDistance);
    // Groups peaks of successive ions (at most ionDistance apart) whose
    // maxima lie within scanWindow scans and moves each group's maxima to
    // that of their sum. GCMSAnalyzerException "Invalid interpolated max
    // scan." for a maximum outside the run, "Unexpected end during ion
    // search." for an ion missing from the run's list.
    void reorderPeaks(float scanWindow, float ionDistance);

    // Deconvolves a copy of the peaks over numberOfScans scans from
    // startScan; the parameter is the filter's half-width in scans
    // (GCMSAnalyzerException when r * parameter truncates below 1). Peaks
    // outside the bins are reported on standard error and left out.
    void deconvolute(const std::list<PeakType>& peaks, unsigned numberOfScans, unsigned startScan,
                     double deconvolutionParameter);
    // The analyser's own peaks over the whole run, parameter
    // GCMSSettings::deconvolutionParameter.
    void deconvolute();

    std::list<PeakType> getPeaks() const { return peaks; }
    std::vector<Compound<int, float>*> getCompounds() const { return compounds; }
    std::vector<double> getBinTotals() const;
    static void deletePeaks(std::vector<PeakType*>& peaks);

    // The derivative-gated baseline analysis.
    BaselineStatistics calculateBaselineStatistics(const std::vector<int>& values,
                                                   const std::vector<float>& derivative,
                                                   const std::uint64_t& w) const;
    // Median width (in bins) of the strongest fifth (and one) of the peaks in
    // the bin totals of the last binning; 0 without peaks.
    double estimatePeakWidth() const;

    // The steps of a deconvolution.
    void binPeaks(unsigned numberOfScans, unsigned startScan);
    void findComponents(double deconvolutionParameter);
    // c0, c1, c2 of peak = c0 + c1 * scan + c2 * model over their common
    // scans (8 significant digits); empty for fewer than 3 common scans or a
    // failed fit.
    std::vector<double> fitModelPeak(const PeakType& peak, const ModelPeak& model) const;
    // Sets and returns the peak's integral: c2 times the model (or, without
    // GCMSSettings::modelPeakFlag, times the peak's own trace) over their
    // common scans.
    double calculateModelIntegral(const ModelPeak& model, double c2, PeakType& peak) const;
    const std::vector<PeakBin>& getBins() const { return bins; }
    const std::vector<PeakComponent>& getComponents() const { return components; }

private:
    void createGroup(PeakType* peak, std::int64_t bin, std::int64_t window, std::int64_t binCount,
                     std::vector<std::list<PeakGroup*>>& groupBins, std::list<std::unique_ptr<PeakGroup>>& groups);
    void buildCompound(const PeakComponent& component);
    bool notify(std::uint32_t done, std::uint32_t total);

    std::uint64_t minPeaksPerComponent;
    GCMSDiskScan<int, float>* run;
    std::list<PeakType> peaks;
    std::vector<PeakBin> bins;
    std::vector<PeakComponent> components;
    std::vector<Compound<int, float>*> compounds;
    double noiseFactor;
    std::set<ProgressListener*> progressListeners;
    std::unique_ptr<AbstractPeakDetector<int, float>> detector;
    // Position of each peak in the list, for the order of equally sharp peaks.
    std::unordered_map<const PeakType*, std::size_t> detectionOrder;
};

} // namespace gcms

#endif
