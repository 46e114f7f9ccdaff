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

bool readerFilter(const FindSpec& spec, const std::string& collection, ReaderFilter* out) {
    out->throughMember = !spec.readerMember.empty();
    out->collection = out->throughMember ? spec.readerCollection : collection;
    if (!isSafeCollectionName(out->collection)) return false;
    return !out->throughMember || Path::parse(spec.readerMember, &out->member);
}

}  // namespace qserver
