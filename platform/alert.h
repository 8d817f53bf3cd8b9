// The modal alert: a message box with an OK button and an exclamation icon,
// owned by the application's active window.
#pragma once

#include <functional>
#include <string>

namespace wqx {

// Shows the UTF-8 text and returns once the user has dismissed it.
// Blocks the calling thread for as long as the box is up; any thread may call
// it. On POSIX systems the text goes to standard error and it returns at once.
void ShowAlert(const std::string &utf8Text);

// For tests: replace the box by a function (an empty one restores the box),
// so that no test ever waits for a dialog. Any thread; returns at once.
using AlertHook = std::function<void(const std::string &utf8Text)>;
void SetAlertHook(AlertHook hook);

// Used by the backends: true (and the hook called) when a hook is set. The
// hook runs on the calling thread, with no lock held; the call blocks for as
// long as the hook does.
bool AlertHooked(const std::string &utf8Text);

} // namespace wqx
