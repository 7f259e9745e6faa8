#ifndef FRAGMENTS_LABLEIDENTIFICATOR_H
#define FRAGMENTS_LABLEIDENTIFICATOR_H

// Label distributions (label MIDs) from an unlabelled and a labelled spectrum
// of the same compound, one per ion cluster of the unlabelled spectrum
// (minimum share 0.1 percent), in cluster order. All work happens in the
// constructor; the spectra are shared and only read.
//
// Fit mode (tracer atoms of the molecule): each cluster's labelled window is
// fitted by shifted copies of its unlabelled window; {-1} for an empty window.
// Shift mode (tracer from elsewhere): for every isolated cluster the mass
// shift to the best-matching labelled cluster is searched; a shift s >= 1
// gives s entries, all 0 but the last, which is 1; otherwise {-1}. The search
// writes its progress lines to standard output.

#include "gcms/model/Spectrum.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <vector>

class lableIdentificator {
public:
    typedef gcms::Spectrum<int, float> MeasuredSpectrum;

    // Dense intensity vectors refuse m/z above this: a corrupt file must not
    // make them allocate without bound.
    static constexpr float kMaxDenseMz = 100000.0f;
    // Per-label-atom correction of the first two entries in fit mode.
    static constexpr double kCorrection = 0.010934;

    lableIdentificator(const boost::shared_ptr<MeasuredSpectrum>& unlabelledSpectrum,
                       const boost::shared_ptr<MeasuredSpectrum>& labelledSpectrum, std::size_t window,
                       bool tracerMatchesMolecule);
    virtual ~lableIdentificator();

    std::vector<std::vector<double> > getMIDs() const { return mids; }

    // Intensities normalised to sum 1, indexed by whole m/z (a later ion of
    // the same whole m/z replaces the earlier one); empty for an empty
    // spectrum, which warns on standard output like any empty spectrum. Throws gcms::SpectrumException for an m/z that is negative,
    // not a number or above kMaxDenseMz.
    static std::vector<double> denseIntensities(const boost::shared_ptr<MeasuredSpectrum>& spectrum);

private:
    void identifyByCorrection();
    void identifyByShift();

    std::size_t window;
    std::vector<std::vector<double> > mids;
    boost::shared_ptr<MeasuredSpectrum> labelledSpectrum;
    boost::shared_ptr<MeasuredSpectrum> unlabelledSpectrum;
};

#endif
