#pragma once

#include <exception>
#include <string>

namespace mtr::app {

// Thrown by the element and attribute routines and by the classes' own checks;
// the nearest load or save catches it and returns its code. Nobody reads the
// message: it documents the failure for a debugger.
class XmlException : public std::exception {
public:
  XmlException(int code, std::string message);

  int code() const noexcept { return m_code; }
  const std::string& message() const noexcept { return m_message; }

private:
  int m_code;
  std::string m_message;
};

}  // namespace mtr::app
