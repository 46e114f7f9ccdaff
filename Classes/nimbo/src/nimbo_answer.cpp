/*
 * Reads an HTTP answer for the completion handlers; a null response counts as a failure with an
 * empty body.
 */
#include "nimbo_answer.h"

namespace nimbo_detail {

bool isSuccess(const engine::HttpResponse* response) {
    return response && response->getResponseCode() == 200;
}

std::string bodyText(const engine::HttpResponse* response) {
    if (!response) return {};
    const auto& data = response->getResponseData();
    return std::string(data.begin(), data.end());
}

}  // namespace nimbo_detail
