// What both engines need to write a search's WHERE clause the same way: which collection names may be
// written into SQL, and what a reader filter compares.
#pragma once

#include <string>

#include "query/query.h"
#include "store/store.h"

namespace qserver {

// Letters and "_" only, at most 64: such a name can be written into SQL as a literal.
bool isSafeCollectionName(const std::string& name);

// A search's reader filter compares either the document's own id or (`throughMember`) the text of
// `member`, with the ids of the documents of `collection` the reader reads.
struct ReaderFilter {
    bool throughMember = false;
    Path member;
    std::string collection;
};

// The filter of `spec` (which has a reader) searching `collection`; false when a name in it is unusable.
bool readerFilter(const FindSpec& spec, const std::string& collection, ReaderFilter* out);

}  // namespace qserver
