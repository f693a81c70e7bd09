/*
 * Constructs the exception whose code xmlGuard returns.
 */
#include "app/xml/xmlexception.h"

#include <utility>

namespace mtr::app {

// Moving the by-value message saves a copy.
XmlException::XmlException(int code, std::string message) : m_code(code), m_message(std::move(message)) {}

}  // namespace mtr::app
