// The libsoup client against servers on this machine: bodies are capped while they stream in,
// a body saved to a file goes only into a new file of the user's own and is removed when the
// transfer fails, cookies follow a redirect only within the origin, and a request whose
// connection is closed before any answer is sent again once at most.
#include "platform/gtk/soup_http_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/glib_main_queue.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;

struct Answer {
  int status = 200;
  std::string body;
  bool chunked = false;  // no Content-Length: the size shows only while reading
  std::string location;  // for a redirect
  bool hangUp = false;   // the connection is closed without any answer
};

Answer plain(int status, std::string body) { return {status, std::move(body), false, ""}; }
Answer chunked(std::string body) { return {200, std::move(body), true, ""}; }
Answer hangUp() { return {0, "", false, "", true}; }

// A plain HTTP server on 127.0.0.1 that answers each path as told and remembers each request.
class Server {
 public:
  Server() : server(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server, nullptr, handle, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    GSList* uris = soup_server_get_uris(server);
    port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~Server() {
    soup_server_disconnect(server);
    g_object_unref(server);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  std::map<std::string, Answer> answers;
  std::vector<std::pair<std::string, std::string>> seen;  // path, Cookie header
  std::vector<int> ports;                                 // the client's port of each request

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto* me = static_cast<Server*>(data);
    const char* cookie =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
    me->seen.emplace_back(path, cookie ? cookie : "");
    GSocketAddress* peer = soup_server_message_get_remote_address(message);
    me->ports.push_back(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(peer)));
    auto it = me->answers.find(path);
    if (it == me->answers.end()) return soup_server_message_set_status(message, 404, nullptr);
    const Answer& answer = it->second;
    if (answer.hangUp) {
      GIOStream* connection = soup_server_message_steal_connection(message);
      g_io_stream_close(connection, nullptr, nullptr);
      return g_object_unref(connection);
    }
    if (!answer.location.empty())
      return soup_server_message_set_redirect(message, answer.status, answer.location.c_str());
    soup_server_message_set_status(message, answer.status, nullptr);
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                     answer.body.data(), answer.body.size());
    if (answer.chunked) {
      soup_message_headers_set_encoding(soup_server_message_get_response_headers(message),
                                        SOUP_ENCODING_CHUNKED);
      soup_message_body_complete(soup_server_message_get_response_body(message));
    }
  }
  SoupServer* server;
  int port = 0;
};

HttpRequest to(const std::string& url, size_t bodyLimit = 1 << 20,
               std::optional<fs::path> saveTo = std::nullopt, std::string cookieHeader = "") {
  return {url, std::move(cookieHeader), std::chrono::seconds(20), bodyLimit, std::move(saveTo)};
}

// Runs the request through the default main context until it completes.
HttpResponse fetch(const HttpRequest& request) {
  gtk::GlibMainQueue queue;
  gtk::SoupHttpClient client(queue, "", nullptr);
  std::optional<HttpResponse> response;
  client.get(request, [&](HttpResponse r) { response = std::move(r); });
  while (!response) g_main_context_iteration(nullptr, TRUE);
  return *response;
}

std::string pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Scratch {
  Scratch() : dir(fs::path(testing::TempDir()) / "http-client-test") {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  fs::path dir;
};

constexpr size_t kSize = 300 * 1024;  // several pieces of the client's reads

TEST(HttpClientTest, BodiesUpToTheCapArriveWholeAndLongerOnesFail) {
  Server server;
  server.answers["/sized"] = plain(200, pattern(kSize));
  server.answers["/chunked"] = chunked(pattern(kSize));
  server.answers["/missing-page"] = plain(404, "없어요");
  struct Case {
    const char* path;
    size_t limit;
    int status;
  };
  const Case cases[] = {
      {"/sized", kSize, 200},     {"/chunked", kSize, 200}, {"/sized", kSize - 1, 0},
      {"/chunked", kSize - 1, 0}, {"/chunked", 1000, 0},    {"/missing-page", 100, 404},
      {"/missing-page", 5, 0},
  };
  for (const auto& c : cases) {
    HttpResponse response = fetch(to(server.url(c.path), c.limit));
    EXPECT_EQ(response.status, c.status) << c.path << " within " << c.limit;
    EXPECT_EQ(response.tooLarge, c.status == 0) << c.path << " within " << c.limit;
    if (c.status == 0) {
      EXPECT_TRUE(response.body.empty()) << c.path << " within " << c.limit;
      EXPECT_FALSE(response.error.empty()) << c.path << " within " << c.limit;
    } else {
      EXPECT_TRUE(response.body == server.answers[c.path].body) << c.path;
      EXPECT_TRUE(response.error.empty()) << c.path;
    }
  }
}

TEST(HttpClientTest, SavedBodiesGoIntoANewPrivateFile) {
  Server server;
  server.answers["/archive"] = chunked(pattern(kSize));
  Scratch scratch;
  fs::path file = scratch.dir / "download";
  HttpResponse response = fetch(to(server.url("/archive"), kSize, file));
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.body.empty());
  EXPECT_TRUE(fileText(file) == server.answers["/archive"].body);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(HttpClientTest, FailedSavesLeaveNoFileAndNeverTouchAnExistingOne) {
  Server server;
  server.answers["/archive"] = chunked(pattern(kSize));
  server.answers["/sized"] = plain(200, pattern(kSize));
  Scratch scratch;
  fs::path file = scratch.dir / "download";

  // Past the cap, whether the size is known first or shows while reading: nothing is left.
  for (const char* path : {"/archive", "/sized"}) {
    HttpResponse response = fetch(to(server.url(path), kSize - 1, file));
    EXPECT_EQ(response.status, 0) << path;
    EXPECT_FALSE(response.error.empty()) << path;
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << path;
  }
  // No server there.
  HttpResponse refused = fetch(to("http://127.0.0.1:1/x", kSize, file));
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(file)));

  // A file or a link already there is neither written nor removed, and nothing is fetched.
  std::ofstream(file) << "someone else's";
  fs::path target = scratch.dir / "target";
  std::ofstream(target) << "kept";
  fs::path link = scratch.dir / "link";
  fs::create_symlink(target, link);
  for (const fs::path& taken : {file, link}) {
    HttpResponse response = fetch(to(server.url("/archive"), kSize, taken));
    EXPECT_EQ(response.status, 0) << taken;
    EXPECT_FALSE(response.error.empty()) << taken;
  }
  EXPECT_EQ(fileText(file), "someone else's");
  EXPECT_EQ(fileText(target), "kept");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(server.seen.size(), 2u);  // the two transfers past the cap, nothing since
}

TEST(HttpClientTest, CookiesFollowRedirectsWithinTheOriginOnly) {
  Server service;
  service.answers["/poll"] = {302, "", false, "/talk/poll?hop=1"};  // relative, same origin
  service.answers["/talk/poll"] = plain(200, "{\"max\":1}");
  service.answers["/loop"] = {302, "", false, service.url("/loop")};

  HttpResponse moved = fetch(to(service.url("/poll"), kSize, std::nullopt, "nsess=secret"));
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, "{\"max\":1}");
  ASSERT_EQ(service.seen.size(), 2u);
  EXPECT_EQ(service.seen[1],
            std::make_pair(std::string("/talk/poll"), std::string("nsess=secret")));

  // A redirect that keeps pointing at itself ends as the 3xx after a few tries.
  service.seen.clear();
  HttpResponse loop = fetch(to(service.url("/loop"), kSize, std::nullopt, "nsess=secret"));
  EXPECT_EQ(loop.status, 302);
  EXPECT_EQ(service.seen.size(), 6u);
}

TEST(HttpClientTest, CookiesNeverFollowARedirectToAnotherOrigin) {
  Server service, elsewhere;
  elsewhere.answers["/landed"] = plain(200, "{}");
  service.answers["/poll"] = {302, "", false, elsewhere.url("/landed")};

  HttpResponse withCookie = fetch(to(service.url("/poll"), kSize, std::nullopt, "nsess=secret"));
  EXPECT_EQ(withCookie.status, 302);  // the redirect itself is the answer
  EXPECT_TRUE(elsewhere.seen.empty());
  ASSERT_EQ(service.seen.size(), 1u);
  EXPECT_EQ(service.seen[0].second, "nsess=secret");

  // Without cookies a redirect is followed as before (a mirror for update files).
  HttpResponse withoutCookie = fetch(to(service.url("/poll")));
  EXPECT_EQ(withoutCookie.status, 200);
  EXPECT_EQ(withoutCookie.body, "{}");
  ASSERT_EQ(elsewhere.seen.size(), 1u);
  EXPECT_EQ(elsewhere.seen[0].second, "");
}

// A kept-alive connection may be closed by the server just as a request goes out on it, and
// libsoup then sends the request again at once. That must happen once, not once per kept-alive
// connection: a server that hangs up on every request is a failure to report, for the caller
// to pace.
TEST(HttpClientTest, ARequestWhoseConnectionClosesIsSentAgainOnceAtMost) {
  Server server;
  server.answers["/ok"] = plain(200, "ok");
  server.answers["/down"] = hangUp();
  gtk::GlibMainQueue queue;
  gtk::SoupHttpClient client(queue, "", nullptr);
  auto run = [&](std::vector<std::string> paths) {
    std::vector<HttpResponse> responses;
    for (const auto& path : paths)
      client.get(to(server.url(path)), [&](HttpResponse r) { responses.push_back(std::move(r)); });
    while (responses.size() < paths.size()) g_main_context_iteration(nullptr, TRUE);
    return responses;
  };
  // Two requests at a time leave two kept-alive connections.
  for (const auto& response : run({"/ok", "/ok"})) EXPECT_EQ(response.status, 200);
  ASSERT_EQ(std::set<int>(server.ports.begin(), server.ports.end()).size(), 2u);

  server.seen.clear();
  std::vector<HttpResponse> down = run({"/down"});
  EXPECT_EQ(down[0].status, 0);
  EXPECT_EQ(server.seen.size(), 2u);  // sent, then sent again once
}

}  // namespace
}  // namespace nurisol
