/*
 * Builds the scope part of a search's WHERE clause for both engines. Names are checked here before
 * they enter the SQL text, while the reader's id goes in through the caller's placeholder.
 */
#include "store/reader_filter.h"

namespace qserver {

namespace {
// Longest collection name written into SQL.
constexpr size_t kMaxCollectionName = 64;
}  // namespace

bool isSafeCollectionName(const std::string& name) {
    if (name.empty() || name.size() > kMaxCollectionName) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return true;
}

bool scopeClause(const FindSpec& spec, const std::string& collection,
                 const std::function<std::string(const Path&)>& memberText,
                 const std::function<std::string()>& readerPlaceholder, std::string* sql) {
    if (!isSafeCollectionName(collection)) return false;
    *sql = "collection = '" + collection + "'";
    if (!spec.reader) return true;
    bool through = !spec.readerMember.empty();
    // For example, "Turnos" read through member "game" and reader collection "Partidas" tests the
    // text of game against the Partidas ids of that reader; without a member, the document's own
    // id is tested.
    const std::string& readers = through ? spec.readerCollection : collection;
    Path member;
    if (!isSafeCollectionName(readers) || (through && !Path::parse(spec.readerMember, &member))) return false;
    *sql += " AND " + (through ? memberText(member) : std::string("id")) +
            " IN (SELECT doc_id FROM doc_readers WHERE uid = " + readerPlaceholder() + " AND collection = '" +
            readers + "')";
    return true;
}

}  // namespace qserver
