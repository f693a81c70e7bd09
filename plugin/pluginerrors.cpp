/*
 * Turns failure codes into the text the user sees and shows it through whichever interface is in
 * use, provided the editor passed platform data.
 */
#include "pluginerrors.h"

#include <boost/format.hpp>

#include "pluginstate.h"
#include "pluginui.h"

namespace mattoraplug {

OutOfMemoryException::OutOfMemoryException(int code)
    : errorCode(code), message(errorText("Error %1%: out of memory", code)) {}

std::string errorText(const char* format, int code, const std::string& detail) {
  boost::format text(format);
  // A text with no %2% takes only the code.
  text.exceptions(boost::io::all_error_bits ^ boost::io::too_many_args_bit);
  text % code % detail;
  return text.str();
}

std::runtime_error pluginError(const char* format, int code, const std::string& detail) {
  return std::runtime_error(errorText(format, code, detail));
}

void showErrorMessage(const std::string& text) {
  const FilterRecord* record = pluginState().record;
  if (record && record->platformData) pluginUi().messageBox(hostWindow(), text, kErrorCaption);
}

void showUnexpectedError(int code) {
  try {
    // Rethrows the exception being handled to learn its type, so this works only while a catch
    // block is active; otherwise the bare throw ends the process through std::terminate.
    throw;
  } catch (const std::exception& e) {
    showErrorMessage(errorText(kUnexpectedErrorWithText, code, e.what()));
  } catch (...) {
    showErrorMessage(errorText(kUnexpectedError, code));
  }
}

}  // namespace mattoraplug
