#pragma once

// Protection of a secret (the e-mail password) for the current user: the
// bytes are sealed with a key that only this user can read, kept in a 0600
// file in the user's configuration folder. A sealed value copied to another
// account or machine does not open.

#include <string>

namespace mtr::ui::common {

// Empty stays empty; otherwise the sealed bytes, or empty when sealing fails.
std::string protectString(const std::string& plain);
// Empty stays empty; otherwise the plain bytes, or empty when the value does
// not open (another user or machine, damaged data).
std::string unprotectString(const std::string& protectedBytes);

}  // namespace mtr::ui::common
