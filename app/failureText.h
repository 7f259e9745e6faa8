#ifndef APP_FAILURETEXT_H
#define APP_FAILURETEXT_H

// The text the window shows for a failure of the code it calls.

#include <QString>

#include <functional>

// Runs `work`; true when it threw a library exception (its message read as
// UTF-8) or a standard exception (its what() in the local encoding), whose
// text is then in `cause`. Other exceptions pass through; when `work`
// returns, `cause` is left as it was.
bool failed(const std::function<void()>& work, QString& cause);

#endif
