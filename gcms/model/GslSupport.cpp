/*
 * Switches GSL's error handler off once, even when threads call concurrently.
 */
#include "gcms/model/GslSupport.h"

#include <gsl/gsl_errno.h>

namespace tools {

void disableGslAbort()
{
    static const bool done = [] {
        gsl_set_error_handler_off();
        return true;
    }();
    (void)done;
}

} // namespace tools
