#include "web/download_budget.h"

#include "base/url.h"

namespace nurisol {

DownloadCost downloadCost(const DownloadStart& start) {
  if (start.source == DownloadStart::MainPageResponse) return DownloadCost::Free;
  // Another site cannot have a link with a download attribute to the service's address (the
  // engine honours the attribute within an origin only) nor a blob: of the service.
  if (start.source == DownloadStart::Link && (start.serviceAddress || start.pageReported))
    return DownloadCost::Free;
  return start.userGesture ? DownloadCost::Gesture : DownloadCost::Counted;
}

bool ofTheService(const std::string& url, const std::string& SITE) {
  const std::string blob = "blob:";
  std::string address = url.starts_with(blob) ? url.substr(blob.size()) : url;
  return sameOrigin(parseUrl(address), parseUrl(SITE));
}

}  // namespace nurisol
