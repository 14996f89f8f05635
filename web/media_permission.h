// Camera and microphone access: who gets it without a question, and what the others are asked.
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

}  // namespace nurisol
