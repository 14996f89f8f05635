/*
 * Sends GET requests without blocking and gives each outcome to a completion. The state of a
 * request lives on the heap from get until onAnswered, which frees it however the request ended.
 * The time limit only cancels; the answer still arrives through onAnswered, with an error.
 */
#include "platform/gtk/http_client.h"

#include <memory>

namespace nurisol::gtk {
namespace {

// Owns one reference each to the message and the cancellable, both released in onAnswered.
struct Pending {
  std::function<void(HttpResponse)> completion;
  SoupMessage* message;
  GCancellable* cancellable;
  guint limitTimer;
};

gboolean onLimitReached(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // The source ends with this call, so its id is cleared to keep onAnswered from removing it
  // again.
  pending->limitTimer = 0;
  g_cancellable_cancel(pending->cancellable);
  return G_SOURCE_REMOVE;
}

void onAnswered(GObject* session, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // A timer left running would fire on the freed request.
  if (pending->limitTimer) g_source_remove(pending->limitTimer);
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
  HttpResponse response;
  if (error) {
    response.error = error->message;
    g_error_free(error);
  }
  // Without a body there was no complete HTTP answer: the status line alone is not trusted.
  if (body) {
    // An HTTP error is still an answer: a 404 with its body read gives status 404 and no error
    // text.
    response.status = static_cast<int>(soup_message_get_status(pending->message));
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    response.body.assign(data ? data : "", size);
    g_bytes_unref(body);
  }
  g_object_unref(pending->message);
  g_object_unref(pending->cancellable);
  // Called last, when the request's references are already released, so it may start another one.
  pending->completion(std::move(response));
}

}  // namespace

SoupHttpClient::SoupHttpClient(std::string trustedHost, GTlsCertificate* trustedCert)
    : session(soup_session_new()), trustedHost(std::move(trustedHost)), trustedCert(trustedCert) {
  if (trustedCert) g_object_ref(trustedCert);
}

SoupHttpClient::~SoupHttpClient() {
  g_object_unref(session);
  if (trustedCert) g_object_unref(trustedCert);
}

// The development certificate is trusted for the service host only, as in the web view.
gboolean SoupHttpClient::onAcceptCertificate(SoupMessage* message, GTlsCertificate* peer,
                                             GTlsCertificateFlags, gpointer self) {
  auto* me = static_cast<SoupHttpClient*>(self);
  GUri* uri = soup_message_get_uri(message);
  // The host must match exactly, so trusting example.test does not cover api.example.test. The
  // address is the message's current one, so after a redirect the new host is compared.
  return me->trustedCert && g_tls_certificate_is_same(peer, me->trustedCert) &&
         me->trustedHost == g_uri_get_host(uri);
}

void SoupHttpClient::get(const HttpRequest& request, std::function<void(HttpResponse)> completion) {
  SoupMessage* message = soup_message_new("GET", request.url.c_str());
  if (!message) return completion({});  // not a URL: no request, no response
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  if (!request.cookieHeader.empty())
    soup_message_headers_replace(headers, "Cookie", request.cookieHeader.c_str());
  // Without a certificate to trust, no handler is connected and the usual TLS checks alone decide.
  if (trustedCert)
    g_signal_connect(message, "accept-certificate", G_CALLBACK(onAcceptCertificate), this);
  auto* pending = new Pending{std::move(completion), message, g_cancellable_new(), 0};
  // The limit covers the whole exchange, reading the body included, not just the wait for the
  // first byte.
  pending->limitTimer =
      g_timeout_add_seconds(static_cast<guint>(request.limit.count()), onLimitReached, pending);
  soup_session_send_and_read_async(session, message, G_PRIORITY_DEFAULT, pending->cancellable,
                                   onAnswered, pending);
}

}  // namespace nurisol::gtk
