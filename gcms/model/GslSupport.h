#ifndef GCMS_MODEL_GSLSUPPORT_H
#define GCMS_MODEL_GSLSUPPORT_H

// What the code that calls GSL shares (the model's statistics, the fragment
// label fit, the raw-data analyser); each of them links GSL itself.

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_vector.h>

#include <memory>

namespace tools {

// GSL's default error handler aborts the process. Every entry point that
// calls GSL calls this first; it switches the handler off once per process,
// after which GSL failures come back as status codes the caller checks.
void disableGslAbort();

// Owners of the objects of a linear fit, each freed by its own GSL call; an
// allocation that failed leaves a null owner.
struct GslMatrixFree {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct GslVectorFree {
    void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct GslWorkspaceFree {
    void operator()(gsl_multifit_linear_workspace* w) const { gsl_multifit_linear_free(w); }
};
typedef std::unique_ptr<gsl_matrix, GslMatrixFree> GslMatrix;
typedef std::unique_ptr<gsl_vector, GslVectorFree> GslVector;
typedef std::unique_ptr<gsl_multifit_linear_workspace, GslWorkspaceFree> GslWorkspace;

} // namespace tools

#endif
