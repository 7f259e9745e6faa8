/*
 * Runs a callable and turns a library or standard exception into a true result with its text.
 */
#include "app/failureText.h"

#include "gcms/model/Exceptions.h"

#include <exception>

bool failed(const std::function<void()>& work, QString& cause)
{
    try {
        work();
    } catch (const gcms::GCMSScanException& e) {
        cause = QString::fromStdString(e.getMessage());
        return true;
    } catch (const std::exception& e) {
        cause = QString::fromLocal8Bit(e.what());
        return true;
    }
    return false;
}
