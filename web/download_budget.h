// Which downloads count against what pages may save without the user.
#pragma once

#include <string>

namespace nurisol {

// What the app knew of a download when the engine started it. The engine's download says
// neither which frame nor whether the user started it: the answers the app gave before, and
// what the page said, do.
struct DownloadStart {
  // A response the app answered with "download": one of the main view's own page (its main
  // frame), or one of an embedded frame or a popup. Otherwise the engine started it from a
  // link's download attribute, before any response.
  enum Source { Link, MainPageResponse, OtherResponse } source = Link;
  bool serviceAddress = false;  // the address is the service's own, or a blob: the service made
  bool pageReported = false;    // a top document of the service said it followed the link
  bool userGesture = false;     // the user's click or key led to it
};

// Free: the service's own page saves its files (its main view's responses, and links with a
// download attribute that only the service's own documents can have made); Gesture: the one
// download of a user action; Counted: what pages do alone.
enum class DownloadCost { Free, Gesture, Counted };
DownloadCost downloadCost(const DownloadStart& start);

// Whether `url` is one of the service's own addresses: of its origin, or a blob: its pages
// made (a blob: address carries the origin of the document that made it).
bool ofTheService(const std::string& url, const std::string& SITE);

}  // namespace nurisol
