// nimbo_answer.h — what every handler asks of an HTTP answer: whether it succeeded, and its body.
#pragma once

#include <string>

#include "engine/http.h"

namespace nimbo_detail {

// Only 200 is a success; a transport failure has a negative status.
bool isSuccess(const engine::HttpResponse* response);
std::string bodyText(const engine::HttpResponse* response);

}  // namespace nimbo_detail
