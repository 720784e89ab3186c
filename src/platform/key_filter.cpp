/*
 * Sorts single console events into those that end the closing wait and those passed over, keeping
 * no state between calls.
 */
#include "platform/key_filter.hpp"

namespace resumemois {

bool EndsKeyWait(const TInputEvent& event) {
  if (event.kind != TInputEventKind::KeyDown) return false;
  switch (event.virtualKey) {
    case KeyShift:
    case KeyControl:
    case KeyAlt:
    case KeyCapsLock:
    case KeyNumLock:
    case KeyScrollLock:
    case KeyLeftShift:
    case KeyRightShift:
    case KeyLeftControl:
    case KeyRightControl:
    case KeyLeftAlt:
    case KeyRightAlt:
      return false;
    // Any unlisted code ends the wait, even 0.
    default:
      return true;
  }
}

}  // namespace resumemois
