// A connection that asked for a WebSocket, handed over by the HTTP server once the upgrade handler
// accepted it. Kept apart from server.h so that only the code speaking WebSocket sees Beast.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>

namespace qserver {

struct Upgrade {
    boost::beast::tcp_stream stream;  // on the connection's strand
    boost::beast::http::request<boost::beast::http::string_body> message;
    // The connection's place among its address's connections: held for as long as the socket is.
    std::shared_ptr<void> place;
};

}  // namespace qserver
