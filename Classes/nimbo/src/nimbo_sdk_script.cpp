// nimbo_sdk_script.cpp — server scripts.
#include "nimbo_sdk_script.h"

#include "nimbo_request.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"

void NimboSDKScript::run(const std::string& script, const rapidjson::Value* parameters, engine::Ref* target,
                         NimboDataHandler handler) {
    const std::string body = parameters ? qjson::toJson(*parameters) : "{}";
    NimboRequest::post("/run/" + script, body, "", NimboSDKUser::getSessionToken(),
                       NimboSDKScriptRequestCallbacks::create(target, handler),
                       NIMBO_HTTP_HANDLER(NimboSDKScriptRequestCallbacks::onDocumentEnded));
}

void NimboSDKScript::tirada(const std::string& gameId, int roll, const std::string& position,
                            engine::Ref* target, NimboDataHandler handler) {
    rapidjson::Document parameters(rapidjson::kObjectType);
    auto& a = parameters.GetAllocator();
    parameters.AddMember(
        "game", rapidjson::Value(gameId.c_str(), static_cast<rapidjson::SizeType>(gameId.size()), a), a);
    parameters.AddMember("roll", roll, a);
    // An empty position leaves "data" out altogether.
    if (!position.empty())
        parameters.AddMember(
            "data", rapidjson::Value(position.c_str(), static_cast<rapidjson::SizeType>(position.size()), a),
            a);
    // Passing the local document is fine, since run turns it into text before returning.
    run("tirada", &parameters, target, handler);
}
