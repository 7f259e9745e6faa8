#ifndef GCMS_MODEL_PROGRESSLISTENER_H
#define GCMS_MODEL_PROGRESSLISTENER_H

#include <cstdint>
#include <string>

namespace gcms {

// Progress and cancel callback of long library operations. Operations keep
// listeners as non-owning pointers and call them synchronously in their own
// thread; a listener that answers isCanceled() with true stops the operation
// at its next check.
class ProgressListener {
public:
    virtual ~ProgressListener() = default;
    // Every caller passes 0 as the third value.
    virtual void setProgress(std::uint32_t done, std::uint32_t total, std::uint32_t reserved) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual bool isCanceled() = 0;
};

} // namespace gcms

#endif
