#include "gcms/rawdata/GCMSMemoryScan.h"

#include <iostream>

namespace gcms {

template <typename T, typename V>
GCMSMemoryScan<T, V>::GCMSMemoryScan(const char* baseName, ProgressListener* listener, bool baselineCorrection)
    : GCMSDiskScan<T, V>(baseName, baselineCorrection, true, listener)
{
    loadChromatograms(listener);
}

template <typename T, typename V>
GCMSMemoryScan<T, V>::GCMSMemoryScan(const char* baseName, bool baselineCorrection)
    : GCMSMemoryScan(baseName, nullptr, baselineCorrection)
{
}

template <typename T, typename V>
GCMSMemoryScan<T, V>::~GCMSMemoryScan() = default;

template <typename T, typename V>
void GCMSMemoryScan<T, V>::loadChromatograms(ProgressListener* listener)
{
    // In mode 0 the disk run's chromatograms are positions of every scan, not
    // the exact masses filed in memory, so its noise is measured from disk
    // first, as the disk run measures it.
    if (this->getDataMode() == 0)
        analyzeMissingNoise();
    chromatograms.reset(new ChromatogramProvider<T, V>(this->getFileName().c_str(), this->getDataProvider(), listener));
    // Otherwise measured from memory: the sampled chromatograms are the disk
    // run's and cost no file access.
    analyzeMissingNoise();
}

template <typename T, typename V>
void GCMSMemoryScan<T, V>::analyzeMissingNoise()
{
    if (this->getNoiseFactor() == 0) {
        std::cout << "INFORMATION: Noise was not analyzed before. Now analyzing noise..." << std::endl;
        this->analyzeNoise();
    }
}

template <typename T, typename V>
std::unique_ptr<Chromatogram<T>> GCMSMemoryScan<T, V>::getSIC(unsigned index)
{
    // Before the chromatograms are loaded (the noise analysis of mode 0).
    if (!chromatograms)
        return GCMSDiskScan<T, V>::getSIC(index);
    return chromatograms->getSIC(index);
}

template <typename T, typename V>
void GCMSMemoryScan<T, V>::setCoefficients(const std::vector<double>& coefficients)
{
    this->getDataProvider()->setCoefficients(coefficients);
    // Reloaded before the run, so that a noise analysis reads the new masses.
    chromatograms->reload();
    this->initialize(this->getFileName().c_str(), false);
}

template <typename T, typename V>
void GCMSMemoryScan<T, V>::setBaselineCorrection(bool on)
{
    if (on == this->isBaselineCorrected())
        return;
    GCMSDiskScan<T, V>::setBaselineCorrection(on);
    chromatograms->reload();
}

template <typename T, typename V>
void GCMSMemoryScan<T, V>::addProgressListener(ProgressListener* listener)
{
    GCMSDiskScan<T, V>::addProgressListener(listener);
    chromatograms->addProgressListener(listener);
}

template <typename T, typename V>
void GCMSMemoryScan<T, V>::removeProgressListener(ProgressListener* listener)
{
    GCMSDiskScan<T, V>::removeProgressListener(listener);
    chromatograms->removeProgressListener(listener);
}

template <typename T, typename V>
void GCMSMemoryScan<T, V>::setDataProvider(DataProvider<T, V>* provider)
{
    GCMSDiskScan<T, V>::setDataProvider(provider);
    chromatograms->setDataProvider(provider);
}

template class GCMSMemoryScan<int, float>;

} // namespace gcms
