#pragma once

// Failures of a filter run travel as exceptions whose message is the whole
// text the user sees, "Error <code>: ...", up to the run, which shows it.

#include <exception>
#include <stdexcept>
#include <string>

namespace mattoraplug {

constexpr const char* kErrorCaption = "Orvent Mattora Plugin error";

// libpng could not get the memory for its structures.
class OutOfMemoryException : public std::exception {
public:
  explicit OutOfMemoryException(int code);
  int code() const { return errorCode; }
  const char* what() const noexcept override { return message.c_str(); }

private:
  int errorCode;
  std::string message;
};

// `format` with the code for %1% and, when it has one, `detail` for %2%.
std::string errorText(const char* format, int code, const std::string& detail = std::string());

// The failure of a run with its code.
std::runtime_error pluginError(const char* format, int code, const std::string& detail = std::string());

// The error box over the editor's window; nothing when the editor gave no
// window data.
void showErrorMessage(const std::string& text);

// The texts of failures nobody expected; %2% is the exception's own text.
constexpr const char* kUnexpectedErrorWithText =
    "Error %1%: Unexpected error, please contact the support system and copy the line below: \n\n%2%";
constexpr const char* kUnexpectedError = "Error %1%: Unexpected error, please contact the support system.";

// Shows the failure caught in the current catch block with `code`, the
// exception's own text when it has one.
void showUnexpectedError(int code);

}  // namespace mattoraplug
