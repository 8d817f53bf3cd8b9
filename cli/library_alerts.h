// The library's alerts (a write to the phone that its driver refused, a
// request refused because another one ran), taken from the library instead
// of reaching the terminal in the library's own words, and told in English
// as a part of the command's own message.
#pragma once

#include <string>

namespace wqxcli {

// Routes the library's alerts here. Call it before the phone is opened.
void RouteLibraryAlerts();

// What the alerts since the last call meant, in English ("the driver refused
// a write to the phone (system error 31, ERROR_GEN_FAILURE: ...)"); "" when
// there were none. Forgets them.
std::string TakeAlertNote();

// The alert's meaning: the system's code at its end names why the driver
// refused a write; an alert without one is the refusal of a request while
// another one ran.
std::string AlertMeaning(const std::string &alert);

} // namespace wqxcli
