/*
 * Keeps an exception's message and prints it to standard error, when built and on request.
 */
#include "gcms/model/Exceptions.h"

#include <iostream>

namespace gcms {

GCMSScanException::GCMSScanException(const char* message) : message_(message)
{
    std::cerr << message_ << std::endl;
}

void GCMSScanException::repeatMessage() const
{
    std::cerr << message_ << std::endl;
}

} // namespace gcms
