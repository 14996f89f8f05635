#pragma once

#include <functional>

namespace nurisol {

// The web engine's processes and what they hold for the pages, as a whole: let go while no page
// needs them, brought back before the next one.
// Contract: main thread only; completions run once, on the main thread.
class Engine {
 public:
  virtual ~Engine() = default;
  // Every web view is gone. Ends the engine's processes, the cookie store answering from a copy
  // of the cookies kept in memory meanwhile, then gives the system back what only this process
  // still holds of the engine.
  virtual void release(std::function<void()> done) = 0;
  // Before the first view after a release: the engine runs again with every cookie it had, and
  // the cookie store reads it again. At once when nothing was released.
  virtual void revive(std::function<void()> done) = 0;
};

}  // namespace nurisol
