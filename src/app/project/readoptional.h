#pragma once

#include "app/xml/xmlexception.h"

namespace mtr::app {

// Reads one optional item of a project file: when `read` throws XmlException
// (the item is missing, its text does not convert, or a check inside `read`
// refuses it), `fallback` sets the default and reading goes on.
template <class Read, class Fallback>
void readOptional(Read&& read, Fallback&& fallback) {
  try {
    read();
  } catch (const XmlException&) {
    fallback();
  }
}

}  // namespace mtr::app
