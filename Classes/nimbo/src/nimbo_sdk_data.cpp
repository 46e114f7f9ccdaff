// nimbo_sdk_data.cpp — documents in server collections, and the do-nothing receiver.
#include "nimbo_sdk_data.h"

#include "engine/log.h"
#include "nimbo_request.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"

using engine::Ref;

namespace {

// For example, players and create give /data/players/create. Operations that address one entity
// pass get/ or delete/ with its slash and append the id, giving /data/players/get/42.
std::string collectionPath(const std::string& collection, const char* operation) {
    return "/data/" + collection + "/" + operation;
}

NimboSDKDataRequestCallbacks* documentCallbacks(Ref* target, NimboDataHandler handler) {
    return NimboSDKDataRequestCallbacks::create(target, handler);
}

// Answers with a document, so it belongs with callbacks from documentCallbacks; on callbacks built
// for a bool or long handler, dataHandler_ would be empty and the caller would hear nothing.
const auto kDocumentEnded = NIMBO_HTTP_HANDLER(NimboSDKDataRequestCallbacks::onDocumentEnded);

}  // namespace

// The query is sent even when empty; the others are left out at their neutral values, zero or less
// for the numbers and the empty text for sort. Limit 20, no sort and skip 40 give query, limit=20
// and skip=40.
NimboQueryParams nimboSearchParams(const std::string& query, int limit, const std::string& sort, int skip) {
    NimboQueryParams params = {{"query", query}};
    if (limit > 0) params.emplace_back("limit", std::to_string(limit));
    if (!sort.empty()) params.emplace_back("sort", sort);
    if (skip > 0) params.emplace_back("skip", std::to_string(skip));
    return params;
}

// Built from the same parameters as NimboSDKData::search, so both forms leave out the same
// defaults.
std::string nimboSearchQuery(const std::string& query, int limit, const std::string& sort, int skip) {
    return queryText(nimboSearchParams(query, limit, sort, skip), false);
}

void NimboSDKData::create(const std::string& collection, const rapidjson::Value* document, Ref* target,
                          NimboDataHandler handler) {
    // Made before the inputs are checked, so that a missing one is reported through the same
    // handler as a server's failure. That report runs the handler before create() returns, so the
    // target must be ready for it when calling.
    auto* callbacks = documentCallbacks(target, handler);
    if (collection.empty() || !document) {
        callbacks->invokeData(false, nullptr);
        return;
    }
    // The document becomes text here, so the caller's value need not outlive the call.
    NimboRequest::post(collectionPath(collection, "create"), qjson::toJson(*document), "",
                       NimboSDKUser::getSessionToken(), callbacks, kDocumentEnded);
}

void NimboSDKData::get(const std::string& collection, const std::string& id, Ref* target,
                       NimboDataHandler handler) {
    auto* callbacks = documentCallbacks(target, handler);
    if (collection.empty() || id.empty()) {
        ENGINE_LOGE("Not enought information for getting an entity");
        callbacks->invokeData(false, nullptr);
        return;
    }
    NimboRequest::get(collectionPath(collection, "get/") + id, NimboSDKUser::getSessionToken(), callbacks,
                      kDocumentEnded);
}

void NimboSDKData::update(const std::string& collection, const rapidjson::Value* document, bool overwrite,
                          Ref* target, NimboDataHandler handler) {
    auto* callbacks = documentCallbacks(target, handler);
    if (collection.empty() || !document) {
        ENGINE_LOGE("Not enought information for updating an entity");
        callbacks->invokeData(false, nullptr);
        return;
    }
    // The path names only the collection, so whatever tells the server which entity to change must
    // be inside the document.
    const std::string path = collectionPath(collection, "update");
    const std::string body = qjson::toJson(*document);
    if (overwrite) {
        NimboRequest::post(path, body, "", NimboSDKUser::getSessionToken(), callbacks, kDocumentEnded);
    } else {
        NimboRequest::put(path, body, "", NimboSDKUser::getSessionToken(), callbacks, kDocumentEnded);
    }
}

void NimboSDKData::remove(const std::string& collection, const std::string& id, Ref* target,
                          NimboBoolHandler handler) {
    // Removal reports a bool, so these callbacks go with onStatusEnded, which judges by the status
    // and only logs the body.
    auto* callbacks = NimboSDKDataRequestCallbacks::create(target, handler);
    if (collection.empty() || id.empty()) {
        ENGINE_LOGE("Not enought information for removing an entity");
        callbacks->invoke(false);
        return;
    }
    NimboRequest::del(collectionPath(collection, "delete/") + id, NimboSDKUser::getSessionToken(), callbacks,
                      NIMBO_HTTP_HANDLER(NimboSDKDataRequestCallbacks::onStatusEnded));
}

void NimboSDKData::search(const std::string& collection, const std::string& query, Ref* target,
                          NimboDataHandler handler) {
    // Zero and the empty sort are values nimboSearchParams leaves out, so this sends the query
    // alone.
    search(collection, query, 0, "", 0, target, handler);
}

void NimboSDKData::search(const std::string& collection, const std::string& query, int limit, Ref* target,
                          NimboDataHandler handler) {
    search(collection, query, limit, "", 0, target, handler);
}

void NimboSDKData::search(const std::string& collection, const std::string& query, int limit,
                          const std::string& sort, Ref* target, NimboDataHandler handler) {
    search(collection, query, limit, sort, 0, target, handler);
}

void NimboSDKData::search(const std::string& collection, const std::string& query, int limit,
                          const std::string& sort, int skip, Ref* target, NimboDataHandler handler) {
    NimboRequest::get(collectionPath(collection, "search"), nimboSearchParams(query, limit, sort, skip),
                      NimboSDKUser::getSessionToken(), documentCallbacks(target, handler), kDocumentEnded);
}

void NimboSDKData::count(const std::string& collection, const std::string& query, Ref* target,
                         NimboLongHandler handler) {
    // A failure or a 200 without a readable count reaches the handler as false with -1, so true
    // with 0 means no matches.
    NimboRequest::get(collectionPath(collection, "count"), NimboQueryParams{{"query", query}},
                      NimboSDKUser::getSessionToken(), NimboSDKDataRequestCallbacks::create(target, handler),
                      NIMBO_HTTP_HANDLER(NimboSDKDataRequestCallbacks::onCountEnded));
}

NimboReceiver* NimboReceiver::sharedInstance() {
    // Never released: it lives for the process, as a target of requests nobody waits for.
    static NimboReceiver* instance = new NimboReceiver();
    return instance;
}

// Has the shape of NimboBoolHandler, so it suits requests whose outcome only needs logging, such
// as a remove.
void NimboReceiver::nimboResponse_nothing(bool success) {
    ENGINE_LOG("nimboResponse_nothing: %d", success ? 1 : 0);
}
