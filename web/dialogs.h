// Texts and rules of the page's dialogs and of camera and microphone access.
#pragma once

#include <string>

#include "platform/web_view.h"

namespace nurisol {

// The service's own pages get the camera and microphone without a question.
bool mediaAllowedWithoutAsking(const std::string& pageUrl, const std::string& SITE);

// What we ask when another site wants the camera or microphone.
std::string mediaQuestion(const std::string& pageUrl);

// Granted for the service's pages, asked for any other.
MediaDecision mediaDecision(const std::string& pageUrl, const std::string& SITE);

// Shown when the page's web process keeps ending: what happened, and a way to try again.
std::string crashPage(const std::string& HOME);

}  // namespace nurisol
