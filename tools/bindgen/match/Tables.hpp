// The key table, the key grammar and the tab-separated tables with their
// selectors (tools/tables), as the generator names them.
#pragma once

#include "tables/KeyGrammar.hpp"
#include "tables/KeyTable.hpp"
#include "tables/TabTable.hpp"

namespace bindgen {

using quilix::tables::Element;
using quilix::tables::Family;
using quilix::tables::Comment;
using quilix::tables::Key;
using quilix::tables::KeyParts;
using quilix::tables::parseKey;
using quilix::tables::passThroughName;
using quilix::tables::readComments;
using quilix::tables::readKeyTable;
using quilix::tables::readTabTable;
using quilix::tables::Selector;
using quilix::tables::TableFile;
using quilix::tables::TabRow;
using quilix::tables::trimmed;

}  // namespace bindgen
