// Operations: /healthz and /metrics, outside the API version and without keys.
#include "service/context.h"

namespace qserver {

Response handleHealth(Context& ctx) {
    if (!ctx.store.healthy()) return errorResponse(503, "the store is not available");
    // The engine name goes into the JSON unescaped, so it must hold no quote or backslash;
    // "postgres" gives {"status":"ok","store":"postgres"}.
    return jsonResponse(std::string("{\"status\":\"ok\",\"store\":\"") + ctx.store.engineName() + "\"}");
}

Response handleMetrics(Context& ctx) {
    std::string extra;
    extra += "# TYPE quindal_store_writes_total counter\n";
    extra += "quindal_store_writes_total " + std::to_string(ctx.store.writesCommitted()) + "\n";
    extra += "# TYPE quindal_store_commit_batches_total counter\n";
    // The PostgreSQL store adds one here and one to the write counter for each committed write, so
    // on that engine the two advance together.
    extra += "quindal_store_commit_batches_total " + std::to_string(ctx.store.commitBatches()) + "\n";
    // Without connection statistics both series are left out, so a scrape does not mistake
    // "unknown" for zero connections.
    if (ctx.httpStats != nullptr) {
        extra += "# TYPE quindal_open_connections gauge\n";
        extra += "quindal_open_connections " + std::to_string(ctx.httpStats->openConnections.load()) + "\n";
        extra += "# TYPE quindal_refused_connections_total counter\n";
        extra += "quindal_refused_connections_total " +
                 std::to_string(ctx.httpStats->refusedConnections.load()) + "\n";
    }
    if (ctx.pushMetrics) extra += ctx.pushMetrics();
    if (ctx.scheduleMetrics) extra += ctx.scheduleMetrics();
    Response r;
    r.contentType = "text/plain; version=0.0.4";
    // The lines gathered in extra must each end with a line feed, since they are joined as they
    // stand.
    r.body = ctx.metrics.render(extra);
    return r;
}

}  // namespace qserver
