#ifndef GCMS_MODEL_SPECTRUM_H
#define GCMS_MODEL_SPECTRUM_H

// A mass spectrum: ions (m/z, type V) strictly ascending with one intensity
// (type T) per ion, plus scan number, retention time and index and the bin
// width. Instantiated for <int,float>, <float,float>, <double,double>,
// <int,int> and <float,int> in Spectrum.cpp.

#include "gcms/model/BaselineStatistics.h"
#include "gcms/model/Exceptions.h"
#include "gcms/model/ReducedFragment.h"

#include <cstddef>
#include <istream>
#include <limits>
#include <list>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

namespace gcms {

namespace spectrum_detail {
// Conversion that truncates toward zero like a cast, but clamps values an
// integral type cannot hold (and maps NaN to 0) instead of leaving it undefined.
template <typename To, typename From>
To truncatingCast(From x)
{
    if constexpr (std::is_integral<To>::value && std::is_floating_point<From>::value) {
        if (!(x == x))
            return To(0);
        if (x <= static_cast<From>(std::numeric_limits<To>::min()))
            return std::numeric_limits<To>::min();
        if (x >= static_cast<From>(std::numeric_limits<To>::max()))
            return std::numeric_limits<To>::max();
    }
    return static_cast<To>(x);
}
} // namespace spectrum_detail

template <typename T, typename V>
class Spectrum {
public:
    typedef T value_type;
    typedef V ion_type;

    // Takes ownership of both vectors (a null pointer stands for an empty
    // vector). Throws SpectrumException when the lengths differ; the vectors
    // are released in that case. Unsorted ions are sorted, the first value of
    // a duplicated ion is kept.
    Spectrum(std::vector<T>* values, std::vector<V>* ions);
    // Only for a record read that follows; holds two empty vectors meanwhile.
    Spectrum();
    // Deep copy; RT and RI through the source's getters; no baseline statistics.
    Spectrum(const Spectrum& other);
    // Moves everything as stored; lets createFromStream return by value cheaply.
    // The moved-from spectrum may only be destroyed.
    Spectrum(Spectrum&& other) noexcept;
    // Converting copy from a measured spectrum, for <double,double>,
    // <float,float> and <float,int>; conversion to an integral type truncates.
    template <typename T2, typename V2,
              typename = typename std::enable_if<
                  std::is_same<T2, int>::value && std::is_same<V2, float>::value
                  && !std::is_same<T, int>::value>::type>
    Spectrum(const Spectrum<T2, V2>& other);

    virtual ~Spectrum();

    // Deep copy of data, baseline statistics and the stored (not derived) RT and RI.
    Spectrum& operator=(const Spectrum& other);

    static Spectrum createFromStream(std::istream& in);

    const std::vector<V>* getIons() const { return ions; }
    const std::vector<T>* getValues() const { return values; }
    std::size_t size() const { return values->size(); }
    V& ionAt(std::size_t index) { return ions->at(index); }
    const V& ionAt(std::size_t index) const { return ions->at(index); }
    const T& valueAt(std::size_t index) const;

    int getScan() const { return scan; }
    void setScan(int scan_) { scan = scan_; }
    virtual double getRT() const { return rt; }
    void setRT(double rt_) { rt = rt_; }
    virtual double getRI() const;
    void setRI(double ri_) { ri = ri_; }
    float getBinWidth() const { return binWidth; }
    void setBinWidth(float width) { binWidth = width; }

    // Declared after getRT and getRI, so that the virtual table keeps its
    // order: destructor, getRT, getRI, setData.
    // Replaces both vectors and takes ownership. On a length mismatch it throws
    // SpectrumException, releases the given vectors and leaves the spectrum as
    // it was.
    virtual void setData(std::vector<T>* values, std::vector<V>* ions);
    // Calls setData through the virtual table.
    void assignData(std::vector<T>* values, std::vector<V>* ions);

    void setBaselineStatistics(const BaselineStatistics& statistics);
    const BaselineStatistics& getBaselineStatistics() const;
    bool hasBaselineStatistics() const { return baselineStatistics != nullptr; }

    // Value of the ion equal to `ion`; SpectrumException when there is none.
    T getValue(V ion) const;
    // Value of the nearest ion within `tolerance` (a tie goes to the lower
    // ion), else 0.
    T getNearestValue(V ion, double tolerance) const;
    // First largest value; end() for an empty spectrum.
    typename std::vector<T>::const_iterator getMaxValue() const;
    double getTotalIntensity() const;
    double getNorm() const;

    // mode 0: by the base peak, 1: by the sum, 2: by the Euclidean norm,
    // otherwise by 1; then times `factor`.
    void normalize(int mode, double factor);

    static bool ionIsFloatingPoint() { return std::is_floating_point<V>::value; }
    static bool valueIsFloatingPoint() { return std::is_floating_point<T>::value; }
    static void setRIFallback(bool on) { riFallback = on; }

    // Ion clusters holding at least `minSharePercent` of the total intensity,
    // ascending; the clusters themselves are appended to `clusters`. The third
    // argument is accepted for callers that pass one and is not read.
    std::list<reducedFragment> getIonClusters(IonClusterList& clusters, double minSharePercent,
                                              int unused = 0) const;

    // New plain spectrum owned by the caller. mode 1: each centroid gets the
    // group maximum, otherwise the sum of the intensities that entered it.
    Spectrum* getCentroidSpectrum(int mode) const;
    // New spectrum owned by the caller: per bin of `width` its centre and
    // largest value. Throws SpectrumException on a length mismatch or a bin
    // width that is not a positive finite number.
    static Spectrum* getBinnedSpectrum(const std::vector<T>& values, const std::vector<V>& ions,
                                       float width);
    // As above on this spectrum's data; RT and scan are carried over.
    Spectrum* getBinnedSpectrum(float width) const;

    // Byte-stream record. write throws SpectrumException when the stream fails;
    // read throws it on a short stream, an implausible count, bad data or a
    // checksum mismatch.
    void write(std::ostream& out) const;
    static void read(std::istream& in, Spectrum& spectrum);

protected:
    std::vector<V>* ions;
    std::vector<T>* values;
    BaselineStatistics* baselineStatistics;
    int scan;
    double rt;
    double ri;
    float binWidth;

private:
    static bool riFallback;
};

template <typename T, typename V>
template <typename T2, typename V2, typename>
Spectrum<T, V>::Spectrum(const Spectrum<T2, V2>& other)
    : ions(new std::vector<V>()), values(new std::vector<T>()), baselineStatistics(nullptr),
      scan(other.getScan()), rt(other.getRT()), ri(other.getRI()), binWidth(other.getBinWidth())
{
    values->reserve(other.getValues()->size());
    for (T2 v : *other.getValues())
        values->push_back(spectrum_detail::truncatingCast<T>(v));
    ions->reserve(other.getIons()->size());
    for (V2 x : *other.getIons())
        ions->push_back(spectrum_detail::truncatingCast<V>(x));
}

} // namespace gcms

#endif
