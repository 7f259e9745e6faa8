#ifndef GCMS_MODEL_GSLSUPPORT_H
#define GCMS_MODEL_GSLSUPPORT_H

namespace tools {

// GSL's default error handler aborts the process. Every entry point that
// calls GSL calls this first; it switches the handler off once per process,
// after which GSL failures come back as status codes the caller checks.
void disableGslAbort();

} // namespace tools

#endif
