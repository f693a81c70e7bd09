#pragma once

// Protection of a secret (the e-mail password) for the current user: the
// bytes are sealed with a key that only this user can read, kept in a 0600
// file in the user's configuration folder. A sealed value copied to another
// account or machine does not open.

#include <QString>

#include <string>

namespace mtr::ui::common {

// Why a secret could not be sealed.
enum class ProtectFailure {
  None,
  NoKeyFolder,    // the user has no configuration folder to keep the key in
  KeyUnreadable,  // the key file is there but damaged or cannot be read
  KeyNotMade,     // there is no key file and none could be made
  NoRandomBytes,  // the system's random source failed
  CipherFailed,
};

// Empty stays empty; otherwise the sealed bytes, or empty when sealing fails
// (and then `failure`, when given, says why).
std::string protectString(const std::string& plain, ProtectFailure* failure = nullptr);
// Empty stays empty; otherwise the plain bytes, or empty when the value does
// not open (another user or machine, damaged data).
std::string unprotectString(const std::string& protectedBytes);
// The current user's key file; empty when there is no configuration folder.
QString protectKeyFilePath();

}  // namespace mtr::ui::common
