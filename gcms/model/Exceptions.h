#ifndef GCMS_MODEL_EXCEPTIONS_H
#define GCMS_MODEL_EXCEPTIONS_H

#include <string>

namespace gcms {

// Root of the library's exception family. Thrown and caught by value; the
// message reaches standard error when the exception is built, so a failure
// deep in a worker is visible even when a handler swallows it.
class GCMSScanException {
public:
    explicit GCMSScanException(const char* message);
    std::string getMessage() const { return message_; }

protected:
    // Writes the message once more, for the classes whose message is doubled.
    void repeatMessage() const;

private:
    std::string message_;
};

#define GCMS_DECLARE_EXCEPTION(Name, Base)                                     \
    class Name : public Base {                                                 \
    public:                                                                    \
        explicit Name(const char* message) : Base(message) {}                  \
    };

#define GCMS_DECLARE_DOUBLED_EXCEPTION(Name, Base)                             \
    class Name : public Base {                                                 \
    public:                                                                    \
        explicit Name(const char* message) : Base(message) { repeatMessage(); }\
    };

GCMS_DECLARE_DOUBLED_EXCEPTION(SpectrumException, GCMSScanException)
GCMS_DECLARE_EXCEPTION(PeakException, GCMSScanException)
GCMS_DECLARE_EXCEPTION(IOException, GCMSScanException)
GCMS_DECLARE_EXCEPTION(ParserException, GCMSScanException)
GCMS_DECLARE_EXCEPTION(DataProviderException, GCMSScanException)
GCMS_DECLARE_EXCEPTION(NoSuchIonException, DataProviderException)
GCMS_DECLARE_EXCEPTION(GCMSAnalyzerException, GCMSScanException)
GCMS_DECLARE_DOUBLED_EXCEPTION(ResultSeriesException, GCMSScanException)
GCMS_DECLARE_EXCEPTION(SpectrumPeakException, GCMSScanException)
GCMS_DECLARE_DOUBLED_EXCEPTION(CompoundSeriesException, GCMSScanException)
GCMS_DECLARE_EXCEPTION(GCMSDiskScanWriterException, GCMSScanException)
GCMS_DECLARE_EXCEPTION(ChromatogramProviderException, GCMSScanException)

#undef GCMS_DECLARE_EXCEPTION
#undef GCMS_DECLARE_DOUBLED_EXCEPTION

// Derives non-publicly on purpose: a handler of the root must not swallow a
// broken settings file.
class GCMSSettingsException : GCMSScanException {
public:
    explicit GCMSSettingsException(const char* message)
        : GCMSScanException(message) { repeatMessage(); }
    using GCMSScanException::getMessage;
};

} // namespace gcms

#endif
