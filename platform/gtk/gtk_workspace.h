/*
 * Declares the desktop side of the application, which opens addresses and folders and asks the
 * user through dialogs. It needs the application for its active window and its bus connection, and
 * the queue to check that calls come on the main thread.
 */
#pragma once

#include <gtk/gtk.h>

#include "platform/main_queue.h"
#include "platform/workspace.h"

namespace nurisol::gtk {

class GtkWorkspace : public Workspace {
 public:
  GtkWorkspace(GtkApplication* app, MainQueue& queue) : app(app), queue(queue) {}
  void openURL(const std::string& url) override;
  void revealFile(const std::filesystem::path& file) override;
  void openFolder(const std::filesystem::path& folder) override;
  std::filesystem::path downloadsFolder() const override;
  using Workspace::alert;
  void alert(const std::string& title, const std::string& message,
             std::function<void()> dismissed) override;
  void choose(const AlertText& text, std::function<void(int chosen)> chosen) override;
  void askText(const AlertText& text, const std::string& initial,
               std::function<void(std::optional<std::string>)> answered) override;

 private:
  // Borrowed without a reference, so the application has to outlive this object.
  GtkApplication* app;
  MainQueue& queue;
};

}  // namespace nurisol::gtk
