/*
 * Runs each health check as a single GET on a fresh libsoup session, with its own timer that
 * cancels the request when the timeout runs out. A heap Request holds the session, message,
 * cancellable, timer id and callback. It is released to the timer and the async send and taken
 * back by finished, which removes a still-pending timer, reports a status only when the send had
 * no error, and passes on any body read.
 */
#include "launcher/system/soup_health_probe.hpp"

#include "common/gobject_ptr.hpp"

#include <cmath>
#include <libsoup/soup.h>

namespace modaro::launcher {
namespace {

struct Request {
    GObjectPtr<SoupSession> session;
    GObjectPtr<SoupMessage> message;
    GObjectPtr<GCancellable> cancellable;
    // The timer's source id, reset to 0 when it fires so that finished does not remove a source
    // already gone.
    guint timer = 0;
    std::function<void(std::optional<int>, std::string)> done;
};

void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    if (request->timer) {
        g_source_remove(request->timer);
    }
    GError* rawError = nullptr;
    const GBytesPtr bytes(
        soup_session_send_and_read_finish(SOUP_SESSION(source), result, &rawError));
    GErrorPtr error(rawError);
    std::optional<int> status;
    std::string body;
    if (!error) {
        // A timeout or transport failure leaves status empty, while an HTTP error status such as
        // 503 is still reported.
        status = static_cast<int>(soup_message_get_status(request->message.get()));
    }
    if (bytes) {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        body.assign(data ? data : "", size);
    }
    request->done(status, std::move(body));
}

} // namespace

void SoupHealthProbe::get(const std::string& url, double timeoutSeconds,
                          std::function<void(std::optional<int>, std::string)> done) {
    auto request = std::make_unique<Request>();
    request->session = GObjectPtr<SoupSession>::adopt(
        soup_session_new_with_options("proxy-resolver", nullptr, nullptr));
    request->message = GObjectPtr<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
    request->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    request->done = std::move(done);
    if (!request->message) {
        // An address libsoup cannot parse answers like a service that is not there.
        auto callback = std::move(request->done);
        // The callback runs later from the main loop, never inside get, just as it would for a
        // real request.
        g_idle_add_once(
            [](gpointer data) {
                std::unique_ptr<std::function<void(std::optional<int>, std::string)>> cb(
                    static_cast<std::function<void(std::optional<int>, std::string)>*>(data));
                (*cb)(std::nullopt, {});
            },
            new std::function<void(std::optional<int>, std::string)>(std::move(callback)));
        return;
    }
    // libsoup's own timeout counts whole seconds, so a timer cancels the request instead.
    auto milliseconds = static_cast<guint>(std::lround(timeoutSeconds * 1000));
    // From here the Request belongs to the callbacks; finished deletes it.
    Request* raw = request.release();
    raw->timer = g_timeout_add(
        milliseconds,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Request*>(data);
            pending->timer = 0;
            g_cancellable_cancel(pending->cancellable.get());
            return G_SOURCE_REMOVE;
        },
        raw);
    soup_session_send_and_read_async(raw->session.get(), raw->message.get(), G_PRIORITY_DEFAULT,
                                     raw->cancellable.get(), finished, raw);
}

} // namespace modaro::launcher
