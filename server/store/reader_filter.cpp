/*
 * Builds the parts of a search that go into SQL as text rather than as bound values: names are
 * checked before they are written, and a false return means the output must not be used.
 */
#include "store/reader_filter.h"

#include <cctype>

#include "common/crypto.h"
#include "common/limits.h"

namespace qserver {

namespace {}  // namespace

bool isSafeCollectionName(const std::string& name) {
    if (name.empty() || name.size() > kMaxCollectionName) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return true;
}

bool declaredIndex(const DeclaredIndex& index, std::string* name, Path* member) {
    if (!isSafeCollectionName(index.collection) || !Path::parse(index.member, member) || member->isId())
        return false;
    // PostgreSQL folds unquoted names to lower case: the hash keeps "Avatars" and "avatars" apart.
    std::string folded;
    // The name takes at most 9 + 8 + 1 + 40 = 58 bytes. A checked collection name holds no
    // newline, so two different pairs never hash the same text.
    for (char c : index.collection.substr(0, 40))
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    *name = "declared_" + sha256Hex(index.collection + "\n" + index.member).substr(0, 8) + "_" + folded;
    return true;
}

bool scopeClause(const FindSpec& spec, const std::string& collection,
                 const std::function<std::string(const Path&)>& memberText,
                 const std::function<std::string()>& readerPlaceholder, std::string* sql) {
    if (!isSafeCollectionName(collection)) return false;
    *sql = "collection = '" + collection + "'";
    if (!spec.reader) return true;
    bool through = !spec.readerMember.empty();
    const std::string& readers = through ? spec.readerCollection : collection;
    Path member;
    // `sql` already holds the collection test when this fails, so the caller has to discard it.
    // With readerMember "game" and readerCollection "Partidas", the document's game must be among
    // the Partidas ids the reader reads.
    if (!isSafeCollectionName(readers) || (through && !Path::parse(spec.readerMember, &member))) return false;
    *sql += " AND " + (through ? memberText(member) : std::string("id")) +
            " IN (SELECT doc_id FROM doc_readers WHERE uid = " + readerPlaceholder() + " AND collection = '" +
            readers + "')";
    return true;
}

}  // namespace qserver
