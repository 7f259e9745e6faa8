#ifndef GCMS_RAWDATA_GCMSSCAN_H
#define GCMS_RAWDATA_GCMSSCAN_H

// The abstract view of one GC-MS run: scans numbered 0 .. getNumberOfScans()
// - 1, each a mass spectrum with its retention time. Only GCMSScan<int,
// float> is used.

#include "gcms/model/Spectrum.h"

#include <memory>

namespace gcms {

template <typename T, typename V>
class GCMSScan {
public:
    // The spectrum of one scan, owned by the caller.
    virtual std::unique_ptr<Spectrum<T, V>> getSpectrum(unsigned scan) = 0;
    virtual ~GCMSScan() = default;
    virtual unsigned getNumberOfScans() const = 0;
    // Number of distinct masses of the run.
    virtual unsigned getNumberOfIons() const = 0;
};

} // namespace gcms

#endif
