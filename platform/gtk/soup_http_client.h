// HTTP outside the page, on libsoup 3 (the library under WebKitGTK: same proxy settings).
#pragma once

#include <libsoup/soup.h>

#include <string>

#include "platform/http_client.h"
#include "platform/main_queue.h"

namespace nurisol::gtk {

class SoupHttpClient : public HttpClient {
 public:
  // `trustedCert` (may be null) is accepted for `trustedHost` in addition to the system's CAs.
  SoupHttpClient(MainQueue& queue, std::string trustedHost, GTlsCertificate* trustedCert);
  ~SoupHttpClient() override;
  void get(const HttpRequest& request, std::function<void(HttpResponse)> completion) override;

 private:
  // The cookies, the certificate rule and the resend rule of a request, on its first message
  // and its redirects.
  void prepare(SoupMessage* message, const std::string& cookieHeader);
  static void onRestarted(SoupMessage* message, gpointer);
  static gboolean onAcceptCertificate(SoupMessage* message, GTlsCertificate* peer,
                                      GTlsCertificateFlags errors, gpointer self);
  MainQueue& queue;
  SoupSession* session;
  std::string trustedHost;
  GTlsCertificate* trustedCert;
};

}  // namespace nurisol::gtk
