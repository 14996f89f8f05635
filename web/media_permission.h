// Camera and microphone access: who gets it without a question, and what the others are asked.
#pragma once

#include <string>

#include "platform/web_view.h"

namespace nurisol {

// The service's own pages get the camera and microphone without a question.
bool mediaAllowedWithoutAsking(const std::string& pageUrl, const std::string& SITE);

// What we ask when another site wants the camera or microphone.
std::string mediaQuestion(const std::string& pageUrl);

// Granted for the service's pages in the main view, asked for any other: a popup's page was
// opened by whoever opened it, maybe another site's frame.
MediaDecision mediaDecision(const std::string& pageUrl, const std::string& SITE, bool mainView);

}  // namespace nurisol
