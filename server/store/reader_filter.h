// What both engines need to write a search's WHERE clause the same way: which collection names may be
// written into SQL, and the clause that keeps a search to its collection and to what its reader reads.
#pragma once

#include <functional>
#include <string>

#include "query/query.h"
#include "store/store.h"

namespace qserver {

// Letters and "_" only, at most 64: such a name can be written into SQL as a literal.
bool isSafeCollectionName(const std::string& name);

// Writes into `sql` the collection test (the name as a literal, so that partial indexes apply) and,
// when `spec` has a reader, the reader test: the document's own id, or the text of
// `spec.readerMember` written by `memberText` (the expression the collection's index is built on),
// among the ids the reader reads; `readerPlaceholder` stands for the reader's id. False when a name
// in it is unusable.
// The name of a declared index (at most 60 bytes, unique per collection and member) and its member;
// false when its collection or member cannot be written into SQL.
bool declaredIndex(const DeclaredIndex& index, std::string* name, Path* member);

bool scopeClause(const FindSpec& spec, const std::string& collection,
                 const std::function<std::string(const Path&)>& memberText,
                 const std::function<std::string()>& readerPlaceholder, std::string* sql);

}  // namespace qserver
