#ifndef FRAGMENTS_MIDCALCULATOREXCEPTION_H
#define FRAGMENTS_MIDCALCULATOREXCEPTION_H

#include "gcms/model/Exceptions.h"

#include <string>

namespace tools {

// Failure of the isotope-distribution code. A member of the gcms family, so
// handlers of the root exception catch it; the root writes the message once
// to standard error.
class MIDCalculatorException : public gcms::GCMSScanException {
public:
    explicit MIDCalculatorException(const char* message)
        : gcms::GCMSScanException(message) {}
    explicit MIDCalculatorException(const std::string& message)
        : gcms::GCMSScanException(message.c_str()) {}
};

} // namespace tools

#endif
