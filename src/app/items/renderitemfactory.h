#pragma once

#include <QString>

#include "app/items/abstractcompositeitem.h"
#include "app/items/abstractfilteritem.h"
#include "app/items/abstractkeyitem.h"
#include "app/items/abstracttransformitem.h"

// The XML tags of the four item families and the factory with which the
// lists turn an element into an item. The tag tables are complete; an item
// class is made only once it is listed in the maker table of
// renderitemfactory.cpp.
namespace mtr::app {

// The type number of a tag (exact, case-sensitive), or -1 when the family has
// no such tag.
int keyItemTypeOfTag(const QString& tag);
int filterItemTypeOfTag(const QString& tag);
int compositeItemTypeOfTag(const QString& tag);
int transformItemTypeOfTag(const QString& tag);

// The tag of a type number; empty when the family has no such type.
QString keyItemTag(int type);
QString filterItemTag(int type);
QString compositeItemTag(int type);
QString transformItemTag(int type);

// A newly constructed item (new id, the class's defaults) for the tag; null
// when no class of the family is made for it. May throw std::bad_alloc.
KeyItemPtr createKeyItem(const QString& tag);
FilterItemPtr createFilterItem(const QString& tag);
CompositeItemPtr createCompositeItem(const QString& tag);
TransformItemPtr createTransformItem(const QString& tag);

}  // namespace mtr::app
