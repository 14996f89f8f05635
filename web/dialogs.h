// Texts and rules of the page's dialogs and of camera and microphone access.
#pragma once

#include <string>

namespace nurisol {

inline constexpr const char* kOkButton = "확인";
inline constexpr const char* kCancelButton = "취소";
inline constexpr const char* kAllowButton = "허용";
inline constexpr const char* kDenyButton = "거부";

// The service's own pages get the camera and microphone without a question.
bool mediaAllowedWithoutAsking(const std::string& pageUrl, const std::string& HOST);

// What we ask when another site wants the camera or microphone.
std::string mediaQuestion(const std::string& pageUrl);

}  // namespace nurisol
