#include "platform/gtk/soup_http_client.h"

#include <fcntl.h>
#include <gio/gunixoutputstream.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/private_file.h"
#include "base/url.h"

namespace nurisol::gtk {
namespace {

constexpr gsize kChunk = 64 * 1024;
// Redirects a request with cookies follows within its origin before the 3xx counts as the answer.
constexpr int kMaxRedirects = 5;

// One request from sending to its completion. The body is read a piece at a time, so no more
// than bodyLimit (plus one piece) is ever held or written.
struct Transfer {
  Transfer(std::function<void(HttpResponse)> completion, SoupMessage* message, size_t bodyLimit)
      : completion(std::move(completion)), message(message), bodyLimit(bodyLimit) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (limitTimer) g_source_remove(limitTimer);
    if (body) g_object_unref(body);
    if (file) g_object_unref(file);
    if (piece) g_bytes_unref(piece);
    g_object_unref(message);
    g_object_unref(cancellable);
  }
  std::function<void(HttpResponse)> completion;
  SoupMessage* message;
  size_t bodyLimit;
  GCancellable* cancellable = g_cancellable_new();
  guint limitTimer = 0;
  GInputStream* body = nullptr;
  GOutputStream* file = nullptr;  // the file of saveTo, once created by us
  std::filesystem::path path;
  GBytes* piece = nullptr;  // being written to the file
  size_t received = 0;
  HttpResponse response;
  std::function<void(SoupMessage*)> resend;  // set when redirects are followed by hand
  int redirects = 0;
};

void readNext(Transfer* t);

std::string tooLarge(size_t limit) {
  return "받는 내용이 너무 커요 (" + std::to_string(limit) + "바이트 넘음)";
}

// Ends the transfer as a failure: nothing half-received is kept, not even on disk.
void fail(Transfer* t, std::string error, bool tooLarge = false) {
  std::unique_ptr<Transfer> done(t);
  if (t->file) {
    g_output_stream_close(t->file, nullptr, nullptr);
    unlink(t->path.c_str());
  }
  t->completion({0, "", std::move(error), tooLarge});
}

// Past bodyLimit: a failure the caller can tell from a broken connection.
void failTooLarge(Transfer* t) { fail(t, tooLarge(t->bodyLimit), true); }

void failWith(Transfer* t, GError* error) {
  std::string text = error->message;
  g_error_free(error);
  fail(t, std::move(text));
}

void succeed(Transfer* t) {
  GError* error = nullptr;
  if (t->file && !g_output_stream_close(t->file, nullptr, &error)) return failWith(t, error);
  std::unique_ptr<Transfer> done(t);
  t->completion(std::move(t->response));
}

void onWritten(GObject* file, GAsyncResult* result, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  GError* error = nullptr;
  bool written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(file), result, nullptr, &error);
  g_bytes_unref(t->piece);
  t->piece = nullptr;
  if (!written) return failWith(t, error);
  readNext(t);
}

void onPiece(GObject* body, GAsyncResult* result, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  GError* error = nullptr;
  GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(body), result, &error);
  if (!piece) return failWith(t, error);
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(piece, &size));
  if (size == 0) {
    g_bytes_unref(piece);
    return succeed(t);
  }
  t->received += size;
  if (t->received > t->bodyLimit) {
    g_bytes_unref(piece);
    return failTooLarge(t);
  }
  if (!t->file) {
    t->response.body.append(bytes, size);
    g_bytes_unref(piece);
    return readNext(t);
  }
  t->piece = piece;
  g_output_stream_write_all_async(t->file, bytes, size, G_PRIORITY_DEFAULT, t->cancellable,
                                  onWritten, t);
}

void readNext(Transfer* t) {
  g_input_stream_read_bytes_async(t->body, kChunk, G_PRIORITY_DEFAULT, t->cancellable, onPiece, t);
}

// Where a redirect of `message` leads, when that is within the origin it was sent to; else null.
GUri* redirectWithinOrigin(SoupMessage* message) {
  const char* location =
      soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
  if (!location) return nullptr;
  GUri* from = soup_message_get_uri(message);
  GUri* to =
      g_uri_parse_relative(from, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!to) return nullptr;
  g_autofree gchar* fromText = g_uri_to_string(from);
  g_autofree gchar* toText = g_uri_to_string(to);
  if (sameOrigin(parseUrl(fromText), parseUrl(toText))) return to;
  g_uri_unref(to);
  return nullptr;
}

// A redirect within the origin is asked for at once, with the same cookies; the 3xx itself is
// the answer when it leads anywhere else, so the cookies never leave the origin.
bool followedRedirect(Transfer* t) {
  if (!t->resend || t->redirects >= kMaxRedirects) return false;
  if (!SOUP_STATUS_IS_REDIRECTION(soup_message_get_status(t->message))) return false;
  GUri* next = redirectWithinOrigin(t->message);
  if (!next) return false;
  ++t->redirects;
  g_input_stream_close(t->body, nullptr, nullptr);
  g_clear_object(&t->body);
  SoupMessage* message = soup_message_new_from_uri("GET", next);
  g_uri_unref(next);
  g_object_unref(t->message);
  t->message = message;
  t->resend(message);
  return true;
}

// The status line and headers are in; the body follows.
void onSent(GObject* session, GAsyncResult* result, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  GError* error = nullptr;
  t->body = soup_session_send_finish(SOUP_SESSION(session), result, &error);
  if (!t->body) return failWith(t, error);
  if (followedRedirect(t)) return;
  t->response.status = static_cast<int>(soup_message_get_status(t->message));
  SoupMessageHeaders* headers = soup_message_get_response_headers(t->message);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      static_cast<guint64>(soup_message_headers_get_content_length(headers)) > t->bodyLimit)
    return failTooLarge(t);
  readNext(t);
}

gboolean onLimitReached(gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  t->limitTimer = 0;
  g_cancellable_cancel(t->cancellable);
  return G_SOURCE_REMOVE;
}

// A new file of the user's own; never one that exists already, never through a link.
GOutputStream* createFile(const std::filesystem::path& path, std::string& error) {
  int fd = createPrivateFile(path);
  if (fd < 0) {
    error = path.string() + ": " + g_strerror(errno);
    return nullptr;
  }
  return g_unix_output_stream_new(fd, /*close_fd=*/TRUE);
}

}  // namespace

SoupHttpClient::SoupHttpClient(MainQueue& queue, std::string trustedHost,
                               GTlsCertificate* trustedCert)
    : queue(queue),
      session(soup_session_new()),
      trustedHost(std::move(trustedHost)),
      trustedCert(trustedCert) {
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
  return me->trustedCert && g_tls_certificate_is_same(peer, me->trustedCert) &&
         me->trustedHost == g_uri_get_host(uri);
}

// libsoup sends a request again at once when the kept-alive connection it went out on closes
// before any answer, and again on the next kept-alive connection if that one closes too: one
// per connection kept, so a server that hangs up on everything would get a burst of requests
// and the caller no failure to pace. Sent again, a request goes on a new connection, whose
// close libsoup reports.
void SoupHttpClient::onRestarted(SoupMessage* message, gpointer) {
  soup_message_add_flags(message, SOUP_MESSAGE_NEW_CONNECTION);
}

void SoupHttpClient::prepare(SoupMessage* message, const std::string& cookieHeader) {
  g_signal_connect(message, "restarted", G_CALLBACK(onRestarted), nullptr);
  if (!cookieHeader.empty()) {
    // Set by hand, the header would go along to wherever libsoup's own redirects point.
    soup_message_headers_replace(soup_message_get_request_headers(message), "Cookie",
                                 cookieHeader.c_str());
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  }
  if (trustedCert)
    g_signal_connect(message, "accept-certificate", G_CALLBACK(onAcceptCertificate), this);
}

void SoupHttpClient::get(const HttpRequest& request, std::function<void(HttpResponse)> completion) {
  requireMainThread(queue, "get");
  SoupMessage* message = soup_message_new("GET", request.url.c_str());
  if (!message) return completion({});  // not a URL: no request, no response
  prepare(message, request.cookieHeader);
  auto* t = new Transfer(std::move(completion), message, request.bodyLimit);
  if (!request.cookieHeader.empty())
    t->resend = [this, t, cookies = request.cookieHeader](SoupMessage* next) {
      prepare(next, cookies);
      soup_session_send_async(session, next, G_PRIORITY_DEFAULT, t->cancellable, onSent, t);
    };
  if (request.saveTo) {
    std::string error;
    t->file = createFile(*request.saveTo, error);
    if (!t->file) return fail(t, error);
    t->path = *request.saveTo;
  }
  t->limitTimer =
      g_timeout_add_seconds(static_cast<guint>(request.limit.count()), onLimitReached, t);
  soup_session_send_async(session, message, G_PRIORITY_DEFAULT, t->cancellable, onSent, t);
}

}  // namespace nurisol::gtk
