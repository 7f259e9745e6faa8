/*
 * Compares an unlabelled with a labelled spectrum and yields one label MID per ion cluster of the
 * unlabelled one, in cluster order. The constructor stores both spectra and the window, then runs
 * one of two modes. identifyByCorrection cuts the same m/z window from both spectra and lets
 * labelFitResult fit the label fractions; identifyByShift looks for a labelled cluster of similar
 * shape at the same or a higher m/z and encodes the distance as the length of the MID. In both,
 * {-1} marks a cluster without label information.
 */
#include "fragments/lableIdentificator.h"

#include "fragments/labelFitResult.h"
#include "gcms/model/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <list>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace {

const double kMinClusterShare = 0.1;

// Sum of intensity ratios (each ion over the ion before it) of the ions whose
// whole m/z lies in (frag, frag + k]; compares the isotope shapes of an
// unlabelled and a labelled cluster independently of their heights.
double ratioSum(const lableIdentificator::MeasuredSpectrum& spectrum, float frag, int k)
{
    const std::vector<float>& ions = *spectrum.getIons();
    const std::vector<int>& values = *spectrum.getValues();
    const double low = frag;
    const double high = static_cast<double>(frag) + k;
    double sum = 0.0;
    // Starts at 1 because each ratio needs a preceding ion. For frag 100, k = 2 and intensities
    // 1000, 100, 20 at m/z 100 to 102 the sum is 0.1 + 0.2 = 0.3.
    for (std::size_t i = 1; i < ions.size(); ++i) {
        const double w = std::trunc(static_cast<double>(ions[i]));
        if (w > high)
            break; // ions ascend
        if (low < w)
            sum += static_cast<double>(values[i]) / static_cast<double>(values[i - 1]);
    }
    return sum;
}

std::list<reducedFragment> clustersOf(const boost::shared_ptr<lableIdentificator::MeasuredSpectrum>& spectrum)
{
    if (!spectrum)
        return std::list<reducedFragment>();
    gcms::IonClusterList clusters;
    return spectrum->getIonClusters(clusters, kMinClusterShare);
}

} // namespace

lableIdentificator::lableIdentificator(const boost::shared_ptr<MeasuredSpectrum>& unlabelledSpectrum_,
                                       const boost::shared_ptr<MeasuredSpectrum>& labelledSpectrum_,
                                       std::size_t window_, bool tracerMatchesMolecule)
    : window(window_), labelledSpectrum(labelledSpectrum_), unlabelledSpectrum(unlabelledSpectrum_)
{
    if (tracerMatchesMolecule)
        identifyByCorrection();
    else
        identifyByShift();
}

lableIdentificator::~lableIdentificator() = default;

std::vector<double> lableIdentificator::denseIntensities(const boost::shared_ptr<MeasuredSpectrum>& spectrum)
{
    std::vector<double> dense;
    if (!spectrum)
        return dense;
    for (float mz : *spectrum->getIons()) {
        // The negated form also rejects NaN. The test has to come before the vector is sized,
        // since m/z decides its length and its indices.
        if (!(mz >= 0.0f && mz <= kMaxDenseMz)) {
            std::ostringstream message;
            message.imbue(std::locale::classic());
            message << "Spectrum m/z " << mz << " is outside 0 to " << kMaxDenseMz
                    << "; no intensity vector built.";
            throw gcms::SpectrumException(message.str().c_str());
        }
    }

    // Built from fresh vectors like every spectrum, so an empty one gives the
    // usual empty-spectrum and normalisation warnings.
    const std::vector<int>& measured = *spectrum->getValues();
    // Both copies are made before either pointer is released, so a failed second allocation does
    // not leak the first.
    auto copiedValues = std::make_unique<std::vector<float> >(measured.begin(), measured.end());
    auto copiedIons = std::make_unique<std::vector<float> >(*spectrum->getIons());
    gcms::Spectrum<float, float> normalized(copiedValues.release(), copiedIons.release());
    normalized.normalize(1, 1.0);
    const std::vector<float>& ions = *normalized.getIons();
    const std::vector<float>& values = *normalized.getValues();
    if (ions.empty())
        return dense;
    // Relies on ascending ions: the last one sets the length, so 200.3 gives 201 entries. Of two
    // ions with the same whole m/z the later one stays.
    dense.assign(static_cast<std::size_t>(ions.back()) + 1, 0.0);
    for (std::size_t i = 0; i < ions.size(); ++i)
        dense[static_cast<std::size_t>(ions[i])] = values[i];
    return dense;
}

void lableIdentificator::identifyByCorrection()
{
    const std::vector<double> U = denseIntensities(unlabelledSpectrum);
    const std::vector<double> L = denseIntensities(labelledSpectrum);
    const std::list<reducedFragment> clusters = clustersOf(unlabelledSpectrum);

    mids.clear();
    mids.reserve(clusters.size());
    std::vector<double> labelledWindow;
    std::vector<double> unlabelledWindow;
    for (const reducedFragment& cluster : clusters) {
        const std::size_t s = static_cast<std::size_t>(cluster.getFrag());
        const int following = cluster.getFollowingCount();
        // A following count of 2 and a window of 5 give n = 7, so m/z s to s + 6 is covered; a
        // negative count is taken as 0 rather than wrapping round in size_t.
        const std::size_t n = window + static_cast<std::size_t>(following > 0 ? following : 0);
        labelledWindow.assign(n, 0.0);
        unlabelledWindow.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            // Positions past the end of a spectrum keep the assigned 0.
            if (s + i < L.size())
                labelledWindow[i] = L[s + i];
            if (s + i < U.size())
                unlabelledWindow[i] = U[s + i];
        }
        mids.push_back(labelFitResult(labelledWindow, unlabelledWindow, kCorrection).getValues());
    }
}

void lableIdentificator::identifyByShift()
{
    const std::list<reducedFragment> unlabelled = clustersOf(unlabelledSpectrum);
    const std::list<reducedFragment> labelled = clustersOf(labelledSpectrum);

    // (whole fragment m/z, best shift) of every investigated cluster.
    std::vector<std::pair<int, int> > records;
    std::ostringstream log;
    log.imbue(std::locale::classic());
    for (const reducedFragment& x : unlabelled) {
        const float fX = x.getFrag();
        bool isolated = true;
        for (const reducedFragment& y : unlabelled) {
            const float fY = y.getFrag();
            if (fY == fX)
                continue;
            // Truncation widens the limit: a gap of 4.9 counts as 4, so neighbours must be at
            // least 5 m/z away for a cluster to be investigated.
            const float difference = std::trunc(fX - fY);
            if (difference >= -4.0f && difference <= 4.0f) {
                isolated = false;
                break;
            }
        }
        if (!isolated)
            continue;

        log << "*********************\n"
            << "Frag to investigate: " << fX << '\n';
        int bestShift = -1;
        int bestMatch = 0;
        double bestDifference = 1000.0;
        const double upper = static_cast<double>(fX) + static_cast<double>(window);
        for (const reducedFragment& y : labelled) {
            const float fY = y.getFrag();
            if (!(fX <= fY && static_cast<double>(fY) <= upper))
                continue;
            const int k = std::min(x.getFollowingCount(), y.getFollowingCount());
            // Both pointers are non-null here, because clustersOf returns no clusters for a
            // missing spectrum and the loops would not run.
            const double sU = ratioSum(*unlabelledSpectrum, fX, k);
            const double sL = ratioSum(*labelledSpectrum, fY, k);
            const double d = std::fabs(sL - sU);
            log << fY << ' ' << d << '\n';
            const int shift = static_cast<int>(fY - fX);
            // Only whole shifts divisible by 3, including 0, can win; the strict comparison leaves
            // the first of equal matches in place. Without a difference below 1000 bestShift stays
            // -1.
            if (d < bestDifference && shift % 3 == 0) {
                bestShift = shift;
                bestMatch = static_cast<int>(fY);
                bestDifference = d;
            }
        }
        log << "Best match: " << bestMatch << '\n';
        records.emplace_back(static_cast<int>(fX), bestShift);
    }
    std::cout << log.str() << std::flush;

    mids.clear();
    mids.reserve(unlabelled.size());
    for (const reducedFragment& c : unlabelled) {
        int shift = -1;
        for (const auto& record : records) {
            if (static_cast<float>(record.first) == c.getFrag()) {
                shift = record.second;
                break;
            }
        }
        // Shift 3 becomes {0, 0, 1}, of which addLabelConstraint::filterByShift uses the length.
        // Shift 0 and the -1 of unmatched or uninvestigated clusters both become {-1}, which that
        // filter takes as nothing to filter by.
        if (shift >= 1) {
            std::vector<double> mid(static_cast<std::size_t>(shift), 0.0);
            mid.back() = 1.0;
            mids.push_back(mid);
        } else {
            mids.push_back(std::vector<double>(1, -1.0));
        }
    }
}
