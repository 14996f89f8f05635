#include "app/attention.h"

namespace nurisol {

// Maps an event to the new asking state without side effects; nullopt, unlike false, means there
// is nothing to pass on.
std::optional<bool> attentionAfter(bool asking, AttentionEvent event) {
  switch (event) {
    case AttentionEvent::CallRang:
      return true;
    case AttentionEvent::Activated:
      if (asking) return false;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace nurisol
