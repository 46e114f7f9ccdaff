// nimbo_sdk_data.h — the data API: documents in named server collections.
//
// create, get, update and remove answer at once, inside the call, when their arguments are incomplete.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "engine/ref.h"
#include "nimbo_callback.h"
#include "nimbo_request.h"

class NimboSDKData {
public:
    static void create(const std::string& collection, const rapidjson::Value* document, engine::Ref* target,
                       NimboDataHandler handler);
    static void get(const std::string& collection, const std::string& id, engine::Ref* target,
                    NimboDataHandler handler);
    // overwrite true: POST, false: PUT (the opposite of the users API).
    static void update(const std::string& collection, const rapidjson::Value* document, bool overwrite,
                       engine::Ref* target, NimboDataHandler handler);
    static void remove(const std::string& collection, const std::string& id, engine::Ref* target,
                       NimboBoolHandler handler);
    static void search(const std::string& collection, const std::string& query, engine::Ref* target,
                       NimboDataHandler handler);
    static void search(const std::string& collection, const std::string& query, int limit,
                       engine::Ref* target, NimboDataHandler handler);
    static void search(const std::string& collection, const std::string& query, int limit,
                       const std::string& sort, engine::Ref* target, NimboDataHandler handler);
    static void search(const std::string& collection, const std::string& query, int limit,
                       const std::string& sort, int skip, engine::Ref* target, NimboDataHandler handler);
    static void count(const std::string& collection, const std::string& query, engine::Ref* target,
                      NimboLongHandler handler);
};

// A target for requests whose outcome nobody needs.
class NimboReceiver : public engine::Ref {
public:
    static NimboReceiver* sharedInstance();
    void nimboResponse_nothing(bool success);

private:
    NimboReceiver() = default;
};

// "query=<query>" then "&limit=", "&sort=" and "&skip=" when given; shared by the users and data APIs.
std::string nimboSearchQuery(const std::string& query, int limit, const std::string& sort, int skip);
// The same pairs, as sent: each value encoded whole.
NimboQueryParams nimboSearchParams(const std::string& query, int limit, const std::string& sort, int skip);
